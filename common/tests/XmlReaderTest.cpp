// The expat reader: what XML allows reaches the handler as the same elements and texts, element
// byte ranges, white space between elements, and the refusal of hostile and malformed documents
// by the limits that bound the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/XmlReader.h"
#include "common/testsupport/XmlFixtures.h"

namespace {

// Every element as "parent/name[attr=value,...]=text", in the order the elements end.
class Trace : public XmlHandler {
public:
    // One line per element, appended when the element ends, so children come before their parent.
    std::vector<std::string> lines;
    // The [begin, end) byte offsets of each element, in the same end order as lines.
    std::vector<std::pair<size_t, size_t>> ranges;
    // The depth of each started element, written one after another in start order.
    std::string starts;

    // The attributes are at hand only at the start, so the line's prefix is built now and waits on
    // a stack until the matching end.
    void StartElement(const XmlElement& e) override {
        std::string line = std::string(e.parent) + "/" + std::string(e.name) + "[";
        std::vector<std::string> attributes;  // in name order: their order does not count
        for (const XmlAttribute& a : e.attributes) attributes.push_back(std::string(a.name) + "=" + std::string(a.value) + ",");
        std::sort(attributes.begin(), attributes.end());
        for (const std::string& a : attributes) line += a;
        attributes_.push_back(line + "]");
        starts += std::to_string(e.depth);
    }
    void EndElement(const XmlElement& e, std::string_view text) override {
        // The element that ends is the innermost one still open, so the top of the stack belongs
        // to it.
        lines.push_back(attributes_.back() + "=" + std::string(text));
        attributes_.pop_back();
        ranges.emplace_back(e.begin, e.end);
    }

private:
    std::vector<std::string> attributes_;
};

// Returns the trace, or a single line "error: " plus the reader's reason, so a refusal compares as
// one value; `error`, when given, also receives the reason.
std::vector<std::string> TraceOf(const std::string& document, std::string* error = nullptr) {
    Trace trace;
    std::string why;
    if (!ReadXml(document, trace, why)) {
        if (error) *error = why;
        return {"error: " + why};
    }
    return trace.lines;
}

TEST(XmlReader, EveryFormOfTheSameDocumentGivesTheSameElements) {
    // In end order, name and desc close before a, and a closes before root; root has no parent, so
    // its line starts with "/".
    const std::vector<std::string> expected = {"a/name[]=ALPHA1", "a/desc[]=A & B <C>",
                                               "root/a[lat=1.5,lon=-2,]=", "/root[]="};
    const std::string plain = "<root><a lat=\"1.5\" lon=\"-2\"><name>ALPHA1</name><desc>A &amp; B &lt;C></desc></a></root>";
    // Comments, CDATA, character references, namespace prefixes on elements and an attribute, a
    // DOCTYPE, a processing instruction, both UTF-16 byte orders and two declared code pages must
    // all give exactly the elements of plain, with prefixes gone from names and nothing from the
    // commented-out element.
    const std::string variants[] = {
        plain,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n" + plain + "\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + plain,
        "<!-- <a lat=\"9\" lon=\"9\"><name>NOT</name></a> -->\r\n<root>\r\n <a lon='-2'   lat = '1.5' >\r\n"
        "  <name>ALPHA<!-- x -->1</name>\r\n  <desc><![CDATA[A & B <C>]]></desc>\r\n </a >\r\n</root>",
        "<p:root xmlns:p=\"urn:x\" xmlns:q=\"urn:y\"><p:a q:lat=\"1.5\" lon=\"-2\"><p:name>&#65;LPHA&#x31;</p:name>"
        "<desc>A &#38; B &#60;C&gt;</desc></p:a></p:root>",
        "<?xml version=\"1.0\"?><!DOCTYPE root [<!ELEMENT root ANY>]><root><?pi data?><a lat=\"1.5\" lon=\"-2\">"
        "<name>ALPHA1</name><desc>A &amp; B &lt;C&gt;</desc></a></root>",
        xmltest::Utf16Of("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + plain, false),
        xmltest::Utf16Of(plain, true),
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + plain,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain,
    };
    for (const std::string& v : variants) EXPECT_EQ(TraceOf(v), expected) << v;
}

// Texts reach the handler in UTF-8, whether they come from a declared code page or from numeric
// references beyond ASCII.
TEST(XmlReader, NonAsciiTextsArriveInUtf8) {
    EXPECT_EQ(TraceOf("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>M\xFCller \x80</r>"),
              std::vector<std::string>{"/r[]=M\xC3\xBCller \xE2\x82\xAC"});
    EXPECT_EQ(TraceOf("<r>&#252;&#x20AC;&#x4E2D;</r>"), std::vector<std::string>{"/r[]=\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD"});
}

TEST(XmlReader, ElementsKnowTheirBytesDepthAndParent) {
    const std::string document = "<?xml version=\"1.0\"?>\n<g><w a=\"1\"/><w>x</w ><r><p/></r></g>";
    Trace trace;
    std::string error;
    ASSERT_TRUE(ReadXml(document, trace, error)) << error;
    std::vector<std::string> texts;
    // Cutting the document at each range gives the element's own source, from the '<' of its start
    // tag to the '>' of its end tag, including a blank before that '>'.
    for (const auto& [begin, end] : trace.ranges) texts.push_back(document.substr(begin, end - begin));
    EXPECT_EQ(texts, (std::vector<std::string>{"<w a=\"1\"/>", "<w>x</w >", "<p/>", "<r><p/></r>",
                                                "<g><w a=\"1\"/><w>x</w ><r><p/></r></g>"}));
    // Start order g, w, w, r, p at depths 1, 2, 2, 2, 3.
    EXPECT_EQ(trace.starts, "12223");
    // Ends arrive w, w, p, r, g, so the fourth line is r, whose parent is g.
    EXPECT_EQ(trace.lines[3], "g/r[]=");
    // In UTF-16 the ranges are the document's own bytes.
    const std::string wide = xmltest::Utf16Of("<g><w/></g>", false);
    Trace wideTrace;
    ASSERT_TRUE(ReadXml(wide, wideTrace, error)) << error;
    // The little-endian text opens with a 2-byte mark and "<g>" takes 6 bytes, so <w/> begins at
    // 8, and its 4 characters end it at 16.
    EXPECT_EQ(wideTrace.ranges.front(), std::make_pair(size_t{8}, size_t{16}));
}

TEST(XmlReader, WhiteSpaceBetweenElementsIsNoText) {
    // Blank text between elements is dropped, while the blanks inside a, which has no child, are
    // kept.
    EXPECT_EQ(TraceOf("<r>\n  <a> x </a>\n  <b/>\n</r>"), (std::vector<std::string>{"r/a[]= x ", "r/b[]=", "/r[]="}));
    // Text that a child splits is joined, so r gets "onetwo".
    EXPECT_EQ(TraceOf("<r>one<a/>two</r>"), (std::vector<std::string>{"r/a[]=", "/r[]=onetwo"}));
    // A large document of many small elements (megabytes, many times the token limit), and a
    // long text within the limit, are read.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kElements = 50000;
#else
    constexpr int kElements = 200000;
#endif
    std::string big = "<r>";
    for (int i = 0; i < kElements; ++i) big += "\n  <a lat=\"" + std::to_string(i) + "\"><n>x</n></a>";
    // The last element's attribute value and its text are each half of kXmlMaxToken, so neither
    // passes the limit that the hostile cases hit.
    big += "\n<t a=\"" + std::string(kXmlMaxToken / 2, 'a') + "\">" + std::string(kXmlMaxToken / 2, 'b') + "</t></r>";
    Trace trace;
    std::string error;
    EXPECT_TRUE(ReadXml(big, trace, error)) << error;
    // The document is more than twice the token limit, so the limit bounds single tokens and
    // texts, not the whole input.
    EXPECT_GT(big.size(), 2 * kXmlMaxToken);
    // Each repeated a holds one n, which makes two elements apiece, plus t and r.
    EXPECT_EQ(trace.lines.size(), 2u * kElements + 2);
}

// Each hostile document is refused by the limit that bounds the reader's work on it: no entity
// is declared (so none is expanded), no element is opened below the depth limit, no token or
// text is gathered beyond the token limit; the handler hears of no more than that.
TEST(XmlReader, HostileDocumentsAreRefusedByTheLimitThatBoundsTheWork) {
    // Counts the starts and text bytes that reach a handler before the refusal.
    struct Counting : XmlHandler {
        int starts = 0;
        size_t textBytes = 0;
        void StartElement(const XmlElement&) override { ++starts; }
        void EndElement(const XmlElement&, std::string_view text) override { textBytes += text.size(); }
    };
    const std::string token = std::to_string(kXmlMaxToken);
    // The reasons are in the order HostileXml returns its cases, and the size check below keeps
    // the two lists in step; the fifth case refers to an entity it never declares.
    const std::string reasons[] = {
        "entity declarations are not accepted (l0)",
        "entity declarations are not accepted (big)",
        "entity declarations are not accepted (x)",
        "entity declarations are not accepted (p)",
        "entity &x; is not defined",
        "elements nested deeper than " + std::to_string(kXmlMaxDepth),
        "a tag or comment longer than " + token + " bytes",
        "an element text longer than " + token + " bytes",
        "an element text longer than " + token + " bytes",
        "a tag or comment longer than " + token + " bytes",
    };
    const std::vector<xmltest::XmlCase> cases = xmltest::HostileXml("root", "a");
    ASSERT_EQ(cases.size(), std::size(reasons));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Counting counting;
        std::string error;
        EXPECT_FALSE(ReadXml(cases[i].text, counting, error));
        // Every hostile document fits on one line, and these refusals name the line without a
        // column.
        EXPECT_EQ(error, "line 1: " + reasons[i]);
        // The nesting case may open elements up to the depth limit, but never beyond it.
        EXPECT_LE(counting.starts, kXmlMaxDepth);
        // No text reaches the handler, not even the part gathered before the token limit was
        // passed.
        EXPECT_EQ(counting.textBytes, 0u);
    }
}

TEST(XmlReader, MalformedDocumentsSayWhereAndWhy) {
    for (const xmltest::XmlCase& c : xmltest::MalformedXml("root", "a")) {
        const std::vector<std::string> lines = TraceOf(c.text);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // rfind from position 0 matches only at the start, so each message must begin with the
        // line of the fault.
        EXPECT_EQ(lines[0].rfind("error: line ", 0), 0u) << c.name << ": " << lines[0];
    }
    EXPECT_EQ(TraceOf("<r>\n<a></r>"), std::vector<std::string>{"error: line 2, column 6: mismatched tag"});
}

}  // namespace
