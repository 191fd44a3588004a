/*
 * Writes an image's FSS/TCC section back out as TCC.DAT and its SUA section as SUA.DAT.
 * PlanTccFile and PlanSuaFile each build one header line and an ordered list of parts. The parts
 * are either raw runs or tables of fixed-size records. The caller then calls Create once, Next
 * until it returns false, and Finish. Next appends bytes to a buffer that starts with the header
 * text, and turns each whole record of a record part back in that buffer. Finish writes the whole
 * buffer at once. The SUA header's offsets are sums of part lengths, so the order of the parts is
 * the order of the tables in the file.
 */
#include "gen/createisam/CreateIsamAirspace.h"

#include <cerrno>
#include <fcntl.h>

#include <algorithm>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "gen/createisam/CreateIsamRecords.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/image/Image.h"
#include "gen/image/AirspaceFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace {

constexpr uint32_t kPieceBytes = kAirspaceCopyPiece;
constexpr uint32_t kSuaGridNumberSize = 2;
constexpr uint32_t kSuaGridCellSize = 20;

// The "_02|" tag goes on the header line only when name offsets take 20 bits; any other width
// gives an untagged line.
bool Tagged(const ImageParams& params) { return params.nameOffsetBits == 20; }

}  // namespace

// Eight values in lowercase hex, each followed by '|' except the last, which is followed by '<';
// values 1 to 8 give "TCC_02|1|2|3|4|5|6|7|8<" when tagged.
std::string FormatTccDatHeader(const TccSectionHeader& h, bool tagged) {
    std::string line = tagged ? "TCC_02|" : "";
    for (int i = 0; i < 8; ++i) {
        line += StringFormatC("%lx", static_cast<unsigned long>(h.v[i]));
        line += i < 7 ? '|' : '<';
    }
    return line;
}

std::string FormatSuaDatHeader(const SuaSectionHeader& h, bool tagged) {
    const uint32_t* v = h.v;
    // The values at indexes 0, 2, 4 and 6 go to %x as uint32_t, and the rest are widened to
    // unsigned long for %lx, so each specifier matches its argument.
    return StringFormatC("%s%x|%lx|%x|%lx|%x|%lx|%x|%lx|%lx|%lx|%lx<", tagged ? "SUA_02|" : "", v[0],
                         static_cast<unsigned long>(v[1]), v[2], static_cast<unsigned long>(v[3]), v[4],
                         static_cast<unsigned long>(v[5]), v[6], static_cast<unsigned long>(v[7]),
                         static_cast<unsigned long>(v[8]), static_cast<unsigned long>(v[9]),
                         static_cast<unsigned long>(v[10]));
}

void UnrelocateAirspaceRecord(const ImageParams& params, const AirspaceRecordLayout& layout, uint8_t* record,
                              const IsamNameResolver& names, uint32_t offsetBase, int32_t numbers[2]) {
    // The offset bits held above the 16 low ones: four for 20-bit name offsets.
    const uint32_t highBits = params.nameOffsetBits - 16;
    numbers[0] = numbers[1] = -1;
    for (uint32_t i = 0; i < layout.nameCount; ++i) {
        const AirspaceNameSlot& slot = layout.names[i];
        // The offset is rebuilt from the two bytes at lowByte plus highBits more bits at highBit.
        const uint32_t offset = GetU16(record + slot.lowByte) | GetBits(slot.highBit, highBits, record) << 16;
        NamePosition pointer;
        // A present offset becomes a bit position, offset * 8 + 7 - start value: offset 10 gives
        // bit 87 with start 0 and bit 80 with start 7. An absent offset leaves the pointer
        // default-constructed for the resolver.
        if (offset != params.NameOffsetAbsent()) {
            pointer = NamePosition::At(offset * 8 + 7 - GetBits(slot.startBit, 3, record));
        }
        const int32_t number = names.Number(pointer);
        const auto stored = static_cast<uint32_t>(number);
        // The number is stored in the same split as the offset, its low 16 bits in the bytes and
        // the rest in the high bits, and the start value is then zeroed.
        PutU16(record + slot.lowByte, stored);
        PutBits(slot.highBit, highBits, record, stored >> 16);
        PutBits(slot.startBit, 3, record, 0);
        numbers[i] = number;
    }
    // A negative offsetByte marks a layout with no offset field.
    if (layout.offsetByte >= 0) {
        uint8_t* field = record + layout.offsetByte;
        const uint32_t mask = (1u << layout.offsetBits) - 1;
        const uint32_t word = GetU24(field);
        // Only the low offsetBits of the 24-bit word are rebased, and the bits above them are
        // kept. With offsetBits 16, word 0x123456 and base 0x400, the result is 0x123056; a field
        // below the base wraps within the mask.
        PutU24(field, (word & ~mask) | (((word & mask) - offsetBase) & mask));
    }
}

