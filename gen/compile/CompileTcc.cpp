/*
 * Compiles FSS and TCC text records into work files and then into one section file. An FSS line
 * gives a point record in table A and its frequency words in table X. A TCC line gives a box
 * record in table B, and the '{' byte lists, vertex lines and F= lines after it feed the byte,
 * vertex and frequency tables M, Y and Z. CompileTcc is called again and again: the first call
 * opens the temp files and reads a line, and later calls pass lines to CompileRecordLines until
 * none remain. After that, each call adds one grid cell from the boxes collected in the session,
 * and the last writes the file. The session and the TccPart (dropping flag, grid builder) carry
 * state between calls.
 */
#include "gen/compile/CompileTcc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "common/CoordinateParse.h"
#include "common/TextHelpers.h"
#include "gen/compile/CompileGrid.h"
#include "gen/compile/CompileSession.h"
#include "gen/image/AirspaceFile.h"
#include "gen/createisam/CreateIsamAirspace.h"
#include "gen/image/Image.h"
#include "gen/image/ImageParams.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace {

constexpr int kFssBits = 20;
constexpr int kFirstCornerBits = 18;
constexpr int kSecondCornerBits = 20;
constexpr int kVertexBits = 20;
// Added to every TCC corner, with 32-bit wrap-around, before the corner is stored and before the
// box goes to the grid.
constexpr int32_t kCornerShift = 4096;
constexpr uint32_t kVertexSize = 6;
constexpr uint32_t kMaxTccRecords = 0xFFFF;
constexpr uint32_t kMaxVertexIndex = 0x1FFF;      // 13 bits survive in an image
constexpr uint32_t kMaxFrequencyIndex = 0x7FFF;
constexpr uint32_t kMaxByteList = 0xFFFF;
constexpr uint32_t kMaxFssOffset = 0xFFFF;
// Bit 15 of a list word means another entry follows; ClearLastMore removes it from the last entry
// of a list.
constexpr uint16_t kMore = 0x8000;

// Compiler state kept in the session's part slot between calls.
struct TccPart : CompilerPart {
    bool dropping = false;   // the lines of a filtered-out record are skipped
    GridBuilder grid{kTccGrid};
};

// Made on first use; the cast holds only while nothing else has put a different part in this
// session.
TccPart& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<TccPart>();
    return static_cast<TccPart&>(*s.part);
}

// The sum is unsigned so it wraps modulo 2^32: 0x7FFFF000 + 0x1000 gives 0x80000000, which reads
// back as a negative int32.
uint32_t Plus(int32_t v, int32_t d) { return static_cast<uint32_t>(v) + static_cast<uint32_t>(d); }

// A position as 16-bit longitude and latitude words (with the rounding offsets added).
void PutPoint(uint8_t* p, int32_t lat, int32_t lon) {
    // Longitude keeps its top 16 bits; latitude keeps bits 15..30, with the mask dropping the
    // rest. Latitude 0x8000 gives (0x8000 + 0x2000) >> 15 = 1.
    PutU16(p, Plus(lon, 16384) >> 16);
    PutU16(p + 2, (Plus(lat, 8192) >> 15) & 0xFFFF);
}

void PutName(const CompileSession& s, const AirspaceRecordLayout& layout, uint8_t* record, uint32_t number) {
    PutNameNumber(s, layout.names[0], record, number);
}

// The frequency word of the '.' at `dot`: false (error 23) when outside the band.
GenResult FrequencyWord(const char* line, const char* dot, uint16_t* word) {
    int mhz = 0;
    for (const char* q = dot - 3; q < dot; ++q) {
        if (q < line || !std::isdigit(static_cast<unsigned char>(*q))) {
            if (q >= line && *q != ' ') mhz = -100000;
            continue;
        }
        mhz = mhz * 10 + (*q - '0');
    }
    const int hundredths = TccHundredths(dot + 1);
    const int code = TccFrequencyCode(mhz, hundredths);
    if (code < 0) {
        return FieldTooLarge("frequency (hundredths of MHz)", mhz * 100LL + hundredths, 18991);
    }
    *word = static_cast<uint16_t>(code);
    return GenResult::Ok();
}

// The character just before the three MHz places, or a blank when that would be before the line.
char MarkerOf(const char* line, const char* dot) { return dot - 4 >= line ? dot[-4] : ' '; }

