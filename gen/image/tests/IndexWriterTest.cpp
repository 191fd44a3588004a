// The index writer: buckets, grid-order index, name indexes and grid cells of a section.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>

#include "gen/testsupport/ImageTestUtil.h"
#include "gen/image/FieldCoding.h"
#include "gen496/ImageParams496.h"

using namespace imgtest;

namespace {

constexpr int32_t kDegree = 11930465;

struct Rec {
    const char* ident;
    double lat;
    double lon;
    int facility;  // bit position, -1 absent
    int city;
};

// Writes the records into the APT (or INT) section of a fresh 495/496 image.
class IndexFixture : public ::testing::Test {
protected:
    void Build(int section, const std::vector<Rec>& recs, uint32_t countedCities) {
        ASSERT_TRUE(image.Create(dir.File("i.img")).ok());
        ImageLayout& layout = image.Layout();
        layout.SetFixed(false, false);
        layout.namesLength = 100;
        layout.sections[section].recordCount = static_cast<uint32_t>(recs.size());
        layout.sections[section].cityCount = countedCities;
        layout.Compute();
        writer = std::make_unique<SectionRecordWriter>(image, section);
        for (const Rec& r : recs) {
            std::vector<uint8_t> bytes(ImageParams496.sections[section].recordSize);
            GenResult res;
            if (section == kSectionApt) {
                AptRecordInput in;
                in.ident = ImageIdent(r.ident);
                in.lat = static_cast<int32_t>(r.lat * kDegree);
                in.lon = static_cast<int32_t>(r.lon * kDegree);
                in.facility = r.facility < 0 ? NamePosition::Absent() : NamePosition::At(r.facility);
                in.city = r.city < 0 ? NamePosition::Absent() : NamePosition::At(r.city);
                res = EncodeAptRecord(ImageParams496, in, bytes.data());
            } else {
                IntRecordInput in;
                in.ident = ImageIdent(r.ident);
                in.lat = static_cast<int32_t>(r.lat * kDegree);
                in.lon = static_cast<int32_t>(r.lon * kDegree);
                res = EncodeIntRecord(ImageParams496, in, bytes.data());
            }
            ASSERT_TRUE(res.ok()) << res.text;
            ASSERT_TRUE(writer->Add(bytes.data(), ImageIdent(r.ident)).ok());
        }
    }
    std::vector<uint16_t> Entries(uint32_t start, uint32_t count) {
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < count; ++i) v.push_back(static_cast<uint16_t>(image.ReadU16(start + 2 * i)));
        return v;
    }

    TempDir dir;
    Image image{ImageParams496};
    std::unique_ptr<SectionRecordWriter> writer;
};

