/*
 * Builds the 90/95 XL image from the 92/190 step table. The rows for the FSS/TCC section and the
 * packet count are dropped. The family's own initialisation, detail table, record encoders,
 * indexes, header, SUA type rewrite and two-chunk sumcheck replace the 92 steps. XL mode is told
 * from the image's parameters, and the SUA section stays open only in XL mode. The header step
 * records the SUA start in b.positions.sua, and the SUA step uses it to patch each area's type
 * byte. The installation also wraps finishImage to add a warning block for each section with too
 * many records.
 */
#include "genmodels/CreateImage90.h"

#include <algorithm>

#include "common/CLocale.h"
#include "common/KeyOrder.h"
#include "gen/api/App.h"
#include "gen/api/CreateImage.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "platform/MessageBox.h"
#include "genmodels/CreateImage92.h"
#include "genmodels/ImageFile90.h"
#include "genmodels/PointRecords92.h"
#include "genmodels/RwyComEntry90.h"

namespace {

using Step = CreateImageStep;

// Offset of the type byte inside one SUA table-0 record; records are kSuaRecordA bytes apart.
constexpr uint32_t kSuaTypeByte = 17;
constexpr uint32_t kSuaRecordA = 24;
constexpr int32_t kDmeExtraBits = 0xA000;  // vdme bits 13 and 15 also show the DME
// The bit set in byte 5 of a VOR record when vdme carries bit 13 or 15.
constexpr uint8_t kDmeBit = 4;

// Addresses are compared, so only the ImageParams90Xl object itself counts as XL, not a copy with
// equal values.
bool XlMode(const CreateImageBuild& build) {
    const ImageBuildParts& b = Parts(build);
    return &b.image.Params() == &ImageParams90Xl;
}

// Runways inside the limit rectangle with frequencies or a designated first runway get an
// entry; otherwise the first runway's summary inside the rectangle, the longest one's outside.
GenResult CodeEntry90(const OperationContext& c, const CreateImageBuild&, const AptRecord& a, AirportEntry& entry) {
    // The list keeps its memory from airport to airport.
    static thread_local std::vector<FrequencyItem90> items;
    // FrequencyItems90 refills the reused list for this airport. An error returns before any entry
    // or summary is set.
    if (GenResult r = FrequencyItems90(a.asno, entry.in.frequencies, &items); !r) return r;
    const std::vector<DetailRunway>& list = RunwaysOrPlaceholder(entry.in.runways);
    // Without settings the limit is a default GeoRect.
    const GeoRect limit = c.settings ? c.settings->limitRect : GeoRect{};
    const bool inside = InsideLimitBox(a.alat, a.along, limit);
    // front() is read from the list that RunwaysOrPlaceholder returns. An entry is made when the
    // airport is inside the rectangle and has frequency items or a first runway whose rw is not 0.
    if (inside && (!items.empty() || list.front().rw != 0)) {
        entry.detail.hasEntry = true;
        // The word carries kWordHasComms92 only when the airport has frequency items.
        entry.wordFlags = items.empty() ? 0 : kWordHasComms92;
        return EncodeRwyComEntry90(a.asno, list, items, &entry.detail.entry);
    }
    // Inside the rectangle, the summary is of the first runway alone; outside, it is of the whole
    // list.
    entry.detail.summary = inside ? MainRunwaySummary({list.front()}) : MainRunwaySummary(list);
    return GenResult::Ok();
}

GenResult EncodeApt90(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out, Ident7* ident) {
    return EncodeAptWith92(b, coder, i, true, false, out, ident);
}

GenResult EncodeAptZero90(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out,
                          Ident7* ident) {
    return EncodeAptWith92(b, coder, i, true, true, out, ident);
}

GenResult EncodeNdb90(const CreateImageBuild& build, const PointSectionCoder& coder, size_t i, uint8_t* out,
                      Ident7* ident) {
    const ImageBuildParts& b = Parts(build);
    NdbRecordInput in;
    GenResult error;
    if (!coder.Resolve(b.ndbs[i], &in, &error)) return error;
    // An NDB with no city name uses its facility name in the city's place.
    if (in.city.absent) in.city = in.facility;
    *ident = in.ident;
    return coder.Ndb(in, out, &error) ? GenResult::Ok() : error;
}

GenResult EncodeVor90(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out, Ident7* ident) {
    if (GenResult r = EncodeVorWith92(b, coder, i, true, out, ident); !r) return r;
    // Added on top of what EncodeVorWith92 wrote. Example: a vdme of 0x2000 or 0x8000 sets the 4
    // bit of byte 5, while 0x4000 leaves it clear.
    if (Parts(b).vors[i].vdme & kDmeExtraBits) out[5] |= kDmeBit;
    return GenResult::Ok();
}

// The APT records are coded ahead of their airports' words, which their step puts in.
constexpr SectionEncoding kAptEncoding{kChecks92, EncodeApt90, EncodeAptZero90, PutAirportWord92};
// The NDB and VOR records read nothing that the steps after the names change: they are coded ahead.
constexpr SectionEncoding kNdbEncoding{PointSectionCoder::Checks::CountryFirst, EncodeNdb90};
constexpr SectionEncoding kVorEncoding{kChecks92, EncodeVor90};

// Writes the record numbers of the kind sorted by `key` (ties by record number) at `start`.
template <class Key>
GenResult WriteSortedIndex(Image& image, uint32_t start, uint32_t n, Key key) {
    std::vector<uint32_t> order;
    // OrderByKey lists the record numbers in key order, each written as 2 bytes, so n records take
    // 2n bytes. Keys 30, 10 and 20 give the order 1, 2, 0.
    OrderByKey(n, key, &order);
    std::vector<uint8_t> bytes(2 * size_t{n});
    for (uint32_t i = 0; i < n; ++i) PutU16(&bytes[2 * i], order[i]);
    // An empty kind writes nothing.
    return n ? image.Write(start, bytes.data(), bytes.size()) : GenResult::Ok();
}

}  // namespace