// The frequency words of one line, appended to their table when the line is done. A line of at
// most 160 characters has room for all of them; a longer text is written a piece at a time.
class FrequencyWords {
public:
    explicit FrequencyWords(WorkFile& table) : table_(table) {}
    void Add(uint16_t word) {
        if (n_ == sizeof bytes_) Write();
        bytes_[n_++] = static_cast<uint8_t>(word & 0xFF);
        bytes_[n_++] = static_cast<uint8_t>(word >> 8);
    }
    void Write() {
        table_.Append(bytes_, n_);
        n_ = 0;
    }

private:
    WorkFile& table_;
    uint8_t bytes_[2 * 160];
    size_t n_ = 0;
};

// The point comes after "FSS ", and the name runs from after the coordinate to the first comma.
// The frequency offset is read before any word is appended, so the record points at its own first
// word.
GenResult ParseFssLine(OperationContext& c, CompileSession& s, TccPart& t, char* line) {
    s.fssMode = true;
    s.recordStart = s.line;
    int32_t lat = 0, lon = 0;
    char* p = line + 5;
    if (GenResult r = ReadCoordinatePair(s, p, &lat, &lon, kFssBits); !r) return r;
    if (IsFilteredOut(c, 0, lat, lon, lat, lon)) {
        t.dropping = true;
        return GenResult::Ok();
    }
    const AirspaceRecordLayout& layout = *AirspaceLayoutsOf(*c.model->imageParams).fss;
    char* comma = std::strchr(p, ',');
    if (!comma) return GenResult::Compile(kErrFrequencies);
    // Skips the separator after the coordinate unless the text already ended.
    const char* nameFrom = *p ? p + 1 : p;
    uint32_t name = 0;
    if (GenResult r = CompiledNameNumber(c, s, TrimmedText(nameFrom, comma), &name); !r) return r;
    const uint64_t offset = s.files[kWorkX].Size();
    // The offset is stored in a 16-bit word.
    if (offset > kMaxFssOffset) {
        return FileTooLarge("FSS frequency offset", static_cast<long long>(offset), kMaxFssOffset);
    }
    const char* dot = std::strchr(comma, '.');
    if (!dot) return GenResult::Compile(kErrFrequencies);
    uint8_t record[32] = {};
    PutPoint(record, lat, lon);
    PutU16(record + 4, static_cast<uint32_t>(offset));
    PutName(s, layout, record, name);
    FrequencyWords words(s.files[kWorkX]);
    for (; dot; dot = std::strchr(dot + 1, '.')) {
        uint16_t word = 0;
        if (GenResult r = FrequencyWord(line, dot, &word); !r) return r;
        // Bit 0x4000 is set unless the frequency is starred, the reverse of ParseFrequencies.
        if (MarkerOf(line, dot) != '*') word |= 0x4000;
        // Every word but the one for the line's last dot carries kMore.
        if (std::strchr(dot + 1, '.')) word |= kMore;
        words.Add(word);
    }
    s.files[kWorkA].Append(record, layout.size);
    words.Write();
    ++s.fssCompiled;
    s.recordState = 1;
    return GenResult::Ok();
}

// The first corner pair follows "TCC ", four characters are skipped, and the second pair follows.
// The hex value comes after '{', and the name sits between the coordinates and '{'. The byte-list
// offset and vertex index are read before this record's lists are appended, so the record points
// at their start.
GenResult ParseTccLine(OperationContext& c, CompileSession& s, TccPart& t, char* line) {
    s.fssMode = false;
    s.recordStart = s.line;
    int32_t lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    char* p = line + 5;
    if (GenResult r = ReadCoordinatePair(s, p, &lat1, &lon1, kFirstCornerBits); !r) return r;
    for (int i = 0; i < 4 && *p; ++i) ++p;
    if (GenResult r = ReadCoordinatePair(s, p, &lat2, &lon2, kSecondCornerBits); !r) return r;
    char* open = std::strchr(p, '{');
    if (!open) return GenResult::Compile(kErrLineFormat);
    if (IsFilteredOut(c, 0, lat2, lon2, lat1, lon1)) {
        t.dropping = true;
        return GenResult::Ok();
    }
    const AirspaceRecordLayout& layout = *AirspaceLayoutsOf(*c.model->imageParams).tcc;
    // The hex value starts one character after the '{' unless '{' ends the line.
    const unsigned long value = ParseUnsignedLong(open[1] ? open + 2 : open + 1, nullptr, 16);
    if (value > 0xFFFF) {
        return FieldTooLarge("TCC value", static_cast<long long>(value), 0xFFFF);
    }
    const char* nameFrom = *p ? p + 1 : p;
    uint32_t name = 0;
    if (GenResult r = CompiledNameNumber(c, s, TrimmedText(nameFrom, open), &name); !r) return r;
    // s.compiled counts records already written, so the limit allows 0xFFFF records.
    if (static_cast<uint32_t>(s.compiled) >= kMaxTccRecords) {
        return FileTooLarge("TCC records", s.compiled + 1LL, kMaxTccRecords);
    }
    const uint64_t bytes = s.files[kWorkM].Size();
    const uint64_t vertex = s.files[kWorkY].Size() / kVertexSize;
    if (bytes > kMaxByteList) {
        return FileTooLarge("byte list offset", static_cast<long long>(bytes), kMaxByteList);
    }
    if (vertex > kMaxVertexIndex) {
        return FileTooLarge("TCC vertex index", static_cast<long long>(vertex), kMaxVertexIndex);
    }
    const auto w = static_cast<int32_t>(Plus(lon1, kCornerShift));
    const auto so = static_cast<int32_t>(Plus(lat1, kCornerShift));
    const auto e = static_cast<int32_t>(Plus(lon2, kCornerShift));
    const auto n = static_cast<int32_t>(Plus(lat2, kCornerShift));
    uint8_t record[32] = {};
    PutCorner(record, record + 2, record + 17, 0, so, w);
    PutCorner(record + 4, record + 6, record + 17, 3, n, e);
    PutU16(record + 8, static_cast<uint32_t>(value));
    PutName(s, layout, record, name);
    PutU16(record + 12, static_cast<uint32_t>(vertex));
    PutU16(record + 14, static_cast<uint32_t>(bytes));
    record[16] = 0;
    s.files[kWorkB].Append(record, layout.size);
    // The grid index uses the same shifted corners; an all-ones name number becomes -1.
    s.boxes.push_back({w, so, e, n, name == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(name)});
    ++s.compiled;
    s.recordState = 1;
    return GenResult::Ok();
}

