// Create Image, steps 21 to 28: the APT, INT, NDB and VOR records, each section followed by its
// indexes; each step is done whole at its first call, counted as a record or an index entry per
// call.
#include "gen/createimage/CreateImageSteps.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/image/IndexWriter.h"
#include "gen/shell/OperationContext.h"
#include "gen/image/FieldCoding.h"

#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace {

// Adds the records coded so far to the writer and answers as WriteSection: `count` records
// in all, the ones from coded.records.Count() on not coded (the first of them failed with
// coded.failure when there are any).
StepStatus TakeSection(OperationContext& c, CreateImageBuild& b, int section, size_t count, CodedAhead::Result coded) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        b.records = std::make_unique<SectionRecordWriter>(b.image, section);
        SectionRecordWriter& records = *b.records;
        GenResult r = coded.failure;
        const size_t made = coded.records.Count();
        const size_t i = records.Take(std::move(coded.records), &r) ? made : records.Count();
        GenResult written = records.Flush();
        *calls = static_cast<uint32_t>(count) + 1;
        *failedAt = static_cast<uint32_t>(i < count ? i : count);
        return i < count ? r : written;
    });
}

// Codes the section's records in one pass, each in its place in the writer's buffer:
// code(i, out, ident, keys, error) codes record i and gives its sort keys. The records before a failed one are in the
// image, as when written one by one.
template <class Code>
StepStatus WriteSection(OperationContext& c, CreateImageBuild& b, int section, size_t count, Code code) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        b.records = std::make_unique<SectionRecordWriter>(b.image, section);
        SectionRecordWriter& records = *b.records;
        GenResult r;
        size_t i = 0;
        for (; i < count; ++i) {
            Ident7 ident;
            RecordSortKeys keys;
            const bool committed = code(i, records.Next(), &ident, &keys, &r) && records.Commit(ident, keys, &r);
            if (!committed) break;
        }
        GenResult written = records.Flush();
        *calls = static_cast<uint32_t>(count) + 1;
        *failedAt = static_cast<uint32_t>(i < count ? i : count);
        return i < count ? r : written;
    });
}

}  // namespace

namespace {

// WriteSection's coder from one that answers a GenResult (record i into `out`, its ident into
// `ident`): the sort keys are read back from the coded record by keys(record, &keys).
template <class Encode, class Keys>
auto WithReadKeys(Encode encode, Keys keys) {
    return [encode, keys](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* k, GenResult* error) {
        *error = encode(i, out, ident);
        if (!error->ok()) return false;
        keys(out, k);
        return true;
    };
}

// The keys as the section's writer reads them.
auto WriterKeys(const CreateImageBuild& b) {
    return [&b](const uint8_t* record, RecordSortKeys* keys) { b.records->ReadKeys(record, keys); };
}

}  // namespace

StepStatus WriteSectionRecords(OperationContext& c, CreateImageBuild& b, int section, size_t count,
                               RecordEncoder encode) {
    return WriteSection(c, b, section, count,
                        WithReadKeys([&](size_t i, uint8_t* out, Ident7* ident) { return encode(b, i, out, ident); },
                                     WriterKeys(b)));
}

namespace {

// The APT records coded ahead with a zero word, each given its airport's word by put(i, record).
// The records end at the first one whose word does not fit or that failed ahead: that one is
// coded again here with its word by recode(i, record, &failure), for its failure as the step
// would have met it.
template <class Put, class Recode>
CodedAhead::Result WithAirportWords(const CreateImageBuild& b, size_t count, CodedAhead::Result coded, Put put,
                                    Recode recode) {
    const uint32_t size = b.params.sections[kSectionApt].recordSize;
    CodedRecords& records = coded.records;
    size_t i = 0;
    while (i < records.Count() && put(i, records.bytes.data() + i * size)) ++i;
    if (i < count) {
        records.idents.resize(i);
        records.keys.resize(i);
        std::vector<uint8_t> out(size);
        coded.failure = GenResult::Ok();
        recode(i, out.data(), &coded.failure);
    }
    return coded;
}

}  // namespace

