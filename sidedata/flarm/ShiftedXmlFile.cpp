/*
 * Reads and writes FLARMNET XML that is stored with every byte raised by one. Reading lowers a
 * copy of the whole input by one and parses it with ReadXml. The FlarmnetContent handler collects
 * the root's name, its Version attribute and one record per FLARMDATA element at depth 2. Only
 * after the whole document has parsed and its root is confirmed are the records committed, one at
 * a time, through memory.parse. Writing builds plain UTF-8 XML from memory's records and raises
 * every byte by one just before appending it to the output.
 */
#include "sidedata/flarm/ShiftedXmlFile.h"

#include <vector>

#include "common/Win1252.h"
#include "common/XmlReader.h"
#include "sidedata/flarm/FlarmInput.h"
#include "sidedata/flarm/FlarmMemory.h"

namespace {

std::string Unshifted(std::string_view bytes) {
    std::string text(bytes);
    // The char arithmetic wraps, so the byte '=' becomes '<' and a zero byte becomes 0xFF.
    for (char& c : text) c = static_cast<char>(c - 1);
    return text;
}

// The records of a FLARMNET document, and its version.
class FlarmnetContent : public XmlHandler {
public:
    std::string root, version;
    std::vector<FlarmRecord> records;

    // Depth 1 is the root element. Only a FLARMDATA element directly under the root starts a
    // record. Its FlarmID is cut to six characters, and it stays empty when the attribute is
    // absent.
    void StartElement(const XmlElement& e) override {
        if (e.depth == 1) {
            root = e.name;
            if (const std::string_view* v = e.Attribute("Version")) version = *v;
        } else if (e.depth == 2 && e.name == "FLARMDATA") {
            FlarmRecord& r = records.emplace_back();
            if (const std::string_view* id = e.Attribute("FlarmID")) SetFlarmField(r.FlarmID, id->substr(0, 6));
        }
    }

    // records.back() exists here: an element at depth 3 whose parent is FLARMDATA has a depth-2
    // FLARMDATA parent, and that parent's start already added a record. Any other element,
    // including a NAME nested deeper, is passed over.
    void EndElement(const XmlElement& e, std::string_view text) override {
        if (e.depth != 3 || e.parent != "FLARMDATA") return;
        FlarmRecord& r = records.back();
        // Text arrives as UTF-8 and is stored as Windows-1252 before it is cut, so "D-1234567"
        // keeps "D-12345" and "ABCD" keeps "ABC".
        const std::string value = Utf8ToWin1252(text);
        if (e.name == "NAME") SetFlarmField(r.NAME, value, 23);
        else if (e.name == "AIRFIELD") SetFlarmField(r.AIRFIELD, value, 23);
        else if (e.name == "TYPE") SetFlarmField(r.TYPE, value, 23);
        else if (e.name == "REG") SetFlarmField(r.REG, value, 7);
        else if (e.name == "COMPID") SetFlarmField(r.COMPID, value, 3);
        else if (e.name == "FREQUENCY") SetFlarmField(r.FREQUENCY, value, 7);
    }
};

}  // namespace

bool IsShiftedXmlHead(std::string_view head) {
    // Only the first four bytes are lowered and checked. A UTF-16 file in little-endian order
    // starts with '<' and then a zero byte, while big-endian order starts with a zero byte and
    // then '<', so both byte orders are caught by the test below.
    std::string text = Unshifted(head.substr(0, 4));
    std::string_view t = text;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    else if (t.substr(0, 2) == "\xFF\xFE" || t.substr(0, 2) == "\xFE\xFF") t.remove_prefix(2);
    // A tag in UTF-8 or in UTF-16 of either order.
    return !t.empty() && (t[0] == '<' || (t.size() >= 2 && t[0] == '\0' && t[1] == '<'));
}

bool ReadShiftedXmlFile(FlarmMemory& memory, FlarmInput& input) {
    FlarmnetContent content;
    std::string error;
    // The parse runs to the end before anything is stored, so a file that breaks off after a
    // complete FLARMDATA still commits nothing.
    if (!ReadXml(Unshifted(input.Data()), content, error)) {
        memory.ListF("Not a readable FLARMNET file (%s); nothing read", error.c_str());
        return false;
    }
    if (content.root != "FLARMNET") {
        memory.ListF("Not a FLARMNET file (its root element is %s); nothing read", content.root.c_str());
        return false;
    }
    // A Version that IsHexVersion rejects leaves the earlier version in place.
    if (IsHexVersion(content.version)) {
        memory.version = content.version;
        memory.ListF("Version %s", memory.version.c_str());
    }
    // Each collected record is copied into parse and committed as if it had just been read, so the
    // normal merge rules apply to it.
    for (const FlarmRecord& r : content.records) {
        memory.parse = r;
        memory.CommitFlarmRecord(false);
    }
    return true;
}

int WriteShiftedXmlFile(FlarmMemory& memory, std::string& out) {
    std::string text;
    // The reserve size is only an estimate for the size of each record.
    text.reserve(memory.Records().size() * 200 + 100);
    // UTF-8 as the head declares, and the texts escaped (XmlTextFrom1252), so that any XML
    // reader takes the file, names with '&', '<' or accented letters included.
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The version and the FlarmID are inserted without escaping; only element texts go through
    // XmlTextFrom1252.
    text += "<FLARMNET Version=\"" + memory.version + "\">\n";
    int written = 0;
    auto element = [&text](const char* name, const char* value) {
        text += "\t<";
        text += name;
        text += '>';
        text += XmlTextFrom1252(value);
        text += "</";
        text += name;
        text += ">\n";
    };
    for (const FlarmRecord& r : memory.Records()) {
        text += "<FLARMDATA FlarmID=\"";
        text += r.FlarmID;
        text += "\">\n";
        element("NAME", r.NAME);
        element("AIRFIELD", r.AIRFIELD);
        element("TYPE", r.TYPE);
        element("REG", r.REG);
        element("COMPID", r.COMPID);
        element("FREQUENCY", r.FREQUENCY);
        text += "</FLARMDATA>\n";
        ++written;
    }
    text += "</FLARMNET>";
    // The shift is applied after the text is complete, so the declaration and every tag are
    // shifted too.
    for (char& c : text) c = static_cast<char>(c + 1);
    out += text;
    // Returns the number of FLARMDATA elements written.
    return written;
}
