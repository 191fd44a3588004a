// Create Image, steps 21 to 28: the APT, INT, NDB and VOR records, each section followed by its
// indexes; each step is done whole at its first call, counted as a record or an index entry per
// call.
#include "gen/createimage/CreateImageSteps.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/image/IndexWriter.h"
#include "gen/shell/OperationContext.h"
#include "gen/image/FieldCoding.h"

#include <utility>

namespace {

constexpr size_t kMaxRecordBytes = 32;

GenResult EncodeApt(const CreateImageBuild& b, size_t i, uint8_t* out, std::string* ident) {
    AptRecordInput in;
    if (GenResult r = AptInputFrom(b.apts[i], b.cmap, b.names, &in); !r) return r;
    in.detailValue = b.words[i].value;
    in.detailIsOffset = b.words[i].isOffset;
    *ident = in.ident;
    return EncodeAptRecord(b.params, in, out);
}

GenResult EncodeInt(const CreateImageBuild& b, size_t i, uint8_t* out, std::string* ident) {
    IntRecordInput in;
    if (GenResult r = IntInputFrom(b.ints[i], b.cmap, &in); !r) return r;
    *ident = in.ident;
    return EncodeIntRecord(b.params, in, out);
}

GenResult EncodeNdb(const CreateImageBuild& b, size_t i, uint8_t* out, std::string* ident) {
    NdbRecordInput in;
    if (GenResult r = NdbInputFrom(b.ndbs[i], b.cmap, b.names, &in); !r) return r;
    *ident = in.ident;
    return EncodeNdbRecord(b.params, in, out);
}

GenResult EncodeVor(const CreateImageBuild& b, size_t i, uint8_t* out, std::string* ident) {
    VorRecordInput in;
    if (GenResult r = VorInputFrom(b.vors[i], b.cmap, b.names, &in); !r) return r;
    *ident = in.ident;
    return EncodeVorRecord(b.params, in, out);
}

}  // namespace

StepStatus EndWholeStep(OperationContext& c, CreateImageBuild& b, uint32_t calls, uint32_t failedAt, GenResult r) {
    const uint32_t last = r ? calls - 1 : failedAt;
    if (last == 0) return r ? StepStatus::Next : Failed(c, r);
    b.wholeStep = true;
    b.wholeResult = std::move(r);
    b.wholeLastCall = last;
    return StepStatus::Again;
}

StepStatus LaterWholeStepCall(OperationContext& c, CreateImageBuild& b) {
    if (!b.wholeStep) return Failed(c, GenResult::Internal("Program error: a step done whole was called again"));
    if (c.calls < b.wholeLastCall) return StepStatus::Again;
    b.wholeStep = false;
    const GenResult r = std::exchange(b.wholeResult, GenResult::Ok());
    return r ? StepStatus::Next : Failed(c, r);
}

StepStatus WriteSectionRecords(OperationContext& c, CreateImageBuild& b, int section, size_t count,
                               RecordEncoder encode) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        b.records = std::make_unique<SectionRecordWriter>(b.image, section);
        uint8_t record[kMaxRecordBytes];
        std::string ident;
        GenResult r;
        size_t i = 0;
        for (; i < count && r; ++i) {
            r = encode(b, i, record, &ident);
            if (r) r = b.records->Add(record, ident);
        }
        // The records before a failed one are in the image, as when written one by one.
        GenResult written = b.records->Flush();
        *calls = static_cast<uint32_t>(count) + 1;
        *failedAt = static_cast<uint32_t>(r ? count : i - 1);
        return r ? written : r;
    });
}

StepStatus StepWriteAptRecords(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionApt, b.apts.size(), EncodeApt);
}
StepStatus StepWriteIntRecords(OperationContext& c, CreateImageBuild& b) {
    const StepStatus status = WriteSectionRecords(c, b, kSectionInt, b.ints.size(), EncodeInt);
    if (status == StepStatus::Next) std::vector<IntRecord>().swap(b.ints);
    return status;
}
StepStatus StepWriteNdbRecords(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionNdb, b.ndbs.size(), EncodeNdb);
}
StepStatus StepWriteVorRecords(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionVor, b.vors.size(), EncodeVor);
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
