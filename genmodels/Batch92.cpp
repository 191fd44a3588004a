#include "genmodels/Batch92.h"

#include <charconv>
#include <string>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"

namespace {

constexpr size_t kRwyFields92 = 9;
constexpr size_t kPictureField = 9;
constexpr size_t kPictureWordDigits = 8;
// The picture kind of a runway that a batch line adds.
constexpr int32_t kNewPictureKind = static_cast<int32_t>(0xF0000000u);

// The word as the runway's picture, without flags or picture start; its ends and kind as Create
// ISAM gives them back from the picture.
void StorePictureWord(const RunwayFields& f, RwyRecord& rec) {
    rec.rsl = f.rsl;
    rec.rflags = -1;
    rec.rpicst = 0;
    rec.rpic = f.rpic;
    const uint32_t kind = RunwayPictureEnds(rec.rpicst, rec.rpic, &rec.rnpic, &rec.rnpic2);
    rec.rpicfl = static_cast<int32_t>((static_cast<uint32_t>(rec.rpicfl) & ~3u) | kind);
}

}  // namespace

bool ReadPictureWord(std::string_view text, uint32_t* word) {
    if (text.empty() || text.size() > kPictureWordDigits || text == "0") return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *word, 16);
    return error == std::errc() && end == text.data() + text.size();
}

int BatchAddRwyPictureWord(BatchContext& c) {
    uint32_t word = 0;
    if (c.line.count != kRwyFields92 || !ReadPictureWord(c.line.Field(kPictureField), &word)) return BatchAddRwy(c);
    static const RunwayAddRules rules{
        DefaultRunwayFieldRules(), false, true, kNewPictureKind, StorePictureWord,
        [](BatchContext& b, AptRecord& apt, const RunwayFields&) { ClearBriefMark(b, apt); }};
    // The framework's form of three words carries the word; the record takes it without flags.
    BatchLine line = c.line;
    line.MutableField(kPictureField) = StringFormatC("00 0000 %08x", word);
    BatchContext words{line, c.next, c.session, c.csno, c.now, {}};
    const int result = AddRunwayRecord(words, rules);
    c.reason = std::move(words.reason);
    return result;
}

int BatchAddUpdRWY92(BatchContext& c) {
    if (c.line.count != kRwyFields92) return kBatchErrFc;
    return BatchAddRwyPictureWord(c);
}

int BatchAddUpdUSR92(BatchContext& c) {
    if (c.line.Field(3).size() > kUserIdentLimit92) return kBatchErrF3;
    return BatchAddUsr(c);
}

int BatchAddUpdFRQ92(BatchContext& c) { return BatchAddFrq(c, false); }

BatchHandlerTable BatchHandlers92() {
    BatchHandlerTable t = DefaultBatchHandlers();
    t.add[kBatchRwy] = BatchAddUpdRWY92;
    t.add[kBatchUsr] = BatchAddUpdUSR92;
    t.add[kBatchFrq] = BatchAddUpdFRQ92;
    return t;
}

BatchHandlerTable BatchHandlers90() {
    BatchHandlerTable t = DefaultBatchHandlers();
    t.add[kBatchRwy] = BatchAddRwyPictureWord;
    return t;
}
