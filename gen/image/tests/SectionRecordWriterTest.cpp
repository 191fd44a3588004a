// Records coded apart and taken by the section writer in one go end as when each was coded at
// Next and committed: the same records in the image, keys, buckets, counts and refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gen/testsupport/ImageTestUtil.h"
#include "gen/image/Image.h"
#include "gen/image/SectionRecordWriter.h"
#include "gen496/ImageParams496.h"

using namespace imgtest;

namespace {

// What a writer ends with: whether the last add went through, its error, and the state and
// records it flushed to the image.
struct Outcome {
    // Whether the last commit or take succeeded; error holds its text only when it did not.
    bool ok = true;
    std::string error;
    uint32_t count = 0;
    uint32_t cityCount = 0;
    // Keys as lat, lon, facility and city in record order, so that the defaulted comparison can
    // check them.
    std::vector<std::vector<int64_t>> keys;
    // The entry of each of the kBucketCount buckets after the flush.
    std::vector<uint16_t> buckets;
    // The flushed records read back from the image file, count * recordSize bytes.
    std::vector<uint8_t> records;

    // Compares every field, so a take matches only if bytes, keys, buckets, counts and error text
    // all agree.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome when the equality check fails, showing only the status and the
// counts.
void PrintTo(const Outcome& o, std::ostream* out) {
    *out << (o.ok ? "ok" : o.error) << ", " << o.count << " records, " << o.cityCount << " with a city";
}

class TakeFixture {
public:
    // The layout is set and computed with counted INT records before the writer is made over the
    // image.
    TakeFixture(const std::string& file, uint32_t counted) {
        EXPECT_TRUE(image_.Create(file).ok());
        ImageLayout& layout = image_.Layout();
        layout.SetFixed(false, false);
        layout.namesLength = 100;
        layout.sections[kSectionInt].recordCount = counted;
        layout.Compute();
        writer_ = std::make_unique<SectionRecordWriter>(image_, kSectionInt);
    }
    SectionRecordWriter& Writer() { return *writer_; }