uint8_t SuaType90(uint8_t typeByte) {
    // The low 4 bits are mapped and the high 4 bits are kept. For example, 0x36 becomes 0x32, 0x25
    // becomes 0x21, and 0x13 stays 0x13.
    const uint8_t type = typeByte & 15;
    const uint8_t mapped = type < 5 ? type : type == 6 ? 2 : 1;
    return static_cast<uint8_t>((typeByte & 0xF0) | mapped);
}

StepStatus InitialiseImageFile90(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The framework's initialisation runs on every call; the family's changes follow only while it
    // has not stopped.
    const StepStatus status = FrameworkStep(Step::Initialise)(c, build);
    if (status == StepStatus::Stop) return status;
    if (c.calls == 0) {
        // The family has no FSS/TCC section, and airspace only in XL mode.
        b.tcc.Close();
        if (!XlMode(build)) b.sua.Close();
    }
    // When the framework's step ends, a layout without SUA is rebuilt from ImageParams90.
    // SetFixed's second argument then follows whether the SUA section is open.
    if (status == StepStatus::Next) {
        ImageLayout& layout = b.image.Layout();
        if (!b.sua.IsOpen()) layout = ImageLayout(ImageParams90);
        layout.SetFixed(false, b.sua.IsOpen());
    }
    return status;
}

StepStatus WriteRwyComApprTable90(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // Until all entries are written, the step's status is passed through unchanged.
    const StepStatus status = WriteAirportEntries(c, build, CodeEntry90);
    if (status != StepStatus::Next) return status;
    // Both name indexes list every record.
    ImageLayout& layout = b.image.Layout();
    // cityCount follows recordCount only for sections with names, and cellCount is cleared for
    // every section. Compute then places the sections with these sizes.
    for (SectionDescriptor& d : layout.sections) {
        d.cityCount = d.params->hasNames ? d.recordCount : 0;
        d.cellCount = 0;
    }
    layout.Compute();
    return status;
}

StepStatus WriteAptRecords90(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionApt, Parts(b).apts.size(), kAptEncoding);
}

StepStatus WriteNdbRecords90(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionNdb, Parts(b).ndbs.size(), kNdbEncoding);
}

StepStatus WriteVorRecords90(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionVor, Parts(b).vors.size(), kVorEncoding);
}

StepStatus WriteIndexes90(OperationContext& c, CreateImageBuild& b) { return WriteKindIndexes(c, b, true); }

