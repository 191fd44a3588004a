/*
 * Feeds a document to expat chunk by chunk and turns its callbacks into XmlHandler calls. OnStart
 * pushes an OpenElement onto open_, OnText adds to the top entry's text, and OnEnd reports that
 * entry and pops it. Each event refills the single element_ through Element(). Every refusal goes
 * through Fail, which keeps the first reason and stops expat. Run then turns that reason, or
 * expat's own error, into the message.
 */
#include "common/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "common/Win1252.h"

namespace {

// Bytes handed to expat at a time; between two, the bytes of a tag or comment not yet finished
// are measured.
constexpr size_t kChunk = 64 * 1024;

// Cuts at the last colon, so "gpx:trkpt" gives "trkpt". The parser is created without namespace
// processing, so names arrive with their prefixes as written.
std::string_view LocalName(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The code point of one character in UTF-8.
int CodePoint(const std::string& utf8) {
    // Reads one to three bytes; C3 A9 gives (0x03 << 6) | 0x29 = 233.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1) return b(0);
    if (utf8.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

// Windows-1252, which expat does not know by itself.
int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    // The name is compared in lower case, so "CP1252" matches too; any other unknown encoding gets
    // an error, and expat refuses the document.
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "windows-1252" && lower != "cp1252" && lower != "x-cp1252") return XML_STATUS_ERROR;
    // Each byte maps to one code point, found by converting the byte alone to UTF-8 and reading it
    // back, so expat needs no convert callback.
    for (int i = 0; i < 256; ++i) info->map[i] = CodePoint(Win1252ToUtf8(std::string(1, static_cast<char>(i))));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// An element not yet ended.
struct OpenElement {
    // begin is the byte offset of the start tag and startEnd the offset just past it; text gathers
    // the character data directly inside the element.
    std::string name;
    size_t begin = 0, startEnd = 0;
    std::string text;
};

class Reader {
public:
    // OnStart never lets open_ grow past kXmlMaxDepth, so it never reallocates and
    // element_.parent, a view into an entry's name, stays valid.
    explicit Reader(XmlHandler& handler) : handler_(handler) { open_.reserve(kXmlMaxDepth + 1); }
    ~Reader() {
        if (parser_) XML_ParserFree(parser_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Run(std::string_view document, std::string& error) {
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_) {
            error = "out of memory";
            return false;
        }
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, OnStart, OnEnd);
        XML_SetCharacterDataHandler(parser_, OnText);
        XML_SetEntityDeclHandler(parser_, OnEntityDeclaration);
        XML_SetSkippedEntityHandler(parser_, OnSkippedEntity);
        XML_SetUnknownEncodingHandler(parser_, OnUnknownEncoding, nullptr);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        size_t at = 0;
        // An empty document still makes one pass with n = 0 and last set, so expat reports it.
        do {
            const size_t n = std::min(kChunk, document.size() - at);
            const bool last = at + n == document.size();
            if (XML_Parse(parser_, document.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) break;
            at += n;
            // Between calls this is where expat's unparsed bytes begin, so at - pending is a token
            // held back across chunks; after 131072 bytes with the index at 131000, 72 bytes wait.
            const XML_Index pending = XML_GetCurrentByteIndex(parser_);
            if (!last && pending >= 0 && at - static_cast<size_t>(pending) > kXmlMaxToken) {
                Fail("a tag or comment longer than " + std::to_string(kXmlMaxToken) + " bytes");
                break;
            }
        } while (at < document.size());
        // Checked first: after Fail, expat's error code shows only the abort, while failure_ holds
        // the reason.
        if (!failure_.empty()) {
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + failure_;
            return false;
        }
        if (XML_GetErrorCode(parser_) != XML_ERROR_NONE) {
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": " +
                    XML_ErrorString(XML_GetErrorCode(parser_));
            return false;
        }
        return true;
    }

private:
    static Reader& Of(void* data) { return *static_cast<Reader*>(data); }

    void Fail(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
        XML_StopParser(parser_, XML_FALSE);
    }

    size_t ByteIndex() const { return static_cast<size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser_))); }

    // The element reported for the innermost open one, its attributes cleared.
    XmlElement& Element() {
        const OpenElement& open = open_.back();
        XmlElement& e = element_;
        e.name = open.name;
        e.parent = open_.size() > 1 ? std::string_view(open_[open_.size() - 2].name) : std::string_view();
        e.depth = static_cast<int>(open_.size());
        e.begin = open.begin;
        e.contentBegin = open.startEnd;
        e.attributes.clear();
        return e;
    }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        Reader& r = Of(data);
        if (!r.failure_.empty()) return;
        // With kXmlMaxDepth elements open, the next start tag fails, so depth never exceeds the
        // limit.
        if (r.open_.size() >= static_cast<size_t>(kXmlMaxDepth)) {
            r.Fail("elements nested deeper than " + std::to_string(kXmlMaxDepth));
            return;
        }
        // White space between elements is no element's text.
        if (!r.open_.empty() && IsBlank(r.open_.back().text)) r.open_.back().text.clear();
        OpenElement& open = r.open_.emplace_back();
        open.name = LocalName(name);
        open.begin = r.ByteIndex();
        // A start event's byte count is the tag's length: "<a x='1'>" at offset 10 gives startEnd
        // 19.
        open.startEnd = open.begin + static_cast<size_t>(XML_GetCurrentByteCount(r.parser_));
        XmlElement& e = r.Element();
        e.contentEnd = e.end = 0;
        // expat passes name/value pairs ending at a null name; the views serve only during this
        // call.
        for (size_t i = 0; attributes[i]; i += 2) {
            const std::string_view name = attributes[i];
            if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;  // a namespace declaration
            e.attributes.push_back({LocalName(name), attributes[i + 1]});
        }
        r.handler_.StartElement(e);
    }

