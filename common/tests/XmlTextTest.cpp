// XML element texts: Windows-1252 to escaped UTF-8, and such texts, references and characters the
// code page lacks read back through the XML reader.
#include <gtest/gtest.h>

#include <string>

#include "common/Win1252.h"
#include "common/XmlReader.h"
#include "common/XmlText.h"

namespace {

// The text of the document's root element in Windows-1252; "error" when it does not read.
std::string RootText(const std::string& inner) {
    struct Root : XmlHandler {
        std::string text;
        void EndElement(const XmlElement&, std::string_view t) override { text = t; }
    } root;
    std::string error;
    if (!ReadXml("<r>" + inner + "</r>", root, error)) return "error";
    return Utf8ToWin1252(root.text);
}

TEST(XmlText, EscapedAndDecoded) {
    EXPECT_EQ(XmlTextFrom1252("A&B<C>\"D'"), "A&amp;B&lt;C&gt;&quot;D'");
    EXPECT_EQ(XmlTextFrom1252("47\xB0N \x80"), "47\xC2\xB0N \xE2\x82\xAC");
    EXPECT_EQ(XmlTextFrom1252(std::string("A\x01\x1F\t", 4)), "A??\t");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"}, {"&#176;&#xB0;&#xb0;", "\xB0\xB0\xB0"}, {"\xC2\xB0", "\xB0"},
        {"&#x20AC;", "\x80"},                    {"&#x4E2D;X", "?X"},                   {"&bogus;X", "error"},
        {"A & B", "error"},                      {"&#;&#x;&#-5;", "error"},             {"&#1114112;", "error"},
    };
    for (const auto& c : cases) EXPECT_EQ(RootText(c.in), c.out) << c.in;
    for (const std::string t : {"M\xFCller & <Sons> \"x\"", "plain", "\x80\x9F\xFF", "&amp;"})
        EXPECT_EQ(RootText(XmlTextFrom1252(t)), t);
}

}  // namespace
