#include "gen696/CreateIsam696.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <type_traits>

#include "common/CLocale.h"
#include "common/NumberText.h"
#include "common/TextNumbers.h"
#include "dblib/DbDir.h"
#include "gen/api/App.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "platform/MessageBox.h"
#include "gen696/AirportBlock696.h"
#include "gen696/AirportInfo696.h"
#include "gen696/AirwayPoints696.h"
#include "gen696/ApproachRecords696.h"
#include "gen696/PointRecords696.h"
#include "gen696/Remarks696.h"
#include "gen696/PointSections696.h"
#include "gen696/PointTraits696.h"
#include "gen696/SectionFile696.h"
#include "gen696/SourceImage696.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

const char* const kCreateIsamTexts696[15] = {
    "Erasing existing database files",
    "Writing header data file",
    "Writing static data file",
    "Writing countries table",
    "Writing names table",
    "Writing second names file",
    "Writing apts,rwys,freqs,restr,appr,lwpt tables",
    "Writing ints table",
    "Writing ndbs table",
    "Writing vors table",
    "Writing airways tables",
    "Writing fss/tcc file",
    "Writing sua file",
    "Writing odds/text file",
    "Writing trailer file",
};

namespace {

const char* const kEraseList696[] = {
    "appr",      "apts",      "country",  "freq3",         "ints",          "lwpt",         "names",
    "ndbs",      "restr",     "rwy3",     "vors",          "awys",          "awps",         "SUA+.DAT",
    "TCC+.DAT",  "HDR+.DAT",  "NAM2+.DAT", "ODDS+.DAT",    "STA+.DAT",      "TRL+.DAT",     "apid.bin",
    "appr.bin",  "stats.txt", "hdr.bin",  "aptswappr.txt", "rwyextras.txt", "APID.DAT",     "UNK.DAT",
    "AWYgrid+.DAT", "SUA.DAT", "NewSUA.DAT", "NewSUA+.DAT", "TCC.DAT",       "NewTCC.DAT",
};
constexpr int kFilesWritten[] = {kFileApts, kFileCountry, kFileFreq3, kFileInts, kFileNames, kFileNdbs,
                                 kFileRwy3, kFileVors, kFileRestr, kFileAppr, kFileLwpt, kFileAwys, kFileAwps};

// The names table as read on a worker thread while the database files are erased: each name's
// start bit, the number of its NAME record and whether the name is the first of its text (its
// record is added then), and the texts under their numbers.
struct NamesRead696 {
    struct Name {
        uint32_t bit;
        uint32_t number;
        bool added;
    };
    std::vector<Name> names;
    TextNumbers numbers;           // the text of NAME record i is numbers.Text(i)
    bool blankFirstName = false;   // the name at the table's first bit is blank
};

// A point type's X1 table, each record's X1 bucket and its RECS bytes.
struct PointTable696 {
    std::vector<uint8_t> x1;
    std::vector<uint8_t> buckets;
    std::vector<uint8_t> recs;
    uint32_t count = 0;
};

// The records of a point type as read on a worker thread while the airports are added, with the
// name pointers that name nothing (the record, the name's bit): said as the record is added.
template <class Rec>
struct PointsRead696 {
    std::vector<Rec> records;
    std::vector<std::pair<uint32_t, uint32_t>> missing;
    size_t said = 0;
    bool readable = true;
};

struct NavaidsRead696 {
    PointsRead696<IntRecord> ints;
    PointsRead696<NdbRecord> ndbs;
    PointsRead696<VorRecord> vors;
};

struct Isam696 {
    std::shared_ptr<CreateIsamState> framework = MakeCreateIsamState();
    // The image as loaded and checked, its bytes in memory: the one the listing hook loaded
    // when it is of the open file, else loaded by the first step.
    std::shared_ptr<const SourceImage696> source;
    LoadedImage696 loaded;
    DatFileWriter696 writer;
    SectionLinks696 links;
    std::set<std::string> countryIds;   // ids written (an id is stored under its first position)
    // The names table and the name map: each name's start bit and its NAME record's number.
    std::vector<uint8_t> names;
    std::vector<std::pair<uint32_t, uint32_t>> nameMap;
    // The NAME records written, by their text: the names file is new, so no other holds one.
    TextNumbers nameNumbers;
    bool blankFirstName = false;   // the name at the table's first bit is blank
    int32_t nextName = 0;
    NamesRead696 namesRead;        // taken by the names step
    OperationContext* context = nullptr;
    PointTable696 airports;   // the APT records: loaded by the first step, added by the airport step
    NavaidsRead696 navaids;   // taken by the INT step
    // Records of a section being read (the airways).
    std::vector<uint8_t> recs;
    uint32_t recCount = 0;
    std::vector<uint8_t> info;   // section 10
    // The airport step's records, held and added file by file (AddHeldAirportRecords).
    std::vector<AptRecord> heldApts;
    std::vector<RestrRecord> heldRestrictions;
    std::vector<FreqRecord> heldFrequencies;
    std::vector<RwyRecord> heldRunways;
    InfoLayout696 layout;
    std::string extrasText;      // rwyextras.txt
    std::vector<std::string> approachIds;   // section 11's texts
    // Last, so that their work ends before what it reads (names, the name map) goes.
    AheadOfStep<NamesRead696> namesAhead;
    AheadOfStep<NavaidsRead696> navaidsAhead;
};

// Copies `bytes` bytes of the loaded image at `at`; false when they run past its end.
bool ReadImageBytes(const Isam696& s, void* out, size_t bytes, int64_t at) {
    const uint64_t size = s.source->FileSize();
    if (at < 0 || static_cast<uint64_t>(at) > size || bytes > size - static_cast<uint64_t>(at)) return false;
    if (bytes > 0) std::memcpy(out, s.source->Bytes() + at, bytes);
    return true;
}

constexpr uint32_t kNameBitsMax = 384;
constexpr size_t kNameTextMax = 31;

// One name of the table from bit `bit`; false when no name can be decoded there (`text` is then
// unspecified).
bool NameAt(const std::vector<uint8_t>& names, uint32_t bit, std::string* text, uint32_t* next) {
    const uint64_t tableBits = static_cast<uint64_t>(names.size()) * 8;
    if (bit >= tableBits) return false;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(tableBits, static_cast<uint64_t>(bit) + kNameBitsMax));
    if (!DecodeNameText(names.data(), bit, end, text, next)) return false;
    // "//" is kept as one '/'.
    std::string& t = *text;
    size_t kept = 0;
    for (const char ch : t) {
        if (ch == '/' && kept > 0 && t[kept - 1] == '/') continue;
        t[kept++] = ch;
    }
    t.resize(std::min(kept, kNameTextMax));
    return true;
}

