/*
 * Reads and writes the DB text format, one record per line: a six-character FLARM id, '|', a
 * three-character COMPID, then REG, TYPE and NAME at fixed columns. The reader fills memory.parse
 * from each line and commits it, once per accepted line. The writer prints each record back at the
 * same columns. Both keep only OGN records, or mark records as OGN, when the path contains
 * kOgnDbPathMark.
 */
#include "sidedata/flarm/DbTextFile.h"

#include <cstdio>
#include <cstring>

#include "sidedata/flarm/FlarmInput.h"
#include "sidedata/flarm/FlarmMemory.h"

namespace {

// The bytes a line's fields are read from when they are set normalised: a whole field's size at
// each field's place, the last being NAME's at 29.
constexpr ptrdiff_t kLineReadable = 29 + sizeof(FlarmRecord::NAME);

// The field set normalised, or as it is for the commit to normalise.
void PutId(char (&id)[8], std::string_view text, bool normalised) {
    // SetNormalisedId upper-cases at most seven characters and stops at a NUL; the other path
    // stores the text as given.
    if (normalised) {
        SetNormalisedId(id, text.data(), text.size());
    } else {
        SetFlarmField(id, text);
    }
}

template <size_t N>
void PutText(char (&field)[N], std::string_view text, bool normalised) {
    if (normalised) {
        SetNormalisedText(field, text.data(), text.size());
    } else {
        SetFlarmField(field, text);
    }
}

// Both the field's NUL and `max` end the view: a field "ABCD" with max 3 gives "ABC".
std::string_view Cut(const char* text, size_t max) {
    size_t length = std::strlen(text);
    return {text, length < max ? length : max};
}

}  // namespace

void ReadDbTextFile(FlarmMemory& memory, FlarmInput& input) {
    bool ogn = input.Path().find(kOgnDbPathMark) != std::string::npos;
    const char* dataEnd = input.Data().data() + input.Data().size();
    bool committed = false;  // the parse record is empty
    while (!input.AtEnd()) {
        input.ReadUntil('\n');
        std::string_view line = input.LineView();
        size_t cr = line.find('\r');
        if (cr != std::string_view::npos) line = line.substr(0, cr);
        // Skips lines of nine characters or fewer and lines without '|' at column 6, so a kept
        // line always has columns 7-9 for COMPID.
        if (line.size() <= 9 || line[6] != '|') continue;
        // At least kLineReadable bytes from the line's start to the data's end, so a whole field
        // can be read at each place even on a short last line.
        const bool normalised = dataEnd - line.data() >= kLineReadable;
        FlarmRecord& r = memory.parse;
        PutId(r.FlarmID, line.substr(0, 6), normalised);
        PutText(r.COMPID, line.substr(7, 3), normalised);
        // Lines shorter than 30 characters set only the id and COMPID.
        if (line.size() >= 30) {
            // REG takes the blank after it too: a registration of 7 characters fills it.
            PutText(r.REG, line.substr(11, 7), normalised);
            PutText(r.TYPE, line.substr(18, 11), normalised);
            PutText(r.NAME, line.substr(29, 23), normalised);
        }
        // The first record of the file always goes through CommitFlarmRecord; the normalised
        // commit is used only after it.
        if (normalised && committed) {
            memory.CommitNormalisedRecord(ogn);
        } else {
            memory.CommitFlarmRecord(ogn);
        }
        committed = true;
    }
}

int WriteDbTextFile(FlarmMemory& memory, const std::string& path, std::string& out) {
    bool ognOnly = path.find(kOgnDbPathMark) != std::string::npos;
    int written = 0;
    int withoutName = 0;
    char line[128];
    for (const FlarmRecord& r : memory.Records()) {
        if (ognOnly && !r.ogn) continue;
        std::string compId(Cut(r.COMPID, 3));
        int n;
        if (r.NAME[0] != '\0') {
            // The columns match the reader's, e.g. "DD1234|AB  D-1234 ASK 21     X": '|' at 6,
            // COMPID padded to 3 plus a blank, REG at 11 padded to 7, TYPE at 18 padded to 11,
            // NAME at 29.
            n = std::snprintf(line, sizeof line, "%s|%-3s %-7s%-11s%s\r\n", r.FlarmID, compId.c_str(),
                              std::string(Cut(r.REG, 7)).c_str(), std::string(Cut(r.TYPE, 11)).c_str(),
                              std::string(Cut(r.NAME, 23)).c_str());
        } else {
            // With no NAME, only the id and COMPID are written. A dropped REG or TYPE is counted
            // and reported once after the loop.
            n = std::snprintf(line, sizeof line, "%s|%-3s\r\n", r.FlarmID, compId.c_str());
            if (r.REG[0] != '\0' || r.TYPE[0] != '\0') ++withoutName;
        }
        out.append(line, static_cast<size_t>(n));
        ++written;
    }
    if (withoutName > 0) memory.ListF("%d records saved without REG/TYPE (no NAME)", withoutName);
    // Counts every line written, including those saved without REG/TYPE.
    return written;
}