// The coder of a section is built at the step's first call only: the later calls only count.
StepStatus StepWriteAptRecords(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    const PointSectionCoder coder(b.params, kSectionApt, &b.cmap, &b.names);
    const size_t count = b.apts.size();
    const auto code = [&](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) {
        return coder.Apt(b.apts[i], b.words[i].value, b.words[i].isOffset, out, ident, keys, error);
    };
    if (!b.ahead[kSectionApt].Started()) return WriteSection(c, b, kSectionApt, count, code);
    CodedAhead::Result coded = WithAirportWords(
        b, count, b.ahead[kSectionApt].Take(),
        [&](size_t i, uint8_t* record) { return coder.PutAptDetail(b.words[i].value, b.words[i].isOffset, record); },
        [&](size_t i, uint8_t* out, GenResult* failure) {
            Ident7 ident;
            RecordSortKeys keys;
            (void)code(i, out, &ident, &keys, failure);
        });
    return TakeSection(c, b, kSectionApt, count, std::move(coded));
}

namespace {

// Begins coding `records` of `section` ahead with the section's coder, when the table codes them
// with `step`: code(coder, record, out, ident, keys, error).
template <class Record, class Code>
void StartCodingAhead(const OperationContext& c, CreateImageBuild& b, int section,
                      std::type_identity_t<std::span<const Record>> records, CreateImageStepFn step, Code code) {
    if (records.empty() || !TableRunsStep(c, step)) return;
    // INT records have no names: the names table may be under way.
    const PointSectionCoder coder(b.params, section, &b.cmap, section == kSectionInt ? nullptr : &b.names);
    b.ahead[section].Start(records.size(), b.params.sections[section].recordSize,
                           [coder, code, records](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* keys,
                                                   GenResult* error) {
                               return std::invoke(code, coder, records[i], out, ident, keys, error);
                           });
}

// StartCodingAhead with the coder's method for the records (`coder.*code`).
template <class Record>
void StartAhead(const OperationContext& c, CreateImageBuild& b, int section,
                std::type_identity_t<std::span<const Record>> records, CreateImageStepFn step,
                bool (PointSectionCoder::*code)(const Record&, uint8_t*, Ident7*, RecordSortKeys*, GenResult*) const) {
    StartCodingAhead<Record>(c, b, section, records, step, code);
}

// The records of a section coded ahead when they were, else coded here.
template <class Code>
StepStatus WriteOrTake(OperationContext& c, CreateImageBuild& b, int section, size_t count, Code code) {
    if (b.ahead[section].Started()) return TakeSection(c, b, section, count, b.ahead[section].Take());
    return WriteSection(c, b, section, count, code);
}

}  // namespace

StepStatus WriteSectionRecords(OperationContext& c, CreateImageBuild& b, int section, size_t count,
                               const SectionEncoding& encoding) {
    if (c.calls != 0) return b.whole.Answer(c);
    const PointSectionCoder coder(b.params, section, &b.cmap, &b.names, encoding.checks);
    const auto encode = [&](size_t i, uint8_t* out, Ident7* ident) { return encoding.encode(b, coder, i, out, ident); };
    if (!encoding.putWord || !b.ahead[section].Started()) {
        return WriteOrTake(c, b, section, count, WithReadKeys(encode, WriterKeys(b)));
    }
    CodedAhead::Result coded = WithAirportWords(
        b, count, b.ahead[section].Take(), [&](size_t i, uint8_t* record) { return encoding.putWord(b, i, record); },
        [&](size_t i, uint8_t* out, GenResult* failure) {
            Ident7 ident;
            *failure = encode(i, out, &ident);
        });
    return TakeSection(c, b, section, count, std::move(coded));
}

namespace {

// Begins coding `count` records of `section` ahead with the encoding the row of step `id` names.
void StartEncodedAhead(const OperationContext& c, CreateImageBuild& b, int section, size_t count, CreateImageStep id) {
    const SectionEncoding encoding = TableAheadRecords(c, id);
    // Records that take a word later are coded with a zero word.
    const PointRecordEncoder encode = encoding.putWord ? encoding.zeroWord : encoding.encode;
    if (count == 0 || !encode || b.ahead[section].Started()) return;
    const SectionParams& params = *b.image.Layout().sections[section].params;
    const PointSectionCoder coder(b.params, section, &b.cmap, &b.names, encoding.checks);
    const RecordKeyReader keys(b.image.Params(), params);
    const CreateImageBuild& build = b;
    b.ahead[section].Start(
        count, params.recordSize,
        WithReadKeys([&build, coder, encode](size_t i, uint8_t* out, Ident7* ident) {
                         return encode(build, coder, i, out, ident);
                     },
                     [keys](const uint8_t* record, RecordSortKeys* k) { keys.Read(record, k); }));
}

}  // namespace