// The NAME record of a text, added under the next number when there is none.
uint32_t NameNumberOfText(Isam696& s, const std::string& text) {
    NameRecord rec{};
    SetRecText(rec.nname, text.c_str(), sizeof rec.nname);
    const auto [number, added] =
        s.nameNumbers.Emplace(std::string_view(rec.nname, strnlen(rec.nname, sizeof rec.nname)), s.nextName);
    if (!added) return number;
    dbif_open(kFileNames);
    dbif_index<NameRecord>("nname");
    rec.nsno = s.nextName++;
    if (!dbif_add(rec)) ProgramError(StringFormatC("Program error: DB add NAME %d failed", static_cast<int>(rec.nsno)));
    return static_cast<uint32_t>(rec.nsno);
}

// Every name of the table as the names step adds them: at most the directory's count, up to the
// first that cannot be decoded.
void ReadNames(const std::vector<uint8_t>& table, uint32_t wanted, NamesRead696& out) {
    const size_t expected = std::min<size_t>(wanted, table.size());
    out.names.reserve(expected);
    out.numbers.Reserve(expected);
    std::string text;
    uint32_t bit = 0;
    uint32_t next = 0;
    while (out.names.size() < wanted && NameAt(table, bit, &text, &next)) {
        if (bit == 0) out.blankFirstName = text.find_first_not_of(' ') == std::string::npos;
        char nname[sizeof NameRecord::nname];
        SetRecText(nname, text.c_str(), sizeof nname);
        const auto [number, added] = out.numbers.Emplace(std::string_view(nname, strnlen(nname, sizeof nname)),
                                                         static_cast<uint32_t>(out.numbers.Size()));
        out.names.push_back({bit, number, added});
        bit = next;
    }
}

// Waits for the reading begun on worker threads and drops it.
void DropWorkAhead(Isam696& s) {
    s.namesAhead.Drop();
    s.navaidsAhead.Drop();
}

// Loads the names table and begins reading its names on a worker thread; false when its bytes
// cannot be read.
bool StartReadingNames(Isam696& s) {
    constexpr int kSection = 3;
    DropWorkAhead(s);   // of a run stopped before the steps that take it
    const std::vector<ImageDirectoryEntry>& d = s.source->Directory();
    const uint32_t start = d.size() > kSection ? d[kSection].start : 0;
    const uint32_t bytes = start ? SectionEnd696(d, kSection) - start : 0;
    s.names.assign(bytes, 0);
    if (bytes > 0 && !ReadImageBytes(s, s.names.data(), bytes, start)) return false;
    const uint32_t wanted = start ? d[kSection].count : 0;
    s.namesAhead.Start([&names = s.names, wanted](NamesRead696& out) { ReadNames(names, wanted, out); });
    return true;
}

