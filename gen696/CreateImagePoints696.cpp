/*
 * Builds section 2 (countries) and, for each point type, its records and five index sections.
 * Count takes the records loaded in ident order, maps each serial number to its record number,
 * flags the records' names, then starts PackOwn on a worker thread. PackOwn packs each record with
 * a blank head and builds the grid indexes; PackHeads later adds the country, name pointers,
 * airport information or airway field and builds the name indexes. PackHeads needs the countries
 * written and the names coded: BeginPacking runs it early for INT, NDB and VOR, and Write
 * otherwise runs it inline before appending the records. WriteIndexes then writes X1 to X5, one
 * section a call.
 */
#include "gen696/CreateImagePoints696.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"
#include "gen696/CreateImageAirportInfo696.h"
#include "gen696/CreateImageAirways696.h"
#include "gen696/CreateImageNames696.h"
#include "gen696/ImageFile696.h"
#include "gen696/PointSections696.h"
#include "platform/OrderedChunks.h"

namespace ci696 {

namespace {

// CountCountries aborts at the 513th country record: the 512th still passes.
constexpr uint32_t kMaxCountries = 512;
// The fewest records a worker thread packs.
constexpr size_t kRecordsPerChunk = 4096;
// The directory entry that WriteCountries fills for the countries.
constexpr int kSectionCountries = 2;

// A record packed with a blank head (an airport's information put in with it).
GenResult PackPoint(const AptRecord& a, const PointHead696& h, uint8_t* rec) { return PackApt696(a, h, 0, false, rec); }
// Chosen by record type in PackOwn; the APT overload passes no airport information, which
// PackHeads adds later with SetAptInfo696.
GenResult PackPoint(const IntRecord& i, const PointHead696& h, uint8_t* rec) { return PackInt696(i, h, rec); }
GenResult PackPoint(const NdbRecord& b, const PointHead696& h, uint8_t* rec) { return PackNdb696(b, h, rec); }
GenResult PackPoint(const VorRecord& v, const PointHead696& h, uint8_t* rec) { return PackVor696(v, h, rec); }

// ImageIdent of a point record's ident field (each is 8 bytes).
Ident7 IdentOf(const char* ident) {
    // The ident is copied into an array of exactly 8 bytes before Ident7::Field reads it.
    char field[8];
    std::memcpy(field, ident, sizeof field);
    return Ident7::Field(field);
}

// The end of the program for a name number beyond the names file, at the record's call.
WholeCalls::Failure NameBeyond(int32_t number, const char* kind) {
    // Beyond never returns, so the lambda never yields a StepStatus; it runs only when the
    // progress reaches the failing record's call.
    return [number, kind](OperationContext&) -> StepStatus { NamesPhase::Beyond(static_cast<uint32_t>(number), kind); };
}

}  // namespace

// Starts the four loads in tuple order: APT, INT, NDB, VOR.
void PointsPhase::StartLoads() {
    std::apply([](auto&... load) { (load.Start(), ...); }, loads_);
}

// The first call positions on the serial-number index; each later call moves one record on, and
// Next ends the step when none is left.
StepStatus PointsPhase::CountCountries(OperationContext& c) {
    CountryRecord rec{};
    if (c.calls == 0) {
        dbif_index<CountryRecord>("csno");
        if (!dbif_first(rec)) return StepStatus::Next;
    } else if (!dbif_next(rec)) {
        return StepStatus::Next;
    }
    // Counted before the check, so record 513 is the one that aborts.
    if (++countryCount_ > kMaxCountries) return Abort(c, "The image format does not allow more than 512 countries");
    return StepStatus::Again;
}

StepStatus PointsPhase::WriteCountries(OperationContext& c, ImageFile696& image) {
    CountryRecord rec{};
    if (c.calls == 0) {
        // The entry is set on the first call at the current end, for countryCount_ records of 9
        // bytes; the records follow it.
        if (!image.SetDirectoryEntry(kSectionCountries, image.End(), countryCount_, 9)) return WriteFailed(c);
        dbif_index<CountryRecord>("cname");
        if (!dbif_first(rec)) return StepStatus::Next;
    } else if (!dbif_next(rec)) {
        return StepStatus::Next;
    }
    // Stops once countryCount_ records are in, so no more are appended than the directory entry
    // announces.
    if (cmap_.size() >= countryCount_) return StepStatus::Next;
    uint8_t packed[9];
    PackCountryRecord(packed, rec.cid, sizeof rec.cid, rec.cname, sizeof rec.cname);
    if (!image.Append(packed, sizeof packed)) return WriteFailed(c);
    // A country's position in cmap_ is its index in section 2, in name order; IndexCountries
    // inverts this.
    cmap_.push_back(rec.csno);
    return StepStatus::Again;
}

template <class Rec>
StepStatus PointsPhase::Count(OperationContext& c, NamesPhase& names, WholeCalls& whole) {
    using T = PointTraits696<Rec>;
    // Later calls replay what Done or Failed recorded for the matching record.
    if (c.calls > 0) return whole.Answer(c);
    Points& p = points_[T::kType];
    Table<Rec>& stored = std::get<Table<Rec>>(stored_);
    p.map = SerialMap{};
    p.withSecond = 0;
    stored = std::get<IdentLoad<Rec>>(loads_).Take();
    dbif_close<Rec>();
    // Sized from the file's record room before any serial number is added.
    p.map.Reserve(RecordRoom(c, Rec::File::kFileNumber));
    // The records read whole in ident order; record n is the progress's call n.
    const uint32_t count = static_cast<uint32_t>(stored.size());
    for (uint32_t n = 0; n < count; ++n) {
        const Rec& rec = stored[n];
        // Checked before Add, so at most kNoAirway696 records are numbered.
        if (p.map.Count() >= kNoAirway696) {
            return whole.FailedWith(c, n, Framed(StringFormatC("%s: more than %u records do not fit an 18-bit record number",
                                                                kPointLayouts696[T::kType].name, kNoAirway696)));
        }
        p.map.Add(T::Serial(rec));
        // The stop is deferred to call n, so the progress counts every record before it.
        if (!names.FlagPoint(T::First(rec))) return whole.Failed(c, n, NameBeyond(T::First(rec), T::kFirstKind));
        if (!names.FlagPoint(T::Second(rec))) {
            return whole.Failed(c, n, NameBeyond(T::Second(rec), T::kSecondKind));
        }
        // Only a second name that is present and not the blank name counts.
        if (names.HasName(T::Second(rec))) ++p.withSecond;
    }
    // The records stay as they are from here: they are packed meanwhile with what they hold of
    // their own.
    BeginPackingOwn<Rec>(names);
    return whole.Done(c, count);
}

void PointsPhase::IndexCountries() {
    // Filled once, on the first call after cmap_ is complete; BeginPacking and Write both call it,
    // and the first call wins.
    if (countryIndex_.Count() == 0) {
        for (int32_t csno : cmap_) countryIndex_.Add(csno);
    }
}

template <class Rec>
void PointsPhase::PackOwn(const NamesPhase& names, Packed* out) const {
    using T = PointTraits696<Rec>;
    const PointLayout696& layout = kPointLayouts696[T::kType];
    const Table<Rec>& stored = std::get<Table<Rec>>(stored_);
    // The records are packed in chunks on worker threads, each into its own entries of the
    // bytes and out->indexed, and taken in order up to the first that cannot be packed.
    const uint32_t count = static_cast<uint32_t>(stored.size());
    const size_t size = layout.recordSize;
    *out = Packed{};
    out->count = count;
    // Each record owns its slice n*size, so chunks write without sharing bytes.
    out->bytes.resize(count * size);
    out->indexed.assign(count, IndexedPoint696{});
    // Every bucket starts without a first record.
    std::fill(std::begin(out->x1), std::end(out->x1), kNoRecord696);
    // Record n packed with a blank head; its ident bucket.
    const auto pack = [&](uint32_t n, uint32_t* bucket) -> GenResult {
        const Rec& rec = stored[n];
        const Ident7 ident = IdentOf(T::Ident(rec));
        PointHead696 h;
        h.ident = &ident;
        uint8_t* bytes = &out->bytes[n * size];
        if (GenResult res = PackPoint(rec, h, bytes); !res) return res;
        // An ident that fits no bucket fails the record with IdentBucket's text.
        if (!FindIdentBucket(ident, bucket)) return IdentBucket(layout.Ident(), ident, bucket);
        IndexedPoint696& ip = out->indexed[n];
        // The position is read back from the packed bytes for the grid index.
        UnpackPosition696(bytes, &ip.lat, &ip.lon);
        ip.hasSecond = names.HasName(T::Second(rec));
        return GenResult::Ok();
    };
    struct Chunk {
        std::array<uint32_t, kX1Entries696> x1;   // the first record of each ident bucket
        uint32_t failedAt = UINT32_MAX;           // the first record that cannot be packed
        std::string failText;
    };
    {
        // Its chunks end within this block.
        platform::OrderedChunks<Chunk> chunks(count, kRecordsPerChunk, [&](size_t first, size_t last) {
            Chunk chunk;
            // The first record of each bucket within this chunk only.
            chunk.x1.fill(kNoRecord696);
            for (auto n = static_cast<uint32_t>(first); n < last; ++n) {
                uint32_t bucket = 0;
                if (GenResult r = pack(n, &bucket); !r) {
                    chunk.failedAt = n;
                    chunk.failText = Framed(r.text);
                    break;
                }
                // Records run in ascending order, so the first one set is the lowest in the chunk.
                if (chunk.x1[bucket] == kNoRecord696) chunk.x1[bucket] = n;
            }
            return chunk;
        });
        // Chunks are merged in order and a bucket already set is kept, so x1 holds each bucket's
        // lowest record overall. For example, if bucket 5 is first met at record 100 in chunk 0
        // and at 4200 in chunk 1, it keeps 100. Merging stops after the first chunk that failed.
        for (size_t k = 0; k < chunks.Count() && out->failedAt == UINT32_MAX; ++k) {
            Chunk chunk = chunks.Take(k);
            for (uint32_t b = 0; b < kX1Entries696; ++b) {
                if (out->x1[b] == kNoRecord696) out->x1[b] = chunk.x1[b];
            }
            out->failedAt = chunk.failedAt;
            out->failText = std::move(chunk.failText);
        }
    }
    // The grid indexes are built only when every record was packed.
    if (out->failedAt == UINT32_MAX) out->built = BuildGridIndexes696(out->indexed, out->x1, &out->indexes);
}

template <class Rec>
void PointsPhase::PackHeads(const NamesPhase& names, const AirwaysPhase& airways, const AirportInfoPhase* info,
                            Packed* out) const {
    using T = PointTraits696<Rec>;
    const PointLayout696& layout = kPointLayouts696[T::kType];
    const Table<Rec>& stored = std::get<Table<Rec>>(stored_);
    const size_t size = layout.recordSize;
    // A record's country and names come before the rest of it: they are checked up to the
    // first record that could not be packed, which fails on them first.
    const uint32_t packFailed = out->failedAt;
    // With a pack failure at record 7, records 0 to 7 are checked (8 in all), so an error in
    // record 7's country or names is reported ahead of its pack error.
    const uint32_t last = packFailed == UINT32_MAX ? static_cast<uint32_t>(stored.size()) : packFailed + 1;
    const auto head = [&](uint32_t n, size_t* cursor) -> GenResult {
        const Rec& rec = stored[n];
        PointHead696 h;
        if (GenResult res = FindCountryIndex(countryIndex_, T::Country(rec), &h.country); !res) return res;
        if (GenResult res = names.PointerOf(T::First(rec), &h.first); !res) return res;
        if (GenResult res = names.PointerOf(T::Second(rec), &h.second); !res) return res;
        // The failed record is only checked; its bytes are left alone.
        if (n == packFailed) return GenResult::Ok();
        uint8_t* bytes = &out->bytes[n * size];
        SetPointHead696(T::kType, h, bytes);
        // info is null only when called from BeginPacking, which never starts APT, so APT reaches
        // here only through Write with &info.
        if constexpr (T::kType == kApt696) SetAptInfo696(info->Value(n), info->HasBlock(n), bytes);
        // Its airway field: its first entry in the waypoint index.
        if (uint32_t entry = 0; T::kType != kApt696 && airways.UseOf(T::kType, n, cursor, &entry)) {
            SetAirwayReference696(T::kType, bytes, entry);
        }
        IndexedPoint696& ip = out->indexed[n];
        ip.firstOffset = h.first.offset;
        ip.secondOffset = h.second.offset;
        return GenResult::Ok();
    };
    struct Chunk {
        uint32_t failedAt = UINT32_MAX;   // the first record whose country or names fail
        std::string failText;
    };
    Chunk failed;
    {
        // Its chunks end within this block.
        platform::OrderedChunks<Chunk> chunks(last, kRecordsPerChunk, [&](size_t first, size_t end) {
            Chunk chunk;
            // UsesFrom gives where the chunk's first record's airway uses begin.
            size_t cursor = T::kType != kApt696 ? airways.UsesFrom(T::kType, static_cast<uint32_t>(first)) : 0;
            for (auto n = static_cast<uint32_t>(first); n < end; ++n) {
                if (GenResult r = head(n, &cursor); !r) {
                    chunk.failedAt = n;
                    chunk.failText = Framed(r.text);
                    break;
                }
            }
            return chunk;
        });
        // Keeps the first failing chunk in order.
        for (size_t k = 0; k < chunks.Count() && failed.failedAt == UINT32_MAX; ++k) failed = chunks.Take(k);
    }
    // A head failure lies at or before the pack failure, so it replaces it.
    if (failed.failedAt != UINT32_MAX) {
        out->failedAt = failed.failedAt;
        out->failText = std::move(failed.failText);
    }
    if (out->failedAt == UINT32_MAX) BuildNameIndexes696(out->indexed, &out->indexes);
    // The per-record data is freed once the indexes are built or abandoned.
    Table<IndexedPoint696>().swap(out->indexed);
}

template <class Rec>
void PointsPhase::BeginPackingOwn(const NamesPhase& names) {
    Points& p = points_[PointTraits696<Rec>::kType];
    // The thread holds references to p and names; the destructor's EndPacking joins it.
    p.own.Start([this, &p, &names] { PackOwn<Rec>(names, &p.packed); });
}

void PointsPhase::BeginPacking(const NamesPhase& names, AirwaysPhase& airways) {
    // The airway points are made ready before any heads thread reads them.
    airways.Prepare(*this);
    IndexCountries();
    const auto begin = [&]<class Rec>(Rec*) {
        Points& p = points_[PointTraits696<Rec>::kType];
        p.heads.Start([this, &p, &names, &airways] {
            // The heads thread waits for PackOwn when it was started; otherwise it packs the
            // records itself.
            if (p.own.Started()) {
                p.own.Join();
            } else {
                PackOwn<Rec>(names, &p.packed);
            }
            PackHeads<Rec>(names, airways, nullptr, &p.packed);
        });
    };
    begin(static_cast<IntRecord*>(nullptr));
    begin(static_cast<NdbRecord*>(nullptr));
    begin(static_cast<VorRecord*>(nullptr));
}

void PointsPhase::EndPacking() {
    for (Points& p : points_) {
        // Heads is joined first, since it may itself be joining own; whatever either thread threw
        // is dropped.
        for (platform::WorkerThread* work : {&p.heads, &p.own}) {
            try {
                work->Join();
            } catch (...) {
            }
        }
    }
}

template <class Rec>
StepStatus PointsPhase::Write(OperationContext& c, ImageFile696& image, const NamesPhase& names, AirwaysPhase& airways,
                              const AirportInfoPhase& info, WholeCalls& whole) {
    using T = PointTraits696<Rec>;
    if (c.calls > 0) return whole.Answer(c);
    Points& p = points_[T::kType];
    const PointLayout696& layout = kPointLayouts696[T::kType];
    const PointSections696& sections = kPointSections696[T::kType];
    // Only INT, NDB and VOR carry airway fields.
    if (T::kType != kApt696) airways.Prepare(*this);
    IndexCountries();
    // Either the packing begun by BeginPacking, always for APT run inline here with the airport
    // information.
    if (p.heads.Started()) {
        p.heads.Join();
    } else {
        if (p.own.Started()) {
            p.own.Join();
        } else {
            PackOwn<Rec>(names, &p.packed);
        }
        PackHeads<Rec>(names, airways, &info, &p.packed);
    }
    // Record n is the progress's call n.
    p.recsStart = image.End();
    const auto count = static_cast<uint32_t>(std::get<Table<Rec>>(stored_).size());
    // The records before the first failure; when nothing failed, all of them.
    const uint32_t end = std::min(p.packed.failedAt, count);
    // A short write is reported at the first record that was not put.
    if (const size_t put = image.AppendRecords(p.packed.bytes.data(), layout.recordSize, end); put < end) {
        return whole.FailedWrite(c, static_cast<uint32_t>(put));
    }
    // The records that were packed are written before the failure is reported with its text.
    if (p.packed.failedAt != UINT32_MAX) return whole.FailedWith(c, p.packed.failedAt, p.packed.failText);
    if (!image.SetDirectoryEntry(sections.recs, p.recsStart, count, static_cast<uint8_t>(layout.recordSize))) {
        return whole.FailedWrite(c, count);
    }
    // Bytes and records are freed only after the directory entry is set.
    Table<uint8_t>().swap(p.packed.bytes);
    Table<Rec>().swap(std::get<Table<Rec>>(stored_));
    return whole.Done(c, count);
}

template <PointType696 Type>
StepStatus PointsPhase::WriteIndexes(OperationContext& c, ImageFile696& image) {
    Points& p = points_[Type];
    const PointSections696& sections = kPointSections696[Type];
    // Checked only on the first call: the grid or name indexes that could not be built abort with
    // their text.
    if (c.calls == 0 && !p.packed.built) return Abort(c, Framed(p.packed.built.text));
    const PointIndexes696& built = p.packed.indexes;
    const uint32_t n = p.packed.count;
    struct Part {
        int section;
        const IndexBytes696* bytes;
        uint32_t count;
        uint8_t size;
    };
    // One part per call: X1 has a fixed count of entries, X2 and X4 one entry per record, and X3
    // and X5 the counts the build found.
    const Part parts[5] = {{sections.x1, &built.x1, kX1Entries696, 3},
                           {sections.x2, &built.x2, n, 3},
                           {sections.x3, &built.x3, built.x3Count, 3},
                           {sections.x4, &built.x4, n, 3},
                           {sections.x5, &built.x5, built.x5Count, static_cast<uint8_t>(kBoxRunBytes696)}};
    const Part& part = parts[c.calls];
    // Calls 0 to 3 always write their section; X5 only when the type has records.
    if (c.calls < 4 || n > 0) {
        if (!image.SetDirectoryEntry(part.section, image.End(), part.count, part.size) ||
            !image.Append(part.bytes->data(), part.bytes->size())) {
            return WriteFailed(c);
        }
    }
    if (c.calls < 4) return StepStatus::Again;
    // The packed data is dropped after the last section.
    p.packed = Packed{};
    return StepStatus::Next;
}

// Instantiations of Count and Write for all four record types, and of WriteIndexes for all four
// point types.
#define CI696_POINT_STEPS(Rec)                                                                                   \
    template StepStatus PointsPhase::Count<Rec>(OperationContext&, NamesPhase&, WholeCalls&);                  \
    template StepStatus PointsPhase::Write<Rec>(OperationContext&, ImageFile696&, const NamesPhase&, AirwaysPhase&, \
                                                const AirportInfoPhase&, WholeCalls&);
CI696_POINT_STEPS(AptRecord)
CI696_POINT_STEPS(IntRecord)
CI696_POINT_STEPS(NdbRecord)
CI696_POINT_STEPS(VorRecord)
#undef CI696_POINT_STEPS
template StepStatus PointsPhase::WriteIndexes<kApt696>(OperationContext&, ImageFile696&);
template StepStatus PointsPhase::WriteIndexes<kInt696>(OperationContext&, ImageFile696&);
template StepStatus PointsPhase::WriteIndexes<kNdb696>(OperationContext&, ImageFile696&);
template StepStatus PointsPhase::WriteIndexes<kVor696>(OperationContext&, ImageFile696&);

}  // namespace ci696