    static void XMLCALL OnEnd(void* data, const XML_Char*) {
        Reader& r = Of(data);
        if (!r.failure_.empty() || r.open_.empty()) return;
        OpenElement& open = r.open_.back();
        // expat gives a zero count when an empty-element tag ends. "<a>x</a>" at 0 gives
        // contentEnd 4 and end 8, while "<a/>" at 0 gives 4 for contentBegin, contentEnd and end
        // alike.
        const int count = XML_GetCurrentByteCount(r.parser_);
        XmlElement& e = r.Element();
        // An empty-element tag ends where it starts.
        e.contentEnd = count > 0 ? r.ByteIndex() : open.startEnd;
        e.end = count > 0 ? r.ByteIndex() + static_cast<size_t>(count) : open.startEnd;
        // The text view points into the entry popped next, so it is valid only during EndElement.
        r.handler_.EndElement(e, IsBlank(open.text) ? std::string_view() : std::string_view(open.text));
        r.open_.pop_back();
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
        Reader& r = Of(data);
        if (!r.failure_.empty() || r.open_.empty()) return;
        std::string& kept = r.open_.back().text;
        // The limit covers all the pieces expat delivers for one element's text together.
        if (kept.size() + static_cast<size_t>(length) > kXmlMaxToken) {
            r.Fail("an element text longer than " + std::to_string(kXmlMaxToken) + " bytes");
            return;
        }
        kept.append(text, static_cast<size_t>(length));
    }

    static void XMLCALL OnEntityDeclaration(void* data, const XML_Char* name, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        Of(data).Fail(std::string("entity declarations are not accepted (") + name + ")");
    }

    static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int) {
        Of(data).Fail(std::string("entity &") + name + "; is not defined");
    }

    XmlHandler& handler_;
    XML_Parser parser_ = nullptr;
    std::vector<OpenElement> open_;
    XmlElement element_;
    std::string failure_;
};

}  // namespace

// Returns the first match, so a local name shared by two prefixes gives the attribute listed
// first.
const std::string_view* XmlElement::Attribute(std::string_view wanted) const {
    for (const XmlAttribute& a : attributes) {
        if (a.name == wanted) return &a.value;
    }
    return nullptr;
}

bool ReadXml(std::string_view document, XmlHandler& handler, std::string& error) {
    Reader reader(handler);
    return reader.Run(document, error);
}