// The NAME record number of the name at bit `pos` of the table, kNoNameNumber696 for none;
// `missing` set when the bit is not the start of a name.
uint32_t MappedNameNumber(const Isam696& s, uint32_t pos, bool* missing) {
    *missing = false;
    if (s.nameMap.empty()) return kNoNameNumber696;
    // Create Image stores "no name" as the table's first bit, where it keeps the blank name: such
    // a pointer comes back as "no name" (not the blank name's number), so that the record and
    // every image built from it again keep the field without a name, the same bytes included.
    if (pos == 0 && s.blankFirstName) return kNoNameNumber696;
    const auto at = std::lower_bound(s.nameMap.begin(), s.nameMap.end(), std::make_pair(pos, 0u));
    if (at != s.nameMap.end() && at->first == pos) return at->second;
    *missing = true;
    return kNoNameNumber696;
}

void SayNameMissing(Isam696& s, uint32_t pos) {
    if (s.context) {
        s.context->AddLine(StringFormatC("******Database error: name number %x(%x) not present", pos / 8, pos % 8));
    }
}

// The name number of a name pointer of a carried-over record.
uint32_t NumberOfPointer(Isam696& s, int section, uint32_t offset, int bit) {
    const uint32_t pos = offset * 8 + static_cast<uint32_t>(7 - bit);
    if (s.nameMap.empty() || (pos == 0 && s.blankFirstName)) return kNoNameNumber696;
    if (section == 29) {
        // Found by its text, the first bit would become a new name: it stays "no name" whatever
        // the name there, so that the image built again holds the same bytes.
        if (pos == 0) return kNoNameNumber696;
        // FSS names are found by their text; a pointer that names nothing stays "no name".
        std::string text;
        uint32_t next = 0;
        const auto at = std::lower_bound(s.nameMap.begin(), s.nameMap.end(), std::make_pair(pos, 0u));
        if (at == s.nameMap.end() || at->first != pos || !NameAt(s.names, pos, &text, &next)) return kNoNameNumber696;
        return NameNumberOfText(s, " " + text);
    }
    bool missing = false;
    const uint32_t number = MappedNameNumber(s, pos, &missing);
    if (missing) SayNameMissing(s, pos);
    return number;
}

using Step = StepStatus (*)(OperationContext&, Isam696&);

template <class Rec>
bool LoadPoints(const Isam696& s, PointTable696* table);
void StartReadingNavaids(Isam696& s);
bool ReadInfoSection(Isam696& s);
bool ReadSection(const Isam696& s, int section, uint32_t size, std::vector<uint8_t>* out, uint32_t* count);

// The texts of the approach ID table (section 11), trailing blanks cut.
bool ReadApproachIds(Isam696& s) {
    std::vector<uint8_t> table;
    uint32_t count = 0;
    if (!ReadSection(s, 11, 4, &table, &count)) return false;
    s.approachIds.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string id = UnpackApproachId(&table[4 * i]);
        id.erase(id.find_last_not_of(' ') + 1);
        s.approachIds.push_back(std::move(id));
    }
    return true;
}

// The folder being filled.
std::string DbFolder(const OperationContext&) { return GetDbDir(); }

StepStatus Abort(OperationContext& c, Isam696& s, const std::string& message) {
    s.writer.Abandon();
    s.source.reset();
    return AbortCreateIsam(c, *s.framework, message);
}

// A section runs past the end of the image: it is read whole before anything else, so that
// is all a read can meet.
StepStatus ReadFailed(OperationContext& c, Isam696& s) {
    NoteOperationFailed(c);
    return Abort(c, s, StringFormatC("Cannot read %s: the file ended early", c.imageName.c_str()));
}