// Each blank followed by a hex digit gives one byte, its low 8 bits. Reading stops at '}', a
// non-hex character or a missing blank, so "{ 1A 2B }" appends 0x1A and 0x2B. An empty list
// appends nothing.
void ParseByteList(CompileSession& s, const char* line) {
    std::string bytes;
    for (const char* p = line + 1; *p == ' ';) {
        if (p[1] == '}' || !std::isxdigit(static_cast<unsigned char>(p[1]))) break;
        char* end = nullptr;
        const unsigned long v = ParseUnsignedLong(p + 1, &end, 16);
        bytes.push_back(static_cast<char>(v & 0xFF));
        p = end;
    }
    s.files[kWorkM].Append(bytes.data(), bytes.size());
}

// Clears bit 15 of the little-endian word at `at` within the last `unit`-sized entry. A table
// shorter than one entry is left alone.
void ClearLastMore(WorkFile& f, uint64_t unit, uint64_t at) {
    if (f.Size() < unit) return;
    const uint64_t offset = f.Size() - unit + at;
    uint8_t high = 0;
    f.Read(offset + 1, &high, 1);
    high &= 0x7F;
    f.Patch(offset + 1, &high, 1);
}

GenResult ParseFrequencies(CompileSession& s, const char* line, const char* from) {
    FrequencyWords words(s.files[kWorkZ]);
    // Each word gets kMore; the list's end is cleared later, when the next vertex starts or
    // EndTccLists runs.
    for (const char* dot = std::strchr(from, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        uint16_t word = 0;
        if (GenResult r = FrequencyWord(line, dot, &word); !r) return r;
        const char marker = MarkerOf(line, dot);
        if (marker == '*') word |= 0x4000;
        // 'R' sets 0x6000, so it also sets the starred bit 0x4000.
        if (marker == 'R') word |= 0x6000;
        if (marker == 'r') word |= 0x2000;
        word |= kMore;
        words.Add(word);
    }
    words.Write();
    return GenResult::Ok();
}

GenResult ParseTccVertex(CompileSession& s, char* line) {
    // Ends the previous frequency list before this vertex starts its own, including the list left
    // by an earlier record.
    ClearLastMore(s.files[kWorkZ], 2, 0);
    int32_t lat = 0, lon = 0;
    char* p = line;
    if (GenResult r = ReadCoordinatePair(s, p, &lat, &lon, kVertexBits); !r) return r;
    // The count of 2-byte words, so the vertex points at where its frequencies will begin.
    const uint64_t index = s.files[kWorkZ].Size() / 2;
    if (index > kMaxFrequencyIndex) {
        return FileTooLarge("TCC frequency index", static_cast<long long>(index), kMaxFrequencyIndex);
    }
    uint8_t record[kVertexSize];
    PutPoint(record, lat, lon);
    // Every vertex is marked as followed by another until EndTccLists clears the last one.
    PutU16(record + 4, static_cast<uint32_t>(index) | kMore);
    s.files[kWorkY].Append(record, kVertexSize);
    const char* eq = std::strchr(p, '=');
    if (!eq) return GenResult::Compile(kErrFrequencies);
    return ParseFrequencies(s, line, eq[1] ? eq + 2 : eq + 1);
}

// Closes the open frequency and vertex lists after each compile step; for vertices, the word at
// offset 4 holds the mark.
void EndTccLists(CompileSession& s) {
    ClearLastMore(s.files[kWorkZ], 2, 0);
    ClearLastMore(s.files[kWorkY], kVertexSize, 4);
}

GenResult WriteTccFile(OperationContext& c, CompileSession& s) {
    const int order[8] = {kWorkX, kWorkA, kWorkZ, kWorkY, kWorkM, kWorkB, kWorkR, kWorkG};
    TccSectionHeader h;
    uint64_t at = 0;
    for (int i = 0; i < 8; ++i) {
        // v[i] for i >= 1 is the start of the i-th table in `order`. Sizes X = 10 and A = 20 give
        // v[1] = 10 and v[2] = 30.
        if (i > 0) h.v[i] = static_cast<uint32_t>(at);
        at += s.files[order[i]].Size();
    }
    if (at > 0xFFFFFFFFu) {
        return FileTooLarge("FSS/TCC section length", static_cast<long long>(at), 0xFFFFFFFFLL);
    }
    // v[0] holds the total length of all eight tables.
    h.v[0] = static_cast<uint32_t>(at);
    FinishCompilation(c, FormatTccDatHeader(h, s.tagged), std::vector<int>(order, order + 8), kNewTccFile,
                      kTccFinalFile, CompileFolder(c));
    return GenResult::Ok();
}

}  // namespace

