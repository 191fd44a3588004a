// An XML document read with expat, for the readers of GPX and FLARMNET files: elements reported
// with their local names (a namespace prefix cut off), attributes and the text directly inside
// them, all in UTF-8 with comments dropped and CDATA, character and entity references resolved;
// namespace declarations are not reported as attributes, and white space alone is no text.
// The document may be UTF-8 (with or without a byte-order mark), UTF-16, ISO-8859-1, US-ASCII or
// Windows-1252. What could make a small file cost much time or memory is refused: entity
// declarations (no entity is ever expanded beyond the five predefined ones, and no external one
// is loaded), elements nested deeper than kXmlMaxDepth, and a tag, comment or element text longer
// than kXmlMaxToken bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr int kXmlMaxDepth = 64;
constexpr size_t kXmlMaxToken = size_t{1} << 20;

struct XmlAttribute {
    std::string_view name;  // local name
    std::string_view value;
};

struct XmlElement {
    std::string_view name;    // local name
    std::string_view parent;  // the parent's local name; empty for the root
    int depth = 0;            // 1 for the root
    // The element's bytes in the document: its start tag from `begin` to `contentBegin`, its end
    // tag from `contentEnd` to `end` (the two known at EndElement only; an empty-element tag has
    // contentBegin = contentEnd = end).
    size_t begin = 0, contentBegin = 0, contentEnd = 0, end = 0;
    std::vector<XmlAttribute> attributes;  // at StartElement only

    // The attribute of that local name; null when the element has none.
    const std::string_view* Attribute(std::string_view name) const;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(const XmlElement&) {}
    // `text`: the character data directly inside the element, in document order.
    virtual void EndElement(const XmlElement&, std::string_view /*text*/) {}
};

// Reads the document, reporting its elements to the handler. False when it is not well-formed
// XML or is refused: `error` then says where and why ("line 3, column 7: mismatched tag"), and
// whatever the handler was told is to be dropped.
bool ReadXml(std::string_view document, XmlHandler& handler, std::string& error);