StepStatus StepErase(OperationContext& c, Isam696& s) {
    // The image is read and checked whole before anything is erased: once, by whoever loads it
    // first.
    OpenedImage696 opened = s.loaded ? s.loaded(c) : OpenedImage696{};
    if (!opened.readFailure.empty()) {
        NoteOperationFailed(c);
        return Abort(c, s, opened.readFailure);
    }
    s.source = std::move(opened.source);
    if (!s.source) {
        auto source = std::make_shared<SourceImage696>();
        if (GenResult loaded = source->Load(c.imageFd, c.imageName); !loaded) {
            if (source->ReadError() != 0) NoteOperationFailed(c);
            return Abort(c, s, loaded.text);
        }
        s.source = std::move(source);
    }
    // Every airport's information block is read before anything is erased.
    if (!LoadPoints<AptRecord>(s, &s.airports) || !ReadInfoSection(s) || !ReadApproachIds(s)) {
        return ReadFailed(c, s);
    }
    const InfoLayout696 layout = InfoLayoutOf696(*s.source);
    for (uint32_t n = 0; n < s.airports.count; ++n) {
        AirportInfo696 info;
        const uint8_t* rec = &s.airports.recs[static_cast<size_t>(n) * 29];
        GenResult decoded = DecodeAirportInfo696(rec, s.info.data(), s.info.size(), layout, &info);
        if (decoded) decoded = DecodeAirportApproaches696(s.info.data(), s.info.size(), layout, &info);
        if (!decoded) return Abort(c, s, StringFormatC("*** APT record %u: %s ***", n, decoded.text.c_str()));
        for (size_t k = 0; k < info.approaches.size(); ++k) {
            if (info.approaches[k].idIndex >= s.approachIds.size()) {
                return Abort(c, s, StringFormatC("*** APT record %u: approach %zu names approach ID %u of %zu ***", n, k,
                                                 info.approaches[k].idIndex, s.approachIds.size()));
            }
        }
    }
    // And every airway's chain of points.
    uint32_t airways = 0;
    uint32_t points = 0;
    if (!ReadSection(s, 45, kAirwayRecordBytes696, &s.recs, &airways) ||
        !ReadSection(s, 46, kAirwayPointBytes696, &s.info, &points)) {
        return ReadFailed(c, s);
    }
    std::vector<AirwayPoint696> chain;
    for (uint32_t k = 0; k < airways; ++k) {
        const uint32_t start = s.source->Directory().size() > 46 ? s.source->Directory()[46].start : 0;
        const uint32_t first = AirwayFirstPoint696(&s.recs[k * kAirwayRecordBytes696]);
        if (GenResult read = ReadAirwayPoints696(s.info.data(), points, first, start, &chain); !read) {
            return Abort(c, s, StringFormatC("*** airway record %u: %s ***", k, read.text.c_str()));
        }
    }
    s.recs.clear();
    s.info.clear();
    if (!StartReadingNames(s)) return ReadFailed(c, s);
    const uint32_t end = s.source->End();
    c.AddLine(StringFormatC("Image size (hex): %06x bytes (%x free)", end, kMaxImageLength696 - end));
    c.AddLine("");
    if (c.settings && c.settings->debugLevel != 0) {
        for (const std::string& line : s.source->SectionMapLines()) c.AddLine(line);
    }
    if (GenResult erased =
            EraseListedFiles(c, *s.framework, kEraseList696, sizeof kEraseList696 / sizeof kEraseList696[0]);
        !erased) {
        return Abort(c, s, erased.text);
    }
    for (int f : kFilesWritten) c.nextSerial[f] = 0;
    c.nextSerial[kFileRestr] = 1;
    return StepStatus::Next;
}

StepStatus WriteFile(OperationContext& c, Isam696& s, const SectionFileDecl696& decl) {
    bool done = false;
    if (GenResult r = s.writer.Piece(DbFolder(c), decl, s.source->Bytes(), s.source->FileSize(),
                                     s.source->Directory(), s.links, &done);
        !r) {
        return Abort(c, s, "*** " + r.text + " ***");
    }
    return done ? StepStatus::Next : StepStatus::Again;
}

// A row that writes one section file.
template <const SectionFileDecl696& Decl>
StepStatus StepWrite(OperationContext& c, Isam696& s) {
    return WriteFile(c, s, Decl);
}

// COUNTRY records from the country table, each under its table position.
StepStatus StepCountries(OperationContext& c, Isam696& s) {
    constexpr int kSection = 2;
    const uint32_t i = c.calls;
    const std::vector<ImageDirectoryEntry>& d = s.source->Directory();
    const uint32_t start = d.size() > kSection ? d[kSection].start : 0;
    // The directory's count, held to the bytes before the next section: an empty table shares
    // its start with the sections that follow it.
    const uint32_t count =
        start ? std::min<uint32_t>(d[kSection].count, (SectionEnd696(d, kSection) - start) / 9) : 0;
    if (i == 0) {
        s.countryIds.clear();
        dbif_open(kFileCountry);
        dbif_index<CountryRecord>("csno");
    }
    if (i >= count) {
        dbif_close(kFileCountry);
        c.nextSerial[kFileCountry] = static_cast<int32_t>(count);
        return StepStatus::Next;
    }
    uint8_t packed[9];
    if (!ReadImageBytes(s, packed, sizeof packed, start + 9 * i)) {
        return ReadFailed(c, s);
    }
    std::string id;
    std::string name;
    UnpackCountryRecord(packed, &id, &name);
    CountryRecord rec{};
    rec.csno = static_cast<int32_t>(i);
    SetRecText(rec.cid, id.c_str(), sizeof rec.cid);
    SetRecText(rec.cname, name.c_str(), sizeof rec.cname);
    if (!s.countryIds.insert(rec.cid).second) {
        c.AddLine(StringFormatC("Failing country was %d \"%s-%s\"", static_cast<int>(i), rec.cname, rec.cid));
    } else {
        dbif_add(rec);
    }
    return StepStatus::Again;
}