    Outcome Finish(bool ok, const GenResult& error) {
        Outcome o;
        o.ok = ok;
        o.error = ok ? "" : error.text;
        // Flush writes the records to the image before they are read back. Count, CityCount, Keys
        // and Buckets are taken after it.
        EXPECT_TRUE(writer_->Flush().ok());
        o.count = writer_->Count();
        o.cityCount = writer_->CityCount();
        for (const RecordSortKeys& k : writer_->Keys()) o.keys.push_back({k.lat, k.lon, k.facility, k.city});
        for (uint32_t b = 0; b < kBucketCount; ++b) o.buckets.push_back(writer_->Buckets().Entry(b));
        const SectionDescriptor& d = image_.Layout().sections[kSectionInt];
        // The count is widened to size_t before it is multiplied by the record size.
        o.records.resize(size_t{o.count} * d.params->recordSize);
        if (!o.records.empty()) {
            EXPECT_EQ(image_.Read(d.RecordOffset(0), o.records.data(), o.records.size()),
                      static_cast<long>(o.records.size()));
        }
        return o;
    }

private:
    Image image_{ImageParams496};
    std::unique_ptr<SectionRecordWriter> writer_;
};

// Records with the given idents; each one's bytes and keys differ, every other one has a city.
CodedRecords Coded(const std::vector<const char*>& idents) {
    const uint32_t size = ImageParams496.sections[kSectionInt].recordSize;
    CodedRecords c;
    c.bytes.resize(idents.size() * size);
    for (size_t i = 0; i < idents.size(); ++i) {
        // Byte j of record i is i * 31 + j + 1, so the records' bytes differ from one another.
        for (uint32_t j = 0; j < size; ++j) c.bytes[i * size + j] = static_cast<uint8_t>(i * 31 + j + 1);
        c.idents.push_back(Ident7(std::string(idents[i])));
        RecordSortKeys k;
        k.lat = static_cast<int32_t>(i * 1000);
        k.lon = -static_cast<int32_t>(i);
        // Odd records get city key i * 8 and even ones keep the default, so CityCount has both
        // kinds to tell apart.
        if (i % 2 == 1) k.city = static_cast<uint32_t>(i * 8);
        c.keys.push_back(k);
    }
    return c;
}

struct TakeCase {
    const char* title;
    uint32_t counted;                  // records the layout counts
    uint32_t committedFirst;           // of the coded ones, committed one by one before the take
    std::vector<const char*> idents;   // the records coded
    bool ok;
    const char* errorPart;             // in the refusal's text
};

class Take : public ::testing::TestWithParam<TakeCase> {};

TEST_P(Take, EndsAsRecordsCommittedOneByOne) {
    const TakeCase& t = GetParam();
    TempDir dir;
    const uint32_t size = ImageParams496.sections[kSectionInt].recordSize;
    const CodedRecords coded = Coded(t.idents);

    TakeFixture byOne(dir.File("one.img"), t.counted);
    GenResult oneError;
    bool oneOk = true;
    // Commits stop at the first refusal, so the expected outcome holds what was committed before
    // it.
    for (size_t i = 0; oneOk && i < coded.Count(); ++i) {
        std::memcpy(byOne.Writer().Next(), coded.bytes.data() + i * size, size);
        oneOk = byOne.Writer().Commit(coded.idents[i], coded.keys[i], &oneError);
    }
    const Outcome expected = byOne.Finish(oneOk, oneError);

    TakeFixture taken(dir.File("taken.img"), t.counted);
    CodedRecords rest = coded;
    // The first committedFirst records go through Next and Commit. The rest stay in the copy once
    // those are erased from it, and are handed to Take.
    for (uint32_t i = 0; i < t.committedFirst; ++i) {
        std::memcpy(taken.Writer().Next(), coded.bytes.data() + i * size, size);
        GenResult e;
        ASSERT_TRUE(taken.Writer().Commit(coded.idents[i], coded.keys[i], &e)) << e.text;
    }
    rest.bytes.erase(rest.bytes.begin(), rest.bytes.begin() + size_t{t.committedFirst} * size);
    rest.idents.erase(rest.idents.begin(), rest.idents.begin() + t.committedFirst);
    rest.keys.erase(rest.keys.begin(), rest.keys.begin() + t.committedFirst);
    GenResult takeError;
    // Take receives the remaining records by move. The writer must then hold exactly what the
    // one-by-one commits gave.
    const bool takeOk = taken.Writer().Take(std::move(rest), &takeError);
    const Outcome got = taken.Finish(takeOk, takeError);

    EXPECT_EQ(got.ok, t.ok);
    // Committing one by one must also reach the expected result, so both paths accept and refuse
    // the same cases.
    EXPECT_EQ(expected.ok, t.ok);
    if (!t.ok) { EXPECT_NE(got.error.find(t.errorPart), std::string::npos) << got.error; }
    EXPECT_EQ(got, expected);
}

// MoreThanCounted codes five records into a layout counting three, and must be refused with "than
// counted". AnIdentWithoutBucket starts an ident with '#', and its refusal names that ident.
// NothingCoded takes an empty set.
INSTANTIATE_TEST_SUITE_P(
    SectionRecordWriter, Take,
    ::testing::Values(
        TakeCase{"AllCounted", 5, 0, {"ALPHA", "BRAVO", "BRAVO2", "C1", "ZULU"}, true, ""},
        TakeCase{"FewerThanCounted", 6, 0, {"ALPHA", "BRAVO", "C1", "ZULU"}, true, ""},
        TakeCase{"AfterOneCommitted", 4, 1, {"ALPHA", "BRAVO", "C1", "ZULU"}, true, ""},
        TakeCase{"MoreThanCounted", 3, 0, {"ALPHA", "BRAVO", "C1", "DELTA", "ZULU"}, false, "than counted"},
        TakeCase{"AnIdentWithoutBucket", 4, 0, {"ALPHA", "BRAVO", "#X", "ZULU"}, false, "#X"},
        TakeCase{"NothingCoded", 2, 0, {}, true, ""}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.title); });

}  // namespace