StepStatus WriteKindIndexes(OperationContext& c, CreateImageBuild& build, bool signedLatitude) {
    ImageBuildParts& b = Parts(build);
    // b.records is the writer left by the kind's record step. It names the section and holds the
    // sort keys and buckets.
    const SectionRecordWriter& records = *b.records;
    const SectionDescriptor& d = b.image.Layout().sections[records.Section()];
    const uint32_t n = records.Count();
    // A record count that differs from the layout's is reported as a program error and fails the
    // step.
    if (n != d.recordCount) {
        return Failed(c, GenResult::Internal(StringFormatC("Program error: %s records written %u, counted %u",
                                                             d.params->name, n, d.recordCount)));
    }
    const auto& keys = records.Keys();
    const uint32_t k = c.calls;
    // Calls 0 to kBucketCount - 1 each write one bucket entry, 2 bytes apart from kInfoBuckets.
    // Call 0 also writes the record count.
    if (k < kBucketCount) {
        if (k == 0) {
            if (GenResult r = b.image.WriteU16(d.infoStart + kInfoRecordCount, n); !r) return Failed(c, r);
        }
        const uint32_t entry = records.Buckets().Entry(k);
        if (GenResult r = b.image.WriteU16(d.infoStart + kInfoBuckets + 2 * k, entry); !r) return Failed(c, r);
        return StepStatus::Again;
    }
    // Phases after the buckets: latitude, city, facility; each written whole on its first call,
    // the call count then moved on by one per entry.
    const uint32_t phases = d.params->hasNames ? 3 : 1;
    // Example with n = 10: calls kBucketCount to kBucketCount + 9 are phase 0, the next ten are
    // phase 1 and the next ten phase 2. Call kBucketCount + 30 is past the last phase of a kind
    // with names. With n = 0 the phase is set past the last one, so the step ends right after the
    // buckets.
    const uint32_t phase = n ? (k - kBucketCount) / n : phases;
    if (phase >= phases) {
        // The writer is released once its kind's indexes are done.
        b.records.reset();
        return StepStatus::Next;
    }
    GenResult r = GenResult::Ok();
    if (phase == 0) {
        r = WriteSortedIndex(b.image, d.gridIndexStart, n, [&](uint32_t i) {
            // The unsigned key leaves out the sign that bit 31 repeats from bit 30.
            return signedLatitude ? int64_t{keys[i].lat} : int64_t{keys[i].lat & 0x7FFFFFFF};
        });
    } else if (phase == 1) {
        // City and facility keys are compared without their low 3 bits.
        r = WriteSortedIndex(b.image, d.cityIndexStart, n, [&](uint32_t i) { return keys[i].city >> 3; });
    } else {
        r = WriteSortedIndex(b.image, d.facilityIndexStart, n, [&](uint32_t i) { return keys[i].facility >> 3; });
    }
    if (!r) return Failed(c, r);
    // The counter is put on the phase's last call number, so the following call falls in the next
    // phase.
    c.calls += n - 1;
    return StepStatus::Again;
}

StepStatus WriteImageHeader90(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The first call only returns Again; the header is written on the second.
    if (c.calls == 0) return StepStatus::Again;
    Header90Input input;
    input.label = ImageLabel90(OperationTitle(c));
    input.date = TodayLocal();
    input.sua = b.sua.IsOpen() ? &b.sua.Sua() : nullptr;
    // position starts as kAbsent24. Whatever WriteImageHeader90 leaves in it becomes
    // b.positions.sua for WriteSuaSection90.
    uint32_t position = kAbsent24;
    if (GenResult r = WriteImageHeader90(b.image, input, &position); !r) return Failed(c, r);
    b.positions.sua = position;
    c.calls = kImage90HeaderSize - 1;  // the progress line shows the header length
    return StepStatus::Next;
}

StepStatus WriteSuaSection90(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The framework writes the SUA section first; the types are patched only once it returns Next.
    const StepStatus status = FrameworkStep(Step::WriteSua)(c, build);
    if (status != StepStatus::Next) return status;
    // Table 0 (the header line's third pair) takes the unit's area types.
    const SuaSectionHeader& h = b.sua.Sua();
    // Table 0 starts O2 bytes after the section start and holds C2 records. Record i's type byte
    // is at start + 24i + 17, so record 2's is at start + 65.
    const uint32_t start = b.positions.sua + h.v[SuaSectionHeader::O2];
    for (uint32_t i = 0; i < h.v[SuaSectionHeader::C2]; ++i) {
        const uint32_t at = start + kSuaRecordA * i + kSuaTypeByte;
        uint8_t type = 0;
        // A type byte that cannot be read back is reported as a program error.
        if (b.image.Read(at, &type, 1) != 1) return Failed(c, GenResult::Internal("Program error: SUA record beyond the image"));
        type = SuaType90(type);
        if (GenResult r = b.image.Write(at, &type, 1); !r) return Failed(c, r);
    }
    return status;
}