// NAME records of the names table, one name a call, and the name map.
StepStatus StepNames(OperationContext& c, Isam696& s) {
    NamesRead696& read = s.namesRead;
    if (c.calls == 0) {
        read = s.namesAhead.Take();
        s.nameMap.clear();
        s.nameMap.reserve(read.names.size());
        s.blankFirstName = read.blankFirstName;
        dbif_open(kFileNames);
        dbif_index<NameRecord>("nname");
    }
    if (c.calls >= read.names.size()) {
        s.nameNumbers = std::move(read.numbers);
        s.nextName = static_cast<int32_t>(s.nameNumbers.Size());
        c.nextSerial[kFileNames] = s.nextName;
        read = NamesRead696{};
        StartReadingNavaids(s);
        return StepStatus::Next;
    }
    const NamesRead696::Name& name = read.names[c.calls];
    if (name.added) {
        NameRecord rec{};
        const std::string_view text = read.numbers.Text(name.number);
        std::memcpy(rec.nname, text.data(), std::min(text.size(), sizeof rec.nname - 1));
        rec.nsno = static_cast<int32_t>(name.number);
        if (!dbif_add(rec)) ProgramError(StringFormatC("Program error: DB add NAME %d failed", static_cast<int>(rec.nsno)));
    }
    s.nameMap.emplace_back(name.bit, name.number);
    return StepStatus::Again;
}

// The bytes of a section, held to the start of the next one.
bool ReadSection(const Isam696& s, int section, uint32_t size, std::vector<uint8_t>* out, uint32_t* count) {
    const std::vector<ImageDirectoryEntry>& d = s.source->Directory();
    out->clear();
    *count = 0;
    if (section >= static_cast<int>(d.size()) || d[section].start == 0) return true;
    const uint32_t bytes = SectionEnd696(d, section) - d[section].start;
    *count = std::min<uint32_t>(d[section].count, bytes / size);
    out->resize(static_cast<size_t>(*count) * size);
    return out->empty() ||
           ReadImageBytes(s, out->data(), out->size(), d[section].start);
}

// The name number of a record's name pointer: 0 and all ones are no name. A pointer that names
// nothing goes to `missing` (its bit).
int32_t NameOfRecord(const Isam696& s, const uint8_t* rec, uint32_t at, std::vector<uint32_t>* missing) {
    const uint32_t whole = rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16;
    if (whole == 0 || whole == 0x1FFFFF) return -1;
    const NamePointer696 p = RecordNamePointer696(rec, at);
    const uint32_t pos = p.offset * 8 + static_cast<uint32_t>(7 - p.bit);
    bool lost = false;
    const uint32_t number = MappedNameNumber(s, pos, &lost);
    if (lost) missing->push_back(pos);
    return number == kNoNameNumber696 ? -1 : static_cast<int32_t>(number);
}

void UnpackPoint(const uint8_t* rec, AptRecord* r) { UnpackApt696(rec, r); }
void UnpackPoint(const uint8_t* rec, IntRecord* r) { UnpackInt696(rec, r); }
void UnpackPoint(const uint8_t* rec, NdbRecord* r) { UnpackNdb696(rec, r); }
void UnpackPoint(const uint8_t* rec, VorRecord* r) { UnpackVor696(rec, r); }

// The point record `n` of the table into the database record; false past the end.
template <class Rec>
bool PointRecord(const Isam696& s, const PointTable696& table, uint32_t n, Rec* out, std::vector<uint32_t>* missing) {
    using T = PointTraits696<Rec>;
    const PointLayout696& layout = kPointLayouts696[T::kType];
    if (n >= table.count) return false;
    const uint8_t* rec = &table.recs[static_cast<size_t>(n) * layout.recordSize];
    const std::string ident = UnpackIdent696(layout, table.buckets[n], rec);
    int32_t lat = 0;
    int32_t lon = 0;
    UnpackPosition696(rec, &lat, &lon);
    *out = Rec{};
    UnpackPoint(rec, out);
    const int32_t first = NameOfRecord(s, rec, layout.firstName, missing);
    const int32_t second = NameOfRecord(s, rec, layout.secondName, missing);
    T::SetCommon(*out, static_cast<int32_t>(n), ident.c_str(), lat, lon, first, second,
                 static_cast<int32_t>(RecordCountry696(rec)));
    return true;
}

// Loads the X1 table and RECS of a point type.
template <class Rec>
bool LoadPoints(const Isam696& s, PointTable696* table) {
    using T = PointTraits696<Rec>;
    const PointSections696& sections = kPointSections696[T::kType];
    uint32_t count = 0;
    if (!ReadSection(s, sections.x1, 3, &table->x1, &count)) return false;
    table->x1.resize(164 * 3, 0xFF);
    if (!ReadSection(s, sections.recs, kPointLayouts696[T::kType].recordSize, &table->recs, &table->count)) return false;
    table->buckets = IdentBuckets696(table->x1.data(), table->count);
    return true;
}

// Every record of a point type, for its step.
template <class Rec>
void ReadPoints(const Isam696& s, PointsRead696<Rec>& out) {
    PointTable696 table;
    if (!LoadPoints<Rec>(s, &table)) {
        out.readable = false;
        return;
    }
    out.records.resize(table.count);
    std::vector<uint32_t> missing;
    for (uint32_t n = 0; n < table.count; ++n) {
        missing.clear();
        PointRecord(s, table, n, &out.records[n], &missing);
        for (const uint32_t pos : missing) out.missing.emplace_back(n, pos);
    }
}

