// The records of a file read in slot order and put in the order of a number or text index: the
// same records in the same order as the index walk gives them, whatever the order of the slots,
// the repeated and far-apart keys, deleted slots and slots used again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "gen696/CreateImageStep696.h"
#include "gen696/RecordLoad696.h"
#include "gen696/tests/ImageRun696.h"
#include "platform/WorkerThread.h"

namespace {

using RecordsByNumber696 = ImageRun696;

struct KeyCase {
    const char* name;
    std::vector<int32_t> keys;   // faptno of the records added, fsno counting from 1
    std::vector<int32_t> erased; // fsno of the records erased before one more is added
};

const KeyCase kCases[] = {
    {"keys repeated out of slot order", {3, 1, 3, 0, 2, 1, 0, 3}, {2, 5}},
    {"keys far apart and negative", {1 << 24, 5, -7, 5, 1 << 20, -7}, {1}},
    {"keys already in order", {0, 0, 1, 2, 2, 9}, {}},
    {"every record erased but the new one", {4, 2}, {1, 2}},
};

FreqRecord Frequency(int32_t fsno, int32_t faptno) {
    FreqRecord f{};
    f.fsno = fsno;
    f.faptno = faptno;
    f.ftype = fsno * 3;
    f.freq = 11800 + fsno;
    f.frsno = -fsno;
    return f;
}

std::vector<FreqRecord> IndexWalk() {
    std::vector<FreqRecord> out;
    FreqRecord f{};
    dbif_index<FreqRecord>("faptno");
    for (bool found = dbif_first(f); found; found = dbif_next(f)) out.push_back(f);
    return out;
}

// The frequency file holding the records of `kase`.
void Fill(const KeyCase& kase) {
    // The case before leaves its records.
    FreqRecord left{};
    dbif_index<FreqRecord>("fsno");
    while (dbif_first(left)) ASSERT_EQ(dbif_del<FreqRecord>(), 1);
    int32_t fsno = 0;
    for (int32_t key : kase.keys) ASSERT_EQ(dbif_add(Frequency(++fsno, key)), 1);
    for (int32_t gone : kase.erased) {
        FreqRecord f{};
        f.fsno = gone;
        dbif_index<FreqRecord>("fsno");
        ASSERT_EQ(dbif_find(f), 1);
        ASSERT_EQ(dbif_del<FreqRecord>(), 1);
    }
    // Takes the slot erased last, ahead of records with lower keys.
    ASSERT_EQ(dbif_add(Frequency(++fsno, kase.keys.front())), 1);
}

TEST_F(RecordsByNumber696, MatchesTheIndexWalk) {
    for (const KeyCase& kase : kCases) {
        SCOPED_TRACE(kase.name);
        TestDatabase db;
        ASSERT_NO_FATAL_FAILURE(Fill(kase));
        const std::vector<FreqRecord> expected = IndexWalk();
        dbif_index<FreqRecord>("fsno");
        const ci696::Table<FreqRecord> got = ci696::RecordsByNumber(&FreqRecord::faptno);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fsno, expected[i].fsno) << "at " << i;
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(FreqRecord)), 0) << "at " << i;
        }
        // The index chosen before stays chosen: its walk starts at the lowest fsno.
        FreqRecord first{};
        ASSERT_EQ(dbif_first(first), 1);
        EXPECT_EQ(first.fsno, std::min_element(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
                                  return a.fsno < b.fsno;
                              })->fsno);
    }
}

// Read on a worker thread, inline where no thread starts, or by the taker where no read began:
// the records of the index walk all the same.
TEST_F(RecordsByNumber696, ALoadBegunOrNotGivesTheIndexWalk) {
    enum Way { kThreaded, kInline, kNotBegun };
    for (const KeyCase& kase : kCases) {
        for (const Way way : {kThreaded, kInline, kNotBegun}) {
            SCOPED_TRACE(testing::Message() << kase.name << ", way " << way);
            TestDatabase db;
            ASSERT_NO_FATAL_FAILURE(Fill(kase));
            const std::vector<FreqRecord> expected = IndexWalk();
            std::optional<platform::RefuseWorkerThreads> refusal;
            if (way == kInline) refusal.emplace();
            ci696::RecordLoad696<FreqRecord, ci696::ByNumber<FreqRecord, &FreqRecord::faptno>> load;
            if (way != kNotBegun) load.Start();
            const ci696::Table<FreqRecord> got = load.Take();
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(FreqRecord)), 0);
        }
    }
}

// A file larger than one piece of the read: records across the pieces' ends come whole.
TEST_F(RecordsByNumber696, ReadsAcrossPieces) {
    TestDatabase db;
    constexpr int32_t kCount = 5000;   // 30-byte slots: 150,000 bytes
    for (int32_t i = 1; i <= kCount; ++i) ASSERT_EQ(dbif_add(Frequency(i, (i * 7919) % 613)), 1);
    const std::vector<FreqRecord> expected = IndexWalk();
    const ci696::Table<FreqRecord> got = ci696::RecordsByNumber(&FreqRecord::faptno);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(FreqRecord)), 0);
}

// By ident: the index's order of the text up to its end (bytes after it count for nothing, bytes
// above 127 after the others), records of one ident in slot order.
TEST_F(RecordsByNumber696, TextOrderMatchesTheIndexWalk) {
    TestDatabase db;
    const char* const idents[] = {"KSEA", "BOO", "KSEA", "", "BO", "ZZZZZZZZ", "BOO", "\xC3X", "A", "ZZZZZZZY", "BO"};
    int32_t isno = 0;
    for (const char* ident : idents) {
        IntRecord i{};
        i.isno = ++isno;
        std::memset(i.iident, 'Q', sizeof i.iident);   // left after the text's end
        std::memcpy(i.iident, ident, std::min(std::strlen(ident) + 1, sizeof i.iident));
        ASSERT_EQ(dbif_add(i), 1);
    }
    IntRecord gone{};
    gone.isno = 3;
    dbif_index<IntRecord>("isno");
    ASSERT_EQ(dbif_find(gone), 1);
    ASSERT_EQ(dbif_del<IntRecord>(), 1);
    IntRecord again{};
    again.isno = ++isno;
    std::strcpy(again.iident, "BOO");
    ASSERT_EQ(dbif_add(again), 1);   // in the slot of the one erased, before the other BOOs

    std::vector<int32_t> expected;
    IntRecord i{};
    dbif_index<IntRecord>("iident");
    for (bool found = dbif_first(i); found; found = dbif_next(i)) expected.push_back(i.isno);
    const ci696::Table<IntRecord> got = ci696::RecordsByText<IntRecord>([](const IntRecord& r) -> const char* {
        return r.iident;
    });
    std::vector<int32_t> order;
    for (const IntRecord& r : got) order.push_back(r.isno);
    EXPECT_EQ(order, expected);
}

}  // namespace