int TccHundredths(const char* text) {
    // The usual few digits are read in place; blanks, signs and long runs as the library reads them.
    int value = 0, digits = 0;
    for (; digits < 9 && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + (text[digits] - '0');
    }
    // No leading digit or nine digits falls back to ParseLong, so blanks, signs and long runs give
    // the same values it would.
    if (digits == 0 || digits == 9) return static_cast<int>(ParseLong(text, nullptr, 10));
    return value;
}

int TccFrequencyCode(int mhz, int hundredths) {
    if (hundredths < 0 || hundredths > 99) return -1;
    const int code = (mhz - 108) * 100 + hundredths;
    return code >= 0 && code <= 8191 ? code : -1;
}

bool CompileTcc(OperationContext& c) {
    CompileSession& s = Session(c);
    TccPart& t = Part(s);
    // Only the first call, before any file is open, resets the report and reads the first line.
    if (!s.filesOpen && !s.gridPhase) {
        s.fssMode = false;
        s.ResetErrorReport();
        OpenCompileTempFiles(c);
        ReadSourceLine(s);
    }
    if (!s.gridPhase) {
        const GenResult compiled = CompileRecordLines(
            c,
            [&](char* line) {
                GenResult r;
                if (StartsWith(line, "FSS ")) {
                    // Each FSS or TCC line starts a new record, so it decides again whether lines
                    // are dropped.
                    t.dropping = false;
                    r = ParseFssLine(c, s, t, line);
                } else if (StartsWith(line, "TCC ")) {
                    t.dropping = false;
                    r = ParseTccLine(c, s, t, line);
                } else if (line[0] == '{') {
                    if (!t.dropping) ParseByteList(s, line);
                } else if (line[0] == 'N' || line[0] == 'S') {
                    if (!t.dropping) r = ParseTccVertex(s, line);
                } else if (StartsWith(line, "F=")) {
                    if (!t.dropping) r = ParseFrequencies(s, line, line + 3);
                } else {
                    r = GenResult::Compile(kErrLineFormat);
                }
                // A dropped record is open too: its lines end at the next record.
                if (t.dropping) s.recordState = 1;
                return r;
            },
            [](const char* next) { return StartsWith(next, "FSS ") || StartsWith(next, "TCC "); });
        ++c.step;
        if (!compiled) {
            CompileErrorText(c);
            return EndCompileOperation(c);
        }
        // Closes the lists after each step, while the TCC record whose lines they hold still has
        // its offsets set.
        EndTccLists(s);
        s.recordState = 0;
        // With no source line left, the next call starts the grid.
        if (!s.haveLine) s.gridPhase = true;
        return false;
    }
    return CompileGridStep(
        c, t.grid, kTccGrid.Cells(),
        [&] {
            return StringFormatC("%d fss and %d tcc records compiled, %d records filtered out", s.fssCompiled,
                                 s.compiled, s.filtered);
        },
        s.compiled == 0 && s.fssCompiled == 0, [&] { return WriteTccFile(c, s); });
}
