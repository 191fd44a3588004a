// XML documents the readers' tests share: hostile ones, which must end in a clear refusal in
// little time and memory, and malformed ones. Each is built around the root and element names of
// the reader under test, so that it reaches that reader's own handling.
#pragma once

#include <string>
#include <vector>

namespace xmltest {

// A labelled test document: the name is used in failure messages and the text goes to the reader.
struct XmlCase {
    std::string name;
    std::string text;
};

// An ASCII text in UTF-16 with its byte-order mark.
inline std::string Utf16Of(const std::string& ascii, bool bigEndian) {
    // Each byte becomes a 2-byte unit with a zero byte, which comes first in big-endian and second
    // in little-endian; only ASCII input gives the right characters.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

// 10 MiB, that is 10485760 bytes.
inline constexpr size_t kTenMegabytes = size_t{10} << 20;

inline std::vector<XmlCase> HostileXml(const std::string& root, const std::string& element) {
    const std::string open = "<" + root + "><" + element + ">", close = "</" + element + "></" + root + ">";
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY l0 \"lol\">";
    // Each of l1 to l10 is ten references to the entity below it, so &l10; would expand to 10^10
    // copies of l0's three bytes, about 30 GB.
    for (int i = 1; i <= 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>" + open + "&l10;" + close;
    // A single 50000-byte entity referred to 20000 times would expand to 1 GB from a document of
    // about 150 KB.
    std::string quadratic = "<!DOCTYPE " + root + " [<!ENTITY big \"" + std::string(50000, 'x') + "\">]>" + open;
    for (int i = 0; i < 20000; ++i) quadratic += "&big;";
    quadratic += close;
    std::string nested = "<" + root + ">";
    // Reserving first lets the million tags be appended without the string growing again.
    nested.reserve(nested.size() + 1000000 * (element.size() + 2));
    const std::string tag = "<" + element + ">";
    // None of the million elements is closed, yet the test expects the depth refusal, not the one
    // for a document cut short.
    for (int i = 0; i < 1000000; ++i) nested += tag;
    return {
        {"nested entity expansion", laughs},
        {"quadratic entity expansion", quadratic},
        {"external entity", "<!DOCTYPE " + root + " [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + open + "&x;" + close},
        {"external parameter entity",
         "<!DOCTYPE " + root + " [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]>" + open + close},
        {"entity of an external DTD", "<!DOCTYPE " + root + " SYSTEM \"http://127.0.0.1:9/x.dtd\">" + open + "&x;" + close},
        {"a million nested elements", nested},
        {"10 MB attribute", "<" + root + "><" + element + " a=\"" + std::string(kTenMegabytes, 'a') + "\"/></" + root + ">"},
        {"10 MB text", open + std::string(kTenMegabytes, 't') + close},
        {"10 MB CDATA", open + "<![CDATA[" + std::string(kTenMegabytes, 'c') + "]]>" + close},
        {"10 MB comment", "<" + root + "><!--" + std::string(kTenMegabytes, 'c') + "--></" + root + ">"},
    };
}

// Each text breaks an XML rule, and the readers' tests expect a located error for each.
inline std::vector<XmlCase> MalformedXml(const std::string& root, const std::string& element) {
    const std::string open = "<" + root + "><" + element + ">";
    return {
        {"empty", ""},
        {"not XML", "this is plain text\n"},
        {"cut short", open + "<name>x"},
        {"mismatched end tag", open + "</" + root + "></" + element + ">"},
        {"undefined entity", open + "&nbsp;</" + element + "></" + root + ">"},
        {"two roots", "<" + root + "/><" + root + "/>"},
        {"encoding not known", "<?xml version=\"1.0\" encoding=\"EBCDIC-XY\"?><" + root + "/>"},
    };
}

}  // namespace xmltest