StepStatus CalcSumcheckBytes90(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    const uint32_t end = b.image.Layout().ImageEnd();
    // XL mode has its own size limit.
    const uint32_t limit = Image90Limit(XlMode(build));
    // The size check runs on call 0 only. An oversized image is reported, marked failed and not
    // summed.
    if (c.calls == 0 && end > limit) {
        platform::ShowMessage(StringFormatC("Please note image is %ld bytes too long - DO NOT USE",
                                            static_cast<long>(end - limit)));
        c.failed = true;  // an image the unit cannot take: the run is not done
        return StepStatus::Next;
    }
    // Even calls return Again with nothing done.
    if (c.calls % 2 == 0) return StepStatus::Again;
    const uint32_t m = c.calls / 2;
    for (uint32_t k = 2 * m; k <= 2 * m + 1; ++k) {
        // Read a piece at a time; the pieces' checks add up to the chunk's. Chunk 0 leaves out
        // the sumcheck field; bytes beyond the file add nothing.
        uint8_t piece[4096];
        // Each of the two chunks gets its own byte, written at offset 1 + k.
        uint8_t byte = 0;
        for (uint32_t at = 0; at < kImage90Chunk; at += sizeof piece) {
            const long got = b.image.Read(uint64_t{k} * kImage90Chunk + at, piece, sizeof piece);
            const size_t length = got < 0 ? 0 : static_cast<size_t>(got);
            // In chunk 0, the bytes below kImage90SumcheckField are skipped, clipped to the bytes
            // the piece holds.
            const size_t skip = k == 0 && at < kImage90SumcheckField ? std::min<size_t>(length, kImage90SumcheckField - at) : 0;
            byte = static_cast<uint8_t>(byte + ChunkCheck(piece, length, skip));
            // A short piece means the file has ended, which ends the chunk.
            if (length < sizeof piece) break;
        }
        if (GenResult r = b.image.Write(1 + k, &byte, 1); !r) return Failed(c, r);
    }
    // Another pair follows while the next pair's start, 2m + 2 chunks, is at or before the image
    // end. With an end of 2.5 chunks, call 1 sums chunks 0 and 1; 2 chunks is within the end, so
    // call 3 sums chunks 2 and 3; 4 chunks lies past the end, so the step ends.
    if (uint64_t{2 * m + 2} * kImage90Chunk <= end) return StepStatus::Again;
    // Byte 0 takes SumcheckChunks90 of the image end, cut to one byte.
    const uint8_t n = static_cast<uint8_t>(SumcheckChunks90(end));
    if (GenResult r = b.image.Write(0, &n, 1); !r) return Failed(c, r);
    return StepStatus::Next;
}

std::vector<CreateImageRow> CreateImageTable90() {
    // The 92/190 table without the FSS/TCC section and the packet count, with the family's own
    // image file, writers and sumcheck.
    std::vector<CreateImageRow> rows;
    // Each row is copied, so the 92 table itself is left unchanged.
    for (CreateImageRow row : CreateImageTable92()) {
        switch (row.id) {
        case Step::CountTcc:
        case Step::WriteTcc:
        case Step::PacketCount: continue;
        case Step::Initialise: row.fn = InitialiseImageFile90; break;
        case Step::WriteDetails:
            row.fn = WriteRwyComApprTable90;
            // The ahead coders are set together with the step functions, so coding ahead uses the
            // same coders as the steps.
            row.aheadCoder = CodeEntry90;
            break;
        case Step::WriteAptRecords:
            row.fn = WriteAptRecords90;
            row.aheadRecords = kAptEncoding;
            break;
        case Step::WriteNdbRecords:
            row.fn = WriteNdbRecords90;
            row.aheadRecords = kNdbEncoding;
            break;
        case Step::WriteVorRecords:
            row.fn = WriteVorRecords90;
            row.aheadRecords = kVorEncoding;
            break;
        case Step::WriteAptIndexes:
        case Step::WriteIntIndexes:
        case Step::WriteNdbIndexes:
        // All four kinds' index steps use the signed-latitude writer, INT included, although INT
        // records stay the framework's.
        case Step::WriteVorIndexes: row.fn = WriteIndexes90; break;
        case Step::WriteHeader: row.fn = WriteImageHeader90; break;
        case Step::WriteSua: row.fn = WriteSuaSection90; break;
        case Step::Sumcheck: row.fn = CalcSumcheckBytes90; break;
        default: break;
        }
        rows.push_back(row);
    }
    return rows;
}

void InstallCreateImage90(GenModel& model) {
    InstallCreateImage(model, CreateImageTable90());
    // After the framework's end of the operation: the TOO MANY WAYPOINTS block of each kind over
    // the limit.
    auto finish = model.finishImage;
    model.finishImage = [finish](OperationContext& c) {
        // Over-limit sections are noted before the framework's finish runs, and they are reported
        // only when it returns Done.
        std::vector<std::pair<const char*, uint32_t>> over;
        // Without an image there is nothing to check.
        if (c.image) {
            for (const SectionDescriptor& d : c.image->Layout().sections) {
                if (d.recordCount > kWaypointWarning90) over.emplace_back(d.params->name, d.recordCount);
            }
        }
        const StepStatus status = finish(c);
        if (status != StepStatus::Done) return status;
        for (const auto& [name, count] : over) {
            c.AddLine("*****************WARNING*******************");
            c.AddLine("***********TOO MANY WAYPOINTS**************");
            // The count is printed as an int.
            c.AddLine(StringFormatC("The %s section has %d entries (max 32768)", name, static_cast<int>(count)));
            c.AddLine("This image should not be uploaded to a GPS unit");
            c.AddLine("It is only for use by this software package");
            c.AddLine("*******************************************");
        }
        return status;
    };
}
