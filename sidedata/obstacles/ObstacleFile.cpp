// Kind 38: the obstacle file with its table directory, header record, text tables and the run
// of obstacle (0x103) and line obstacle (0x104) records.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "common/NumberText.h"
#include "sidedata/obstacles/CTrevossaDoc.h"

namespace obstacles {

namespace {

// Each entry holds the table's 32-bit offset at 0, its 16-bit entry size at 4 and its 32-bit entry
// count at 6, as ListObstacleFile reads them.
constexpr size_t kDirEntrySize = 10;
constexpr size_t kMaxDirEntries = 48;
constexpr uint32_t kNoOffset = 0xFFFFFFFF;
constexpr uint16_t kTypeObstacle = 0x103;
constexpr uint16_t kTypeLineObstacle = 0x104;
// The extra byte is present when bit 0 of byte 33 after the type word is set. Every walk over the
// records computes the length this way and must agree, or it loses step.
constexpr size_t kObstacleSize = 37;      // with the type word; 38 with the extra byte
// The point count is the byte at 14 after the type word: 3 points give 39 + 24 = 63 bytes.
constexpr size_t kLineObstacleBase = 39;  // with the type word; + 8 per point

// Tables of the directory.
constexpr int kTableHeader = 1;
// Indexes into directory_; a missing entry, or one whose offset is 0xFFFFFFFF, yields empty texts.
constexpr int kTableType = 6;
constexpr int kTableLine = 7;
constexpr int kTableSecond = 8;
constexpr int kTableThird = 9;

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Pads to width but never shortens, so a longer text pushes the later screen columns right.
std::string Padded(const std::string& text, size_t width) {
    std::string out = text;
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

void AppendHex(std::string& out, unsigned value, int digits) {
    char text[8];
    out.append(text, static_cast<size_t>(numtext::PutHex(text, value, digits, '0') - text));
}

}  // namespace

// Returns empty for a missing table, no offset, an index past the count, a start past the entry
// size or a position past the data. Otherwise it reads what is left of the entry. Example: size
// 38, index 2, at 30 reads offset + 76 + 30 for at most 8 bytes.
std::string CTrevossaDoc::TableText(int table, unsigned index, size_t at, size_t maxLength) const {
    if (table >= static_cast<int>(directory_.size())) return {};
    const DirEntry& e = directory_[static_cast<size_t>(table)];
    if (e.offset == kNoOffset || index >= e.count || at >= e.size) return {};
    // Summed in 64 bits, so a large offset cannot wrap below the data size before the check.
    uint64_t where = static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(index) * e.size + at;
    if (where >= data_.size()) return {};
    return CleanText(data_.Text(static_cast<size_t>(where), std::min<size_t>(maxLength, e.size - at)));
}

// Record indexes are single bytes, so 256 slots cover every value, and an index past a table's
// count finds an empty text. Must run after the directory is read.
void CTrevossaDoc::FillTextCache() {
    for (auto& column : textCache_) column.assign(256, std::string());
    for (unsigned i = 0; i < 256; ++i) {
        textCache_[kTypeText][i] = TableText(kTableType, i, 0, 30);
        textCache_[kTypeTrimmed][i] = TrimRight(textCache_[kTypeText][i]);
        // A type entry holds a 30-character text, followed from byte 30 by an 8-character short
        // form.
        textCache_[kTypeShort][i] = TableText(kTableType, i, 30, 8);
        textCache_[kLineText][i] = TableText(kTableLine, i, 0, 255);
        textCache_[kSecondText][i] = TableText(kTableSecond, i, 0, 255);
        textCache_[kSecondTrimmed][i] = TrimRight(textCache_[kSecondText][i]);
        textCache_[kThirdText][i] = TableText(kTableThird, i, 0, 255);
    }
}

// Reads fixed offsets of the header record. Each date at 8, 12 and 20 prints the byte at +1, the
// byte at +0, then the 16-bit word at +2.
void CTrevossaDoc::DumpFileHeader(const Bytes& h) {
    EmitText(1, "Area:" + CleanText(h.Text(43, 30)) + "\n");
    EmitText(1, "Cycle:" + CleanText(h.Raw(4, 4)) + "\n");
    std::string dates = "Dates:";
    for (size_t at : {8, 12, 20}) {
        dates += StringFormatC("%d/%02d/%4d ", h.U8(at + 1), h.U8(at), h.U16(at + 2));
    }
    EmitText(1, dates + "\n");
    // The screen listing shows only area, cycle and dates; batch format adds the rest.
    if (!batchFormat) return;
    std::string pad = "Pad:";
    for (size_t i = 0; i < 7; ++i) pad += StringFormatC("%02x ", h.U8(24 + i));
    EmitText(1, pad + "\n");
    EmitText(1, "PartNo:" + CleanText(h.Raw(31, 12)) + "\n");
    EmitText(1, "Copyright1:" + CleanText(h.Text(73, 25)) + "\n");
    EmitText(1, "Copyright2:" + CleanText(h.Text(98, 54)) + "\n");
    EmitText(1, "Copyright3:" + CleanText(h.Text(152, 64)) + "\n");
    // Shows the document's current setting, which also converts every height written after it.
    EmitText(1, std::string("Height Units:") + (heightUnits == HeightUnits::Metres ? "meters" : "feet") + "\n");
}

void CTrevossaDoc::DumpTables() {
    static const struct {
        int table;
        const char* name;
    } kTables[] = {{kTableType, "Type"}, {kTableLine, "Line"}, {kTableSecond, "Second"}, {kTableThird, "Third"}};
    for (const auto& t : kTables) {
        if (t.table >= static_cast<int>(directory_.size())) continue;
        const DirEntry& e = directory_[static_cast<size_t>(t.table)];
        if (e.offset == kNoOffset) continue;
        if (e.size == 0 || e.offset >= data_.size()) continue;
        // Only the entries inside the data.
        uint64_t count = std::min<uint64_t>(e.count, (data_.size() - e.offset) / e.size);
        // Only entries wholly inside the data are listed: size 38 with 100 bytes left lists 2. The
        // listing stops once the screen is full.
        for (uint32_t i = 0; i < count && !ScreenFull(); ++i) {
            std::string line = StringFormatC("%s %02x: %s", t.name, i, TableText(t.table, i, 0, e.size).c_str());
            if (t.table == kTableType) line += " (" + TableText(t.table, i, 30, 8) + ")";
            EmitText(1, line + "\n");
        }
    }
}

// Only records offsets. In batch format WriteLineObstacle writes nothing for them, yet still
// returns their length so the walk keeps step.
void CTrevossaDoc::PurgeDuplicateSections(size_t recordsStart) {
    // The first of equal line obstacles stays: equal means the same three words at 14, 18
    // and 22 and the same bytes from 27 to the end.
    purged_.clear();
    std::unordered_set<std::string> seen;
    size_t at = recordsStart;
    while (data_.Has(at, 2)) {
        uint16_t type = data_.U16(at);
        size_t length;
        if (type == kTypeObstacle) {
            // Obstacles are stepped over by the listing's own length rule and never enter a key.
            length = kObstacleSize + ((data_.U8(at + 2 + 33) & 1) ? 1 : 0);
        } else if (type == kTypeLineObstacle) {
            length = kLineObstacleBase + 8 * static_cast<size_t>(data_.U8(at + 2 + 14));
            if (data_.Has(at, length)) {
                // The 12 bytes from 14 include the point count; the bytes from 27 to the end hold
                // every point.
                std::string key = data_.Raw(at + 2 + 14, 12);
                key += data_.Raw(at + 2 + 27, length - 2 - 27);
                // The first copy is kept in seen, so only later records with the same key are
                // marked.
                if (!seen.insert(std::move(key)).second) purged_.insert(at);
            }
        } else {
            // An unknown type word ends the walk, just as it ends the listing.
            break;
        }
        if (!data_.Has(at, length)) break;
        at += length;
    }
}

namespace {

// A line built in a character buffer: the record writers run once per record.
class LineBuffer {
public:
    void Put(char c) { *p_++ = c; }
    void Put(std::string_view text) {
        // Leaves kReserve bytes free for the numbers, positions and separators written after a
        // text; the other writers rely on that room.
        size_t n = std::min(text.size(), static_cast<size_t>(end_ - p_) - kReserve);
        const char* from = text.data();
        // Short texts in two overlapping moves of fixed size.
        if (n >= 8 && n <= 16) {
            // The two 8-byte copies overlap and together cover all n bytes: for n = 11 they copy
            // bytes 0–7 and 3–10.
            std::memcpy(p_, from, 8);
            std::memcpy(p_ + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(p_, from, 4);
            std::memcpy(p_ + n - 4, from + n - 4, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i) p_[i] = from[i];
        } else {
            std::memcpy(p_, from, n);
        }
        p_ += n;
    }
    // The text at `at` as CleanText(bytes.Text(at, maxLength)) gives it.
    void PutCleanText(const Bytes& bytes, size_t at, size_t maxLength) {
        // A start past the end gives no text; a NUL ends the text and control bytes become spaces.
        const size_t n = at < bytes.size() ? std::min(maxLength, bytes.size() - at) : 0;
        const uint8_t* from = bytes.Data() + at;
        for (size_t i = 0; i < n && from[i] != 0; ++i) *p_++ = from[i] < 0x20 ? ' ' : static_cast<char>(from[i]);
    }
    void Hex(unsigned value, int digits) { p_ = numtext::PutHex(p_, value, digits, '0'); }
    void Number(int value) {
        p_ = numtext::PutSigned(p_, value);
    }
    void Position(int32_t value, bool isLongitude, PositionEnd end, bool raw) {
        p_ = raw ? PutRawPosition(p_, value) : PutPosition(p_, value, isLongitude, end);
    }
    // Points into this buffer, so the line must be emitted before the LineBuffer goes away.
    std::string_view Text() const { return {buffer_, static_cast<size_t>(p_ - buffer_)}; }

private:
    // Room kept for the fixed parts of a line after its texts.
    static constexpr size_t kReserve = 160;
    char buffer_[1024];
    char* p_ = buffer_;
    char* end_ = buffer_ + sizeof buffer_;
};

}  // namespace

size_t CTrevossaDoc::WriteObstacleLine(const Bytes& r) {
    // r starts after the type word.
    uint8_t flags = r.U8(33);
    // Debug bit 16 writes raw angle values and hex table indexes instead of texts.
    bool raw = (DebugLevel() & 16) != 0;
    LineBuffer line;
    line.Put("OB|");
    line.PutCleanText(r, 0, 14);
    line.Put('|');
    line.Position(r.I32(14), false, PositionEnd::Bar, raw);
    line.Position(r.I32(18), true, PositionEnd::Bar, raw);
    line.Hex(r.U16(22), 4);
    line.Put('|');
    line.Hex(r.U16(28), 4);
    line.Put('|');
    line.Hex(r.U16(33), 4);
    line.Put('|');
    // Top height is ground plus AGL. In metres, ground 120 and AGL 80 give 200 ft → 61 and 80 ft →
    // 24, written "61|24|".
    int ground = r.I16(24), agl = r.I16(26);
    line.Number(Height(ground + agl));
    line.Put('|');
    line.Number(Height(agl));
    line.Put('|');
    if (raw) {
        line.Put("  ");
        for (size_t i = 30; i <= 32; ++i) {
            line.Hex(r.U8(i), 2);
            line.Put('|');
        }
    } else {
        line.Put(Cached(kTypeTrimmed, r.U8(30)));
        line.Put('(');
        line.Put(Cached(kTypeShort, r.U8(30)));
        line.Put(")|");
        line.Put(Cached(kSecondTrimmed, r.U8(31)));
        line.Put('|');
        line.Put(Cached(kThirdText, r.U8(32)));
        line.Put('|');
    }
    // Byte 35 exists only with flag bit 0, matching the 38-byte length returned.
    if (flags & 1) {
        line.Hex(r.U8(35), 2);
        line.Put('|');
    }
    line.Put('\n');
    EmitWholeLine(line.Text());
    return kObstacleSize + ((flags & 1) ? 1 : 0);
}

size_t CTrevossaDoc::WriteLineObstacle(const Bytes& r, size_t recordOffset) {
    unsigned points = r.U8(14);
    size_t length = kLineObstacleBase + 8 * static_cast<size_t>(points);
    // A purged duplicate writes no PL or PP lines.
    if (purge && purged_.count(recordOffset)) return length;
    std::string name = CleanText(r.Text(0, 14));
    const std::string& text = Cached(kLineText, r.U8(39));
    std::string line = "PL|" + name + "|" + std::to_string(points) + "|";
    AppendHex(line, r.U16(23), 4);
    line += '|';
    AppendHex(line, r.U16(25), 4);
    line += '|';
    AppendHex(line, r.U8(40), 2);
    line += "|" + text + "|\n";
    EmitText(1, line);
    // The first point is absolute: latitude at 27, longitude at 31, ground at 35, AGL at 37.
    int32_t lat = r.I32(27), lon = r.I32(31);
    int ground = r.U16(35), agl = r.U16(37);
    for (unsigned k = 0; k < points; ++k) {
        if (k > 0) {
            // Point k starts at 37 + 8k with two 16-bit deltas in steps of 64 angle units,
            // followed by absolute ground and AGL. For k = 1 the latitude delta sits at 45, and a
            // value of 100 moves the position 6400 units.
            size_t p = 37 + 8 * static_cast<size_t>(k);
            // Unsigned addition, so a sum past the int32 range wraps instead of overflowing.
            lat = static_cast<int32_t>(static_cast<uint32_t>(lat) + static_cast<uint32_t>(r.I16(p) * 64));
            lon = static_cast<int32_t>(static_cast<uint32_t>(lon) + static_cast<uint32_t>(r.I16(p + 2) * 64));
            ground = r.U16(p + 4);
            agl = r.U16(p + 6);
        }
        bool raw = (DebugLevel() & 16) != 0;
        LineBuffer pp;
        pp.Put("PP|");
        pp.Position(lat, false, PositionEnd::Bar, raw);
        pp.Position(lon, true, PositionEnd::Bar, raw);
        pp.Number(Height(ground + agl));
        pp.Put('|');
        pp.Number(Height(agl));
        pp.Put("|\n");
        EmitWholeLine(pp.Text());
    }
    return length;
}

void CTrevossaDoc::ListObstacleFile() {
    // The directory: entry 0's count is the number of entries, at most 48.
    directory_.clear();
    // Entry 0's count field at byte 6 gives the number of entries. Reading also stops at the first
    // entry not wholly inside the data.
    size_t entries = std::min<size_t>(data_.U32(6), kMaxDirEntries);
    for (size_t i = 0; i < entries && data_.Has(i * kDirEntrySize, kDirEntrySize); ++i) {
        size_t at = i * kDirEntrySize;
        directory_.push_back({data_.U32(at), data_.U16(at + 4), data_.U32(at + 6)});
    }
    // The records start where the last table ends.
    uint64_t recordsStart = 0;
    for (const DirEntry& e : directory_) {
        // The last entry with an offset, in directory order, decides the start, not the largest
        // end.
        if (e.offset != kNoOffset) recordsStart = static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.size) * e.count;
    }
    // The header record follows the header table's entries at offset + size × count and runs to
    // the end of the data.
    if (directory_.size() > kTableHeader && directory_[kTableHeader].offset != kNoOffset) {
        const DirEntry& e = directory_[kTableHeader];
        uint64_t header = static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.size) * e.count;
        if (header < data_.size()) DumpFileHeader(data_.Sub(static_cast<size_t>(header), data_.size()));
    }
    // Must precede every record line, since the writers and the screen lines read the cache.
    FillTextCache();
    if ((DebugLevel() & 1) && !batchFormat) DumpTables();
    // A directory reaching past the data lists only the damaged message at 0.
    if (recordsStart > data_.size()) {
        EmitDamaged(0);
        return;
    }
    size_t at = static_cast<size_t>(recordsStart);
    // Duplicates are found over the whole run before the first line is written.
    if (purge) PurgeDuplicateSections(at);
    while (data_.Has(at, 2)) {
        uint16_t type = data_.U16(at);
        // An unknown type ends the listing silently; only a truncated record reports damage.
        if (type != kTypeObstacle && type != kTypeLineObstacle) break;
        size_t length = type == kTypeObstacle ? kObstacleSize + ((data_.U8(at + 2 + 33) & 1) ? 1 : 0)
                                              : kLineObstacleBase + 8 * static_cast<size_t>(data_.U8(at + 2 + 14));
        if (!data_.Has(at, length)) {
            EmitDamaged(at);
            return;
        }
        // A line obstacle without points has its last two fields beyond its length.
        Bytes r = data_.Sub(at + 2, length - 2 + (type == kTypeLineObstacle ? 4 : 0));
        if (type == kTypeObstacle) {
            if (batchFormat) {
                WriteObstacleLine(r);
            } else {
                int ground = r.I16(24), agl = r.I16(26);
                // Screen columns: name in 13, blank-ended positions, heights in four places, type
                // text in 24 and second text in 30.
                std::string line = Padded(CleanText(r.Text(0, 14)), 13) + "  ";
                line += FormatPosition(r.I32(14), false, PositionEnd::Blank);
                line += FormatPosition(r.I32(18), true, PositionEnd::Blank);
                line += StringFormatC(" %4d %4d ", Height(ground + agl), Height(agl));
                line += Padded(Cached(kTypeText, r.U8(30)), 24);
                line += Padded(Cached(kSecondText, r.U8(31)), 30);
                line += Cached(kThirdText, r.U8(32)) + "\n";
                EmitText(1, line);
            }
        } else if (batchFormat) {
            WriteLineObstacle(r, at);
        } else {
            std::string line = Padded(CleanText(r.Text(0, 14)), 13) + "  ";
            // The 16-bit words at 15 and 17 become the top halves of 32-bit angles, with the low
            // halves left zero.
            line += FormatPosition(static_cast<int32_t>(static_cast<uint32_t>(r.U16(15)) << 16), false, PositionEnd::Blank);
            line += FormatPosition(static_cast<int32_t>(static_cast<uint32_t>(r.U16(17)) << 16), true, PositionEnd::Blank);
            line += Cached(kLineText, r.U8(39)) + StringFormatC(" with %d sections\n", r.U8(14));
            EmitText(1, line);
        }
        at += length;
        // Checked after each record. ScreenFull is false while output goes to a file, so a file
        // gets every record.
        if (ScreenFull()) {
            EmitText(1, kScreenLimitLine);
            return;
        }
    }
}

}  // namespace obstacles
