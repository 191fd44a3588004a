/*
 * Reads and writes a file with a version line followed by one line per record, where each line
 * holds 2 * kHexFlnTextSize hex digits. Those digits decode to a blank-padded text, and the
 * HexFlnField constants give each field's offset and width inside it. Reading decodes each line
 * into a scratch buffer, normalises every field into memory.parse and commits the record. Writing
 * writes the version line first, then for each record fills a blank text with PutField and appends
 * it as hex. Both directions use the same offset table, so changing one offset changes both the
 * format read and the format written.
 */
#include "sidedata/flarm/HexFlnFile.h"

#include <cstring>

#include "sidedata/flarm/FlarmHex.h"
#include "sidedata/flarm/FlarmInput.h"
#include "sidedata/flarm/FlarmMemory.h"

namespace {

// Offsets and widths of the fields in the 86 bytes.
struct HexFlnField {
    size_t offset;
    size_t width;
};
// The fields skip bytes 26, 47 and 68: writing leaves those bytes blank, and reading never looks
// at them.
constexpr HexFlnField kId{0, 6};
constexpr HexFlnField kName{6, 20};
constexpr HexFlnField kAirfield{27, 20};
constexpr HexFlnField kType{48, 20};
constexpr HexFlnField kReg{69, 7};
constexpr HexFlnField kCompId{76, 3};
// The frequency ends at byte 79 + 7 = 86, which is the end of the text.
constexpr HexFlnField kFrequency{79, 7};

// The value cut to the field's width (the text is blank-filled before).
void PutField(char* text, HexFlnField f, const char* value) {
    // The value must end with a NUL. A longer value is cut, so a 23-byte NAME keeps only its first
    // 20 bytes. No terminator is written into the text.
    size_t length = std::strlen(value);
    if (length > f.width) length = f.width;
    std::memcpy(text + f.offset, value, length);
}

}  // namespace

void ReadHexFlnFile(FlarmMemory& memory, FlarmInput& input) {
    // The first line is consumed whatever it holds. It becomes the version only when it is six
    // characters that IsHexVersion accepts; otherwise the earlier version stays.
    input.ReadUntil('\n');
    std::string_view first = input.LineView();
    if (first.size() == 6 && IsHexVersion(first)) {
        memory.version = std::string(first);
        memory.ListF("Version %s", memory.version.c_str());
    }
    // The decoded text, and room to read a whole field's size at each field's place.
    char text[kHexFlnTextSize + sizeof(FlarmRecord::NAME)] = {};
    // The first record goes through CommitFlarmRecord. Later records go through
    // CommitNormalisedRecord, because by then every field of parse has been set by the
    // SetNormalised calls below.
    bool committed = false;  // the parse record is empty
    for (;;) {
        // Take gives up to one record's worth of digits. Empty input means the end of the file. A
        // shorter piece is a cut last record, which is reported and dropped, so a file cut 20
        // characters short keeps only its first two records.
        std::string_view hex = input.Take(2 * kHexFlnTextSize);
        if (hex.empty()) return;
        // The line end is skipped after the digits, so both LF and CR LF line ends read the same.
        input.SkipLineEnd();
        if (hex.size() < 2 * kHexFlnTextSize) {
            memory.List("Incomplete record at end of file");
            return;
        }
        bytescan::DecodeHex(hex.data(), kHexFlnTextSize, text);
        FlarmRecord& r = memory.parse;
        // The id is normalised as an id, so a lower-case id is stored upper-cased.
        SetNormalisedId(r.FlarmID, text + kId.offset, kId.width);
        SetNormalisedText(r.NAME, text + kName.offset, kName.width);
        SetNormalisedText(r.AIRFIELD, text + kAirfield.offset, kAirfield.width);
        SetNormalisedText(r.TYPE, text + kType.offset, kType.width);
        SetNormalisedText(r.REG, text + kReg.offset, kReg.width);
        SetNormalisedText(r.COMPID, text + kCompId.offset, kCompId.width);
        SetNormalisedText(r.FREQUENCY, text + kFrequency.offset, kFrequency.width);
        if (committed) {
            memory.CommitNormalisedRecord(false);
        } else {
            memory.CommitFlarmRecord(false);
        }
        committed = true;
    }
}

int WriteHexFlnFile(FlarmMemory& memory, std::string& out) {
    const auto& records = memory.Records();
    // The 7 reserved bytes cover a six-character version and its newline.
    out.reserve(out.size() + 7 + records.size() * kHexFlnLineSize);
    // The version is written as stored, even when it is empty.
    out += memory.version;
    out += '\n';
    int written = 0;
    for (const FlarmRecord& r : records) {
        char text[kHexFlnTextSize];
        std::memset(text, ' ', sizeof text);
        PutField(text, kId, r.FlarmID);
        PutField(text, kName, r.NAME);
        PutField(text, kAirfield, r.AIRFIELD);
        PutField(text, kType, r.TYPE);
        PutField(text, kReg, r.REG);
        PutField(text, kCompId, r.COMPID);
        PutField(text, kFrequency, r.FREQUENCY);
        for (char c : text) AppendHexByte(out, static_cast<uint8_t>(c), false);
        out += '\n';
        ++written;
    }
    // Returns the number of records written, which is one per line after the version line.
    return written;
}