// Begins reading the INT, NDB and VOR records on a worker thread: the name map is whole and stays
// as it is until the next run's names step (whose first step drops this work first).
void StartReadingNavaids(Isam696& s) {
    s.navaidsAhead.Start([&s](NavaidsRead696& out) {
        ReadPoints(s, out.ints);
        ReadPoints(s, out.ndbs);
        ReadPoints(s, out.vors);
    });
}

PointsRead696<IntRecord>& ReadOf(NavaidsRead696& r, const IntRecord*) { return r.ints; }
PointsRead696<NdbRecord>& ReadOf(NavaidsRead696& r, const NdbRecord*) { return r.ndbs; }
PointsRead696<VorRecord>& ReadOf(NavaidsRead696& r, const VorRecord*) { return r.vors; }

// INT, NDB and VOR records, one a call, under their record numbers.
template <class Rec>
StepStatus StepPoints(OperationContext& c, Isam696& s) {
    constexpr int file = Rec::File::kFileNumber;
    if (c.calls == 0 && std::is_same_v<Rec, IntRecord>) s.navaids = s.navaidsAhead.Take();
    PointsRead696<Rec>& read = ReadOf(s.navaids, static_cast<const Rec*>(nullptr));
    if (c.calls == 0) {
        if (!read.readable) return ReadFailed(c, s);
        dbif_open(file);
    }
    if (c.calls >= read.records.size()) {
        dbif_close(file);
        c.nextSerial[file] = static_cast<int32_t>(read.records.size());
        read = PointsRead696<Rec>{};
        return StepStatus::Next;
    }
    for (; read.said < read.missing.size() && read.missing[read.said].first == c.calls; ++read.said) {
        SayNameMissing(s, read.missing[read.said].second);
    }
    dbif_add(read.records[c.calls]);
    return StepStatus::Again;
}

// Section 10 whole: its count is of airports, its bytes reach to the next section.
bool ReadInfoSection(Isam696& s) {
    const std::vector<ImageDirectoryEntry>& d = s.source->Directory();
    s.info.clear();
    if (d.size() <= 10 || d[10].start == 0) return true;
    s.info.resize(SectionEnd696(d, 10) - d[10].start);
    return s.info.empty() ||
           ReadImageBytes(s, s.info.data(), s.info.size(), d[10].start);
}



// A remarks form as a chain of RESTR records of 8 bytes, held; returns the first serial number.
int32_t HoldRestrictionChain(OperationContext& c, Isam696& s, const std::vector<uint8_t>& form) {
    const int32_t first = c.nextSerial[kFileRestr];
    for (size_t at = 0; at < form.size(); at += 8) {
        RestrRecord& rec = s.heldRestrictions.emplace_back();
        rec.rcsno = c.nextSerial[kFileRestr]++;
        rec.rcnxt = at + 8 < form.size() ? rec.rcsno + 1 : 0;
        std::copy(form.begin() + static_cast<long>(at), form.begin() + static_cast<long>(std::min(at + 8, form.size())),
                  rec.rcres);
    }
    return first;
}

template <class Rec>
void AddAll(std::vector<Rec>& records) {
    for (const Rec& rec : records) dbif_add(rec);
    records.clear();
}

// The airport step adds its APT, RESTR, FREQ3 and RWY3 records a file at a time, every
// kAirportsHeld airports and at its end: an airport's few records added to four files in
// turn would meet the other files' index blocks in the block cache at every insert. Each
// file gets its records in the same order either way (their serial numbers are given as they
// are made); approaches and local waypoints, which look up the airport's own, go straight in.
constexpr size_t kAirportsHeld = 256;

void AddHeldAirportRecords(Isam696& s) {
    AddAll(s.heldApts);
    AddAll(s.heldRestrictions);
    AddAll(s.heldFrequencies);
    AddAll(s.heldRunways);
}

char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

constexpr int kAirportFiles[] = {kFileApts, kFileRwy3, kFileFreq3, kFileRestr, kFileAppr, kFileLwpt};