void StartIntRecordsAhead(const OperationContext& c, CreateImageBuild& b) {
    if (b.ints.empty() || !TableRunsStep(c, StepWriteIntRecords) || b.ahead[kSectionInt].Started()) return;
    // The coding takes the table and frees it as it ends: the largest table goes before the
    // airport table and the named sections are coded, not after their records are written.
    auto ints = std::make_shared<const RecordTable<IntRecord>>(std::move(b.ints));
    RecordTable<IntRecord>().swap(b.ints);
    b.intCount = ints->size();
    const PointSectionCoder coder(b.params, kSectionInt, &b.cmap);
    b.ahead[kSectionInt].Start(b.intCount, b.params.sections[kSectionInt].recordSize,
                               [coder, ints = std::move(ints)](size_t i, uint8_t* out, Ident7* ident,
                                                               RecordSortKeys* keys, GenResult* error) {
                                   return coder.Int((*ints)[i], out, ident, keys, error);
                               });
}
void StartNamedRecordsAhead(const OperationContext& c, CreateImageBuild& b) {
    // The airports' words come later (the rwy/com/appr table): coded with a zero word here, they
    // are put in by the step.
    StartCodingAhead<AptRecord>(c, b, kSectionApt, b.apts, StepWriteAptRecords,
                                [](const PointSectionCoder& coder, const AptRecord& rec, uint8_t* out, Ident7* ident,
                                   RecordSortKeys* keys, GenResult* error) {
                                    return coder.Apt(rec, 0, false, out, ident, keys, error);
                                });
    StartAhead(c, b, kSectionNdb, b.ndbs, StepWriteNdbRecords, &PointSectionCoder::Ndb);
    StartAhead(c, b, kSectionVor, b.vors, StepWriteVorRecords, &PointSectionCoder::Vor);
    StartEncodedAhead(c, b, kSectionApt, b.apts.size(), CreateImageStep::WriteAptRecords);
    StartEncodedAhead(c, b, kSectionNdb, b.ndbs.size(), CreateImageStep::WriteNdbRecords);
    StartEncodedAhead(c, b, kSectionVor, b.vors.size(), CreateImageStep::WriteVorRecords);
}

StepStatus StepWriteIntRecords(OperationContext& c, CreateImageBuild& b) {
    StepStatus status = StepStatus::Again;
    if (c.calls != 0) {
        status = b.whole.Answer(c);
    } else {
        const PointSectionCoder coder(b.params, kSectionInt, &b.cmap);
        const size_t count = b.ahead[kSectionInt].Started() ? b.intCount : b.ints.size();
        status = WriteOrTake(c, b, kSectionInt, count,
                             [&](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) {
                                 return coder.Int(b.ints[i], out, ident, keys, error);
                             });
    }
    if (status == StepStatus::Next) RecordTable<IntRecord>().swap(b.ints);
    return status;
}
StepStatus StepWriteNdbRecords(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    const PointSectionCoder coder(b.params, kSectionNdb, &b.cmap, &b.names);
    return WriteOrTake(c, b, kSectionNdb, b.ndbs.size(),
                       [&](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) {
                           return coder.Ndb(b.ndbs[i], out, ident, keys, error);
                       });
}
StepStatus StepWriteVorRecords(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    const PointSectionCoder coder(b.params, kSectionVor, &b.cmap, &b.names);
    return WriteOrTake(c, b, kSectionVor, b.vors.size(),
                       [&](size_t i, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) {
                           return coder.Vor(b.vors[i], out, ident, keys, error);
                       });
}

// At the end of the indexes the records writer with its bucket table is freed.
StepStatus StepWriteIndexes(OperationContext& c, CreateImageBuild& b) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        IndexWriter index(b.image, *b.records);
        GenResult r = index.Run(calls);
        *failedAt = *calls - 1;
        if (r) b.records.reset();
        return r;
    });
}