TEST_F(IndexFixture, AirportIndexesAndCells) {
    // Records 0, 2 and 3 share the box at the origin (-1 degree truncates to row 0); two
    // facility names begin in the same byte (bits 8 and 9) and keep their alphabetical order.
    Build(kSectionApt,
          {{"AAAA", 0.5, 0.5, 9, -1}, {"BBBB", 30, 10, 8, 100}, {"CCCC", 0.6, 0.7, -1, 50}, {"DDDD", -1, 0.1, 200, -1}},
          2);
    IndexWriter index(image, *writer);
    int calls = 0;
    bool done = false;
    while (!done) {
        ASSERT_TRUE(index.Step(&done).ok());
        ++calls;
    }
    EXPECT_GT(calls, 164 + 4 + 2 + 4);  // one entry per call
    const SectionDescriptor& d = image.Layout().sections[kSectionApt];
    EXPECT_EQ(image.ReadU16(d.infoStart), 4u);
    EXPECT_EQ(image.ReadU16(d.infoStart + 2 + 2 * 0), 0u);   // 'A' group
    EXPECT_EQ(image.ReadU16(d.infoStart + 2 + 2 * 4), 1u);   // 'B'
    EXPECT_EQ(image.ReadU16(d.infoStart + 2 + 2 * 12), 3u);  // 'D'
    EXPECT_EQ(image.ReadU16(d.infoStart + 2 + 2 * 1), 0xFFFFu);
    EXPECT_EQ(Entries(d.gridIndexStart, 4), (std::vector<uint16_t>{0, 2, 3, 1}));
    EXPECT_EQ(Entries(d.cityIndexStart, 2), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(Entries(d.facilityIndexStart, 4), (std::vector<uint16_t>{1, 0, 3, 2}));

    // Two cells: the origin's (cell 1638, box 8190 first) and the one of record 1.
    ASSERT_EQ(d.cellCount, 2u);
    std::vector<uint8_t> cells(50);
    ASSERT_EQ(image.Read(d.cellsStart, cells.data(), cells.size()), 50);
    uint8_t corner[5];
    EncodeCellCorner(1638, corner);
    EXPECT_TRUE(std::equal(corner, corner + 5, cells.begin()));
    EXPECT_EQ(GetU16(&cells[5]), 3u);
    EXPECT_EQ(GetU16(&cells[7]), 0u);
    for (int b = 1; b < 5; ++b) {
        EXPECT_EQ(GetU16(&cells[5 + 4 * b]), 0u);
        EXPECT_EQ(GetU16(&cells[7 + 4 * b]), 0xFFFFu);
    }
    const int32_t box = GridBox(30 * kDegree & ~0x7FF, 10 * kDegree & ~0x7FF);
    EncodeCellCorner(static_cast<uint32_t>(box / 5), corner);
    EXPECT_TRUE(std::equal(corner, corner + 5, cells.begin() + 25));
    EXPECT_EQ(GetU16(&cells[25 + 5 + 4 * (box % 5)]), 1u);
    EXPECT_EQ(GetU16(&cells[25 + 7 + 4 * (box % 5)]), 3u);
    // The layout now places the INT area behind the cells.
    EXPECT_EQ(image.Layout().sections[kSectionInt].recordsStart, d.cellsStart + 50);
}

// A section's worth of airports: many to a grid box, on both sides of the equator and of the
// prime meridian, names far apart in the table, repeated and absent. The indexes are those of a
// stable sort (by grid box, by city and by facility position, absent names last, ties by record
// number) and every box's count and first entry match the grid index.
TEST_F(IndexFixture, IndexesOfManyRecordsAreStableSortsOfTheirKeys) {
    std::vector<std::string> idents;
    std::vector<Rec> recs;
    uint32_t cities = 0;
    for (int i = 0; i < 700; ++i) {
        idents.push_back({static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26), 'X', 'Y'});
        const int facility = i % 9 == 0 ? -1 : (i * 7919) % 300000;
        const int city = i % 4 == 0 ? -1 : (i * 104729) % 5000 * 60;
        cities += city >= 0;
        recs.push_back({nullptr, (i % 13) * 7.5 - 45.2, (i % 17) * 21.0 - 170.4 + (i % 3) * 0.3, facility, city});
    }
    for (size_t i = 0; i < recs.size(); ++i) recs[i].ident = idents[i].c_str();
    Build(kSectionApt, recs, cities);
    const std::vector<RecordSortKeys> keys = writer->Keys();
    ASSERT_TRUE(IndexWriter(image, *writer).Run().ok());

    const auto stableOrder = [&](auto key) {
        std::vector<uint16_t> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
        std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return key(keys[a]) < key(keys[b]); });
        return order;
    };
    const auto box = [](const RecordSortKeys& k) { return GridBox(k.lat, k.lon); };
    const std::vector<uint16_t> grid = stableOrder(box);
    const SectionDescriptor& d = image.Layout().sections[kSectionApt];
    EXPECT_EQ(Entries(d.gridIndexStart, 700), grid);
    std::vector<uint16_t> byCity = stableOrder([](const RecordSortKeys& k) { return k.city; });
    byCity.resize(cities);
    EXPECT_EQ(Entries(d.cityIndexStart, cities), byCity);
    EXPECT_EQ(Entries(d.facilityIndexStart, 700), stableOrder([](const RecordSortKeys& k) { return k.facility; }));

    std::vector<uint8_t> cells(size_t{d.cellCount} * kGridCellSize);
    ASSERT_EQ(image.Read(d.cellsStart, cells.data(), cells.size()), static_cast<int>(cells.size()));
    uint32_t seen = 0;
    for (uint32_t c = 0; c < d.cellCount; ++c) {
        for (uint32_t b = 0; b < kBoxesPerCell; ++b) {
            const uint16_t count = GetU16(&cells[c * kGridCellSize + 5 + 4 * b]);
            const uint16_t first = GetU16(&cells[c * kGridCellSize + 7 + 4 * b]);
            if (count == 0) {
                EXPECT_EQ(first, 0xFFFFu);
                continue;
            }
            ASSERT_LE(first + count, 700);
            const int32_t of = box(keys[grid[first]]);
            EXPECT_EQ(of % kBoxesPerCell, static_cast<int32_t>(b));
            for (uint32_t i = first; i < first + count; ++i) EXPECT_EQ(box(keys[grid[i]]), of);
            if (first + count < 700) { EXPECT_NE(box(keys[grid[first + count]]), of); }
            seen += count;
        }
    }
    EXPECT_EQ(seen, 700u);
}

// Each stage is made at its first call, the calls after it only count: 164 buckets, an entry per
// call of each index (one call for an empty one), a record per call for the boxes, a cell per
// call and one for the end. Run counts the same calls.
struct CallsCase {
    int section;
    std::vector<Rec> recs;
    uint32_t cities;
    uint32_t calls;
};