// APT records with their runways, frequencies, remarks and approaches, one airport a call; the runway
// extras file begins with the picture and runway-definition lengths of section 1.
StepStatus StepAirports(OperationContext& c, Isam696& s) {
    const std::string path = DbFolder(c) + "/rwyextras.txt";
    if (c.calls == 0) {
        s.extrasText = StringFormatC("PICSLEN=%02d\nRWDEFLEN=%02d\n", static_cast<int>(s.source->StaticValue(3)),
                                     static_cast<int>(s.source->StaticValue(1)));
        // The APT records stay loaded from the first step, which checked them.
        if (!ReadInfoSection(s)) return ReadFailed(c, s);
        s.layout = InfoLayoutOf696(*s.source);
        // A run stopped in this step leaves records held: they went with its database.
        s.heldApts.clear();
        s.heldRestrictions.clear();
        s.heldFrequencies.clear();
        s.heldRunways.clear();
        for (int f : kAirportFiles) dbif_open(f);
    }
    AptRecord apt{};
    std::vector<uint32_t> missing;
    const bool more = PointRecord(s, s.airports, c.calls, &apt, &missing);
    for (const uint32_t pos : missing) SayNameMissing(s, pos);
    if (!more) {
        AddHeldAirportRecords(s);
        for (int f : kAirportFiles) dbif_close(f);
        c.nextSerial[kFileApts] = static_cast<int32_t>(s.airports.count);
        platform::AtomicFile file;
        if (!file.Open(path, platform::AtomicFile::Start::Empty) || !file.Write(s.extrasText.data(), s.extrasText.size()) ||
            !file.Commit()) {
            const int err = file.ErrorNumber() != 0 ? file.ErrorNumber() : (errno != 0 ? errno : EIO);
            return Abort(c, s, "*** " + StringFormatC("Cannot write %s: %s", path.c_str(), std::strerror(err)) + " ***");
        }
        s.airports = PointTable696{};
        s.info.clear();
        return StepStatus::Next;
    }
    if (s.heldApts.size() >= kAirportsHeld) AddHeldAirportRecords(s);
    s.heldApts.push_back(apt);
    const uint8_t* rec = &s.airports.recs[static_cast<size_t>(c.calls) * 29];
    AirportInfo696 info;
    if (GenResult decoded = DecodeAirportInfo696(rec, s.info.data(), s.info.size(), s.layout, &info); !decoded) {
        return Abort(c, s, "*** " + decoded.text + " ***");
    }
    for (const FrequencyEntry696& e : info.frequencies) {
        FreqRecord f{};
        f.fsno = c.nextSerial[kFileFreq3]++;
        f.faptno = apt.asno;
        // Bit 7 of the stored code only says that remarks follow (the chain in frsno).
        const uint8_t type = e.type & 0x7F;
        f.ftype = FrequencyTypeIndex696(type) + ((type & 64) ? 128 : 0) + type * 256;
        f.freq = static_cast<int32_t>(e.value) + kFrequencyBase696;
        f.flags = 0;
        const uint32_t remarksFlags = e.remarks.size() > 1 ? e.remarks[1] : 0;
        f.f431 = static_cast<int32_t>(remarksFlags << 16 | static_cast<uint32_t>(e.further) << 8 | e.flagBits << 4);
        if (!e.remarks.empty()) {
            std::vector<uint8_t> form;
            if (GenResult formed = RemarksFormOfBlob696(e.remarks, &form); !formed) {
                return Abort(c, s, "*** " + StringFormatC("APT %x: ", apt.asno) + formed.text + " ***");
            }
            f.frsno = HoldRestrictionChain(c, s, form);
        }
        s.heldFrequencies.push_back(f);
    }
    const uint32_t picsExtra = s.layout.pictureLength > 8 ? s.layout.pictureLength - 8 : 0;
    std::vector<int32_t> runwaySerials;
    for (const RunwaySlot696& e : info.runways) {
        RwyRecord w{};
        w.rsno = c.nextSerial[kFileRwy3]++;
        w.raptno = apt.asno;
        w.rlen = static_cast<int32_t>(e.length);
        w.rwidth = static_cast<int32_t>(e.width);
        w.rsl = ((e.surface & 15) == 0 ? 7 : (e.surface & 15)) - 1 + (e.surface & 0x30) +
                (e.picture[0] != 0 || e.picture[1] != 0 ? kRslPicture696 : 0);
        uint32_t rw = e.designator;
        if (rw & 0x80) rw = (rw & ~0x80u) | 0x10000;
        if (e.pictureFlags & 4) rw |= 0x80;
        w.rw = static_cast<int32_t>(rw);
        w.rflags = e.flags;
        // The picture's sides; its other flags are the image's own marks of the designator's
        // other end (rw), the picture words and the extras line, which are kept there.
        w.rpicfl = e.pictureFlags & 3;
        w.rnpic = static_cast<int32_t>(e.picture[0]);
        w.rnpic2 = static_cast<int32_t>(e.picture[1]);
        SetRunwayPictureWords696(w);
        s.heldRunways.push_back(w);
        runwaySerials.push_back(w.rsno);
        const uint32_t second = (e.pictureFlags & 16) ? 4 : 0;
        // "RW=%04x|%02u,%02u" and "|%02x" of each extra byte.
        char line[32 + 3 * kRunwayExtraBytes696];
        char* out = line;
        out = PutText(out, "RW=");
        out = numtext::PutHex(out, static_cast<uint32_t>(w.rsno), 4, '0');
        *out++ = '|';
        out = numtext::PutUnsigned(out, picsExtra, 2, '0');
        *out++ = ',';
        out = numtext::PutUnsigned(out, second, 2, '0');
        for (uint32_t k = 0; k < picsExtra + second && k < kRunwayExtraBytes696; ++k) {
            *out++ = '|';
            out = numtext::PutHex(out, e.extra[k], 2, '0');
        }
        s.extrasText.append(line, out);
        if (second == 0) s.extrasText += "            ";
        std::string ident = apt.aident;
        for (char& ch : ident) {
            if (ch >= 'p' && ch <= 'y') ch = static_cast<char>(ch - 'p' + '0');
        }
        s.extrasText += "  (" + ident.substr(0, 8) + ")\n";
    }
    if (info.hasBlock) {
        if (GenResult decoded = DecodeAirportApproaches696(s.info.data(), s.info.size(), s.layout, &info); !decoded) {
            return Abort(c, s, "*** " + decoded.text + " ***");
        }
        WriteApproachRecords696(c, apt, info, runwaySerials, s.approachIds);
    }
    return StepStatus::Again;
}