// out_ starts with the header text, so Finish writes the header and the copied bytes as one run.
IsamAirspaceFile::IsamAirspaceFile(std::string path, std::string header, std::vector<Part> parts)
    : path_(std::move(path)), parts_(std::move(parts)), out_(header.begin(), header.end()) {}

IsamAirspaceFile::~IsamAirspaceFile() = default;

// The file is opened, truncated and closed at once; nothing is written to it until Finish.
bool IsamAirspaceFile::Create() {
    const int fd = platform::OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC, platform::Share::DenyReadWrite);
    if (fd < 0) return false;
    return platform::CloseFile(fd) == 0;
}

bool IsamAirspaceFile::Next(const IsamImageSource& source, const IsamNameResolver& names, uint32_t debugLevel,
                            std::vector<std::string>* lines) {
    // Finished parts are skipped, zero-length ones included. record_ restarts with each part, so
    // debug lines number records within their own table.
    while (part_ < parts_.size() && at_ >= parts_[part_].length) {
        ++part_;
        at_ = 0;
        record_ = 0;
    }
    if (part_ >= parts_.size()) return false;
    const Part& p = parts_[part_];
    // A piece is one unit or what is left of the part. In a record part whose length is not a
    // whole number of records, the short tail is copied raw, because the check below requires n ==
    // unit.
    const uint32_t n = std::min(p.unit, p.length - at_);
    const uint8_t* bytes = source.At(p.start + at_, n);
    // The record is turned back in out_ after copying, so `bytes` in the source still holds the
    // original pointers for the debug line.
    const size_t base = out_.size();
    out_.insert(out_.end(), bytes, bytes + n);
    if (p.records && n == p.unit) {
        int32_t numbers[2];
        UnrelocateAirspaceRecord(source.Params(), *p.records, out_.data() + base, names, p.offsetBase, numbers);
        // Debug lines are written only for two-name records whose names both resolved to
        // kCorruptNameNumber, and each is followed by an empty line.
        if (debugLevel != 0 && p.records->nameCount == 2 && numbers[0] == kCorruptNameNumber &&
            numbers[1] == kCorruptNameNumber) {
            // The pointers as the image holds them: offset and start value.
            const uint8_t* r = bytes;
            const uint32_t hb = source.Params().nameOffsetBits - 16;
            const AirspaceNameSlot* s = p.records->names;
            lines->push_back(StringFormatC("recno=%x, reclen=%d, con=%x(%x), asp=%x(%x)", record_, p.unit,
                                           GetU16(r + s[0].lowByte) | GetBits(s[0].highBit, hb, r) << 16,
                                           GetBits(s[0].startBit, 3, r),
                                           GetU16(r + s[1].lowByte) | GetBits(s[1].highBit, hb, r) << 16,
                                           GetBits(s[1].startBit, 3, r)));
            lines->push_back("");
        }
    }
    at_ += n;
    ++record_;
    return true;
}

bool IsamAirspaceFile::Finish() {
    platform::AtomicFile file;
    if (file.Open(path_, platform::AtomicFile::Start::Empty, platform::Share::DenyReadWrite) &&
        file.Write(out_.data(), out_.size()) && file.Commit()) {
        return true;
    }
    // The error number is taken from the file if it has one, otherwise from errno, otherwise EIO.
    // It is saved before Abandon and restored afterwards, so the caller sees the failure that
    // stopped the write.
    const int err = file.ErrorNumber() != 0 ? file.ErrorNumber() : (errno != 0 ? errno : EIO);
    file.Abandon();
    errno = err;
    return false;
}