const CallsCase kCallsCases[] = {
    // 4 grid + 2 city + 4 facility + 4 boxes + 2 cells + the end.
    {kSectionApt,
     {{"AAAA", 0.5, 0.5, 9, -1}, {"BBBB", 30, 10, 8, 100}, {"CCCC", 0.6, 0.7, -1, 50}, {"DDDD", -1, 0.1, 200, -1}},
     2,
     164 + 4 + 2 + 4 + 4 + 2 + 1},
    // An empty city index still takes its call.
    {kSectionApt, {{"AAAA", 1, 1, 0, -1}, {"ABCD", 2, 2, 30, -1}}, 0, 164 + 2 + 1 + 2 + 2 + 1 + 1},
    // No name indexes.
    {kSectionInt,
     {{"ALPHA", 9.9, 9.9, -1, -1}, {"BRAVO", 9.95, 9.95, -1, -1}, {"ZULU", -40, -100, -1, -1}},
     0,
     164 + 3 + 3 + 2 + 1},
};

class IndexCalls : public IndexFixture, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(IndexCalls, StepsAndRunCountOneCallPerEntry) {
    const auto [which, byStep] = GetParam();
    const CallsCase& k = kCallsCases[which];
    Build(k.section, k.recs, k.cities);
    IndexWriter index(image, *writer);
    uint32_t calls = 0;
    if (byStep) {
        for (bool done = false; !done; ++calls) ASSERT_TRUE(index.Step(&done).ok());
        bool done = false;
        ASSERT_TRUE(index.Step(&done).ok());
        EXPECT_TRUE(done);
    } else {
        ASSERT_TRUE(index.Run(&calls).ok());
    }
    EXPECT_EQ(calls, k.calls);
    const SectionDescriptor& d = image.Layout().sections[k.section];
    EXPECT_EQ(image.ReadU16(d.infoStart), k.recs.size());
    EXPECT_EQ(d.recordCount, k.recs.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexCalls,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kCallsCases)), ::testing::Bool()));

TEST_F(IndexFixture, NoCityNamesGiveAnEmptyCityIndex) {
    Build(kSectionApt, {{"AAAA", 1, 1, 0, -1}, {"ABCD", 2, 2, 30, -1}}, 0);
    ASSERT_TRUE(IndexWriter(image, *writer).Run().ok());
    const SectionDescriptor& d = image.Layout().sections[kSectionApt];
    EXPECT_EQ(d.cityIndexStart, d.facilityIndexStart + 4);
    EXPECT_EQ(d.recordsStart, d.cityIndexStart);
    EXPECT_EQ(Entries(d.facilityIndexStart, 2), (std::vector<uint16_t>{0, 1}));
}

TEST_F(IndexFixture, IntersectionsHaveNoNameIndexes) {
    Build(kSectionInt, {{"ALPHA", 9.9, 9.9, -1, -1}, {"BRAVO", 9.95, 9.95, -1, -1}, {"ZULU", -40, -100, -1, -1}}, 0);
    ASSERT_TRUE(IndexWriter(image, *writer).Run().ok());
    const SectionDescriptor& d = image.Layout().sections[kSectionInt];
    EXPECT_EQ(d.gridIndexStart, d.recordsStart + 27);
    EXPECT_EQ(Entries(d.gridIndexStart, 3), (std::vector<uint16_t>{2, 0, 1}));
    EXPECT_EQ(d.cellCount, 2u);
}

TEST_F(IndexFixture, CountsThatDisagreeWithTheLayoutAreProgramErrors) {
    Build(kSectionApt, {{"AAAA", 1, 1, 0, 5}}, 0);  // one city name, none counted
    const GenResult r = IndexWriter(image, *writer).Run();
    EXPECT_EQ(r.code, GenCode::InternalError);
    EXPECT_NE(r.text.find("city"), std::string::npos);

    // A record beyond the count is refused before it could overwrite the indexes.
    std::vector<uint8_t> rec(19, 0);
    const GenResult more = writer->Add(rec.data(), ImageIdent("ZZZZ"));
    EXPECT_EQ(more.code, GenCode::InternalError);
}

TEST(SectionRecordWriter, SixteenBitRecordLimit) {
    TempDir dir;
    Image image(ImageParams496);
    ASSERT_TRUE(image.Create(dir.File("l.img")).ok());
    image.Layout().sections[kSectionInt].recordCount = 70000;
    image.Layout().Compute();
    SectionRecordWriter writer(image, kSectionInt);
    std::vector<uint8_t> rec(9, 0);
    GenResult r;
    uint32_t written = 0;
    while ((r = writer.Add(rec.data(), ImageIdent("AAAAA"))).ok()) ++written;
    EXPECT_EQ(written, 65535u);
    EXPECT_EQ(r.code, GenCode::DataError);
    EXPECT_NE(r.text.find("limit 65535"), std::string::npos) << r.text;
}

}  // namespace