// AWYS and AWPS records, one airway a call: its 8 bytes and the chain of its points.
StepStatus StepAirways(OperationContext& c, Isam696& s) {
    if (c.calls == 0) {
        uint32_t points = 0;
        if (!ReadSection(s, 45, kAirwayRecordBytes696, &s.recs, &s.recCount) ||
            !ReadSection(s, 46, kAirwayPointBytes696, &s.info, &points)) {
            return ReadFailed(c, s);
        }
        dbif_open(kFileAwys);
        dbif_open(kFileAwps);
    }
    const uint32_t k = c.calls;
    if (k >= s.recCount) {
        dbif_close(kFileAwys);
        dbif_close(kFileAwps);
        c.nextSerial[kFileAwys] = static_cast<int32_t>(s.recCount);
        s.recs.clear();
        s.info.clear();
        return StepStatus::Next;
    }
    const uint8_t* rec = &s.recs[static_cast<size_t>(k) * kAirwayRecordBytes696];
    AwysRecord w{};
    w.wsno = static_cast<int32_t>(k);
    const uint32_t bits = static_cast<uint32_t>(rec[4]) << 24 | rec[3] << 16 | rec[2] << 8 | rec[1];
    std::string name;
    for (int i = 0; i < 5; ++i) name += static_cast<char>(((bits >> (26 - 6 * i)) & 63) + 32);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::copy(name.begin(), name.end(), w.wname);
    std::copy(rec, rec + kAirwayRecordBytes696, w.wrec);
    dbif_add(w);
    std::vector<AirwayPoint696> points;
    const uint32_t start = s.source->Directory().size() > 46 ? s.source->Directory()[46].start : 0;
    if (GenResult read = ReadAirwayPoints696(s.info.data(), s.info.size() / kAirwayPointBytes696,
                                             AirwayFirstPoint696(rec), start, &points);
        !read) {
        return Abort(c, s, "*** " + read.text + " ***");
    }
    for (size_t i = 0; i < points.size(); ++i) {
        AwpsRecord p{};
        p.wpsno = c.nextSerial[kFileAwps]++;
        p.wpwno = w.wsno;
        p.wpseq = static_cast<int32_t>(i);
        std::copy(points[i].begin(), points[i].end(), p.wprec);
        dbif_add(p);
    }
    return StepStatus::Again;
}

const Step kSteps[15] = {
    StepErase,           StepWrite<kHdrFile696>, StepWrite<kStaFile696>,  StepCountries,
    StepNames,           StepWrite<kNam2File696>, StepAirports,           StepPoints<IntRecord>,
    StepPoints<NdbRecord>, StepPoints<VorRecord>, StepAirways,             StepWrite<kTccFile696>,
    StepWrite<kSuaFile696>, StepWrite<kOddsFile696>, StepWrite<kTrlFile696>,
};

}  // namespace

void InstallCreateIsam696(GenModel& model, LoadedImage696 loaded) {
    auto state = std::make_shared<Isam696>();
    Isam696* s = state.get();
    s->loaded = std::move(loaded);
    s->links.numberOf = [s](int section, uint32_t offset, int bit) { return NumberOfPointer(*s, section, offset, bit); };
    model.createIsamSteps.clear();
    for (size_t i = 0; i < 15; ++i) {
        const Step fn = kSteps[i];
        model.createIsamSteps.push_back({[state, fn](OperationContext& c) { return fn(c, *state); },
                                         kCreateIsamTexts696[i]});
    }
    model.drivers[kModeCreateIsam] = [state](OperationContext& c) {
        state->context = &c;
        const bool ended = RunCreateIsamStep(c, c.model->createIsamSteps, *state->framework);
        if (ended) {
            DropWorkAhead(*state);
            state->writer.Abandon();
            state->source.reset();
        }
        return ended;
    };
}