std::unique_ptr<IsamAirspaceFile> PlanTccFile(const IsamImageSource& source, const std::string& path) {
    const IsamTccSection& t = source.Tcc();
    const AirspaceLayouts& layouts = AirspaceLayoutsOf(source.Params());
    TccSectionHeader header;
    std::copy(t.v, t.v + 8, header.v);
    // Tables x, a, z, y, m, b, r, g: [start of each, start of the next).
    const uint32_t starts[9] = {0, t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], t.v[6], t.v[7], t.v[0]};
    std::vector<IsamAirspaceFile::Part> parts;
    // Table i runs from starts[i] to starts[i + 1]: x starts at 0 and g ends at v[0], so v[0] acts
    // as the section's length. With v[1] = 0x40, table x is bytes 0 to 0x3F.
    for (int i = 0; i < 8; ++i) {
        IsamAirspaceFile::Part part{t.position + starts[i], starts[i + 1] - starts[i], kPieceBytes, nullptr, 0};
        // Table a is read as FSS records. Table b is read as TCC records, with offsets made
        // relative to the start of table m (v[4]). The other six are copied raw in pieces.
        if (i == 1) {
            part.records = layouts.fss;
        } else if (i == 5) {
            part.records = layouts.tcc;
            part.offsetBase = t.position + t.v[4];
        }
        if (part.records) part.unit = part.records->size;
        parts.push_back(part);
    }
    return std::make_unique<IsamAirspaceFile>(path, FormatTccDatHeader(header, Tagged(source.Params())), std::move(parts));
}

std::unique_ptr<IsamAirspaceFile> PlanSuaFile(const IsamImageSource& source, const std::string& path) {
    using S = IsamSuaSection;
    const S& sua = source.Sua();
    const AirspaceLayouts& layouts = AirspaceLayoutsOf(source.Params());
    // The vertex table fills the section from its start up to table A, and table A and table B
    // offsets are rebased to that start.
    const uint32_t vertexLength = sua.offset[S::kTableA] - sua.start;
    std::vector<IsamAirspaceFile::Part> parts = {
        {sua.start, vertexLength, kPieceBytes, nullptr, 0},
        {sua.offset[S::kTableA], sua.count[S::kTableA] * layouts.suaA->size, layouts.suaA->size, layouts.suaA,
         sua.start},
        {sua.offset[S::kTableB], sua.count[S::kTableB] * layouts.suaB->size, layouts.suaB->size, layouts.suaB,
         sua.start},
        {sua.offset[S::kNumbers], sua.count[S::kNumbers] * kSuaGridNumberSize, kSuaGridNumberSize, nullptr, 0},
        {sua.offset[S::kCells], sua.count[S::kCells] * kSuaGridCellSize, kSuaGridCellSize, nullptr, 0},
    };
    // The file's tables follow one another in that order.
    using H = SuaSectionHeader;
    SuaSectionHeader header;
    uint32_t at = 0;
    uint32_t starts[5];
    // Starts are offsets within the file's tables, not counting the header line. A 100-byte vertex
    // table and three 20-byte A records give starts 0, 100 and 160.
    for (int i = 0; i < 5; ++i) {
        starts[i] = at;
        at += parts[static_cast<size_t>(i)].length;
    }
    header.v[H::C0] = sua.count[S::kCells];
    header.v[H::O0] = starts[4];
    header.v[H::C1] = sua.count[S::kNumbers];
    header.v[H::O1] = starts[3];
    header.v[H::C2] = sua.count[S::kTableA];
    header.v[H::O2] = starts[1];
    header.v[H::C3] = sua.count[S::kTableB];
    header.v[H::O3] = starts[2];
    // S and E bound the vertex table, and L is the total length of all five tables.
    header.v[H::S] = 0;
    header.v[H::E] = vertexLength;
    header.v[H::L] = at;
    return std::make_unique<IsamAirspaceFile>(path, FormatSuaDatHeader(header, Tagged(source.Params())), std::move(parts));
}
