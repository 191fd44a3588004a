// The files the counts walk, read in slot order (on a thread or inline) and put in the order of
// their indexes: the same records in the same order as the index walk, on a database made to
// try the indexes' rules (case, blanks, bytes above 127, keys that fill the field, bytes after a
// key's end, repeated keys, slots used again).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dblib/DbDir.h"
#include "dblib/Transaction.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/createimage/IndexOrderLoad.h"
#include "gen/testsupport/CreateImageTestSupport.h"
#include "platform/WorkerThread.h"

namespace cimgtest {
namespace {

using namespace std::string_literals;

// A key's bytes: the text, its terminator when it leaves room, and 'Q' after.
template <size_t N>
void SetKey(char (&field)[N], const std::string& text) {
    std::memset(field, 'Q', N);
    std::memcpy(field, text.data(), std::min(text.size() + 1, N));
}

// Idents out of order, alike but for case, blanks or a top-bit byte, filling the field, and
// repeated (the repeats apart in the file).
const std::vector<std::string> kIdents = {
    "KSEA", "ksea", "K SEA", " KSEA", "KSEA ", "", "\xC3X", "\x7FX", "ZZZZZZZZ", "ZZZZZZZY",
    "BOO",  "BO",   "BOO",   "KSEA",  "A",     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "ksea", "BOO",
};

// Names alike in their first 8, 16 and 24 bytes, a shorter one before its longer forms, names
// that fill the field, case, blanks and top-bit bytes.
const std::vector<std::string> kNames = {
    "NEW YORK CITY NORTH", "NEW YORK", "NEW YORK CITY", "NEW YORK CITY NORTG", "new york",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01233", "ABCDEFGHIJKLMNOPQRSTUVWX",
    "ABCDEFGHIJKLMNOP", "ABCDEFGH", "\xC9" "COLE FIELD", " LEADING", "TRAILING ", "Z", "A",
};

template <class Record>
std::vector<Record> IndexWalk(const char* index) {
    std::vector<Record> out;
    Record record{};
    dbif_index<Record>(index);
    for (bool found = dbif_first(record); found; found = dbif_next(record)) out.push_back(record);
    return out;
}

// The load of a file by the text index `index` on `key` against the index walk.
template <class Record, size_t N>
void ExpectIndexOrder(const char* index, char (Record::*key)[N], size_t atLeast) {
    SCOPED_TRACE(index);
    const std::vector<Record> expected = IndexWalk<Record>(index);
    ASSERT_GE(expected.size(), atLeast);
    IndexOrderLoad<Record> load;
    load.StartByText(index, key);
    const RecordTable<Record>* got = load.Take();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(std::memcmp(&(*got)[i], &expected[i], sizeof(Record)), 0)
            << "at " << i << ": " << std::string((*got)[i].*key, N) << " for " << std::string(expected[i].*key, N);
    }
}

class IndexOrderLoadTest : public CreateImageTest {
protected:
    // Every ident (and some thousands more, repeated and out of order) in APT, INT, NDB and VOR
    // records, every name (and some thousands alike in their first 16 bytes) in name records;
    // some erased and their slots used again.
    void Fill() {
        Start();
        ASSERT_EQ(App().OpenDatabaseChecked(), 1);
        for (int f = 0; f < kBatchFileCount; ++f) ASSERT_EQ(dbif_open(f), 1);
        std::vector<std::string> idents = kIdents;
        // Enough records, alike in their first bytes, for the radix passes.
        const int more = static_cast<int>(index_order::kRadixFrom) + 100;
        for (int i = 0; i < more; ++i) idents.push_back("P" + std::to_string((i * 7919) % 257));
        std::vector<std::string> names = kNames;
        for (int i = 0; i < more; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "SAME SIXTEEN BYT%05d", (i * 7919) % 10000);
            names.push_back(text);
        }
        int32_t serial = 0;
        for (const std::string& ident : idents) {
            ++serial;
            Add(&AptRecord::asno, &AptRecord::aident, serial, ident);
            Add(&IntRecord::isno, &IntRecord::iident, serial, ident);
            Add(&NdbRecord::bsno, &NdbRecord::bident, serial, ident);
            Add(&VorRecord::vsno, &VorRecord::vident, serial, ident);
        }
        serial = 0;
        for (const std::string& name : names) Add(&NameRecord::nsno, &NameRecord::nname, ++serial, name);
        // The second record of each file erased, its slot taken by a record whose key sorts
        // before the others of its key.
        Erase<AptRecord>("asno", &AptRecord::asno);
        Erase<IntRecord>("isno", &IntRecord::isno);
        Erase<NdbRecord>("bsno", &NdbRecord::bsno);
        Erase<VorRecord>("vsno", &VorRecord::vsno);
        Erase<NameRecord>("nsno", &NameRecord::nsno);
        Add(&AptRecord::asno, &AptRecord::aident, 9000, "BOO");
        Add(&NameRecord::nsno, &NameRecord::nname, 9000, "ksea");
    }

    template <class Record, size_t N>
    void Add(int32_t Record::*serial, char (Record::*key)[N], int32_t number, const std::string& text) {
        Record r{};
        r.*serial = number;
        SetKey(r.*key, text);
        ASSERT_EQ(dbif_add(r), 1);
    }

    template <class Record>
    void Erase(const char* index, int32_t Record::*serial) {
        Record r{};
        r.*serial = 2;
        dbif_index<Record>(index);
        ASSERT_EQ(dbif_find(r), 1);
        ASSERT_EQ(dbif_del<Record>(), 1);
    }

    void ExpectEveryIndexOrder() {
        const size_t many = index_order::kRadixFrom;
        ExpectIndexOrder("nname", &NameRecord::nname, many);
        ExpectIndexOrder("aident", &AptRecord::aident, many);
        ExpectIndexOrder("iident", &IntRecord::iident, many);
        ExpectIndexOrder("bident", &NdbRecord::bident, many);
        ExpectIndexOrder("vident", &VorRecord::vident, many);
    }
};

TEST_F(IndexOrderLoadTest, MatchesTheIndexWalkOnAThreadAndInline) {
    Fill();
    ExpectEveryIndexOrder();
    platform::RefuseWorkerThreads inline_;
    ExpectEveryIndexOrder();
}

// A load that hands its records on rather than keeping them: those of the library's own read,
// in slot order, then `done`, whose false stands for a failed load.
template <class Record>
void ExpectEachRecord() {
    const RecordTable<Record> expected = StoredRecords<Record>();
    for (const bool succeeds : {true, false}) {
        std::vector<Record> got;
        size_t room = 0;
        IndexOrderLoad<Record> load;
        load.StartEach([&room](size_t r) { room = r; }, [&got](const Record& r) { got.push_back(r); },
                       [&got, &expected, succeeds] { return succeeds && got.size() == expected.size(); });
        const RecordTable<Record>* taken = load.Take();
        if (!succeeds) {
            EXPECT_EQ(taken, nullptr);
            continue;
        }
        ASSERT_NE(taken, nullptr);
        EXPECT_TRUE(taken->empty());
        EXPECT_GE(room, expected.size());
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(Record)), 0) << "at " << i;
        }
    }
}

TEST_F(IndexOrderLoadTest, HandsOnTheRecordsOfTheLibrarysReadOnAThreadAndInline) {
    Fill();
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "on a thread" : "inline");
        std::optional<platform::RefuseWorkerThreads> inline_;
        if (!threads) inline_.emplace();
        ExpectEachRecord<AptRecord>();
        ExpectEachRecord<NameRecord>();
    }
}

template <class Record>
bool InPlace() {
    auto& file = DbifFile<Record>();
    Record& fields = file;
    return LoadsInPlace(file, fields);
}

// The files read beside the steps load their records in place: else they are walked as before,
// on the main thread.
TEST_F(IndexOrderLoadTest, TheFilesReadBesideTheStepsLoadInPlace) {
    Fill();
    EXPECT_TRUE(InPlace<NameRecord>());
    EXPECT_TRUE(InPlace<AptRecord>());
    EXPECT_TRUE(InPlace<IntRecord>());
    EXPECT_TRUE(InPlace<NdbRecord>());
    EXPECT_TRUE(InPlace<VorRecord>());
    EXPECT_TRUE(InPlace<RwyRecord>());
    EXPECT_TRUE(InPlace<FreqRecord>());
    EXPECT_TRUE(InPlace<RestrRecord>());
}

// Nothing is loaded where the file's bytes may not be the library's: in a transaction, with a
// closed file, or by an index whose key is not the field.
TEST_F(IndexOrderLoadTest, LeavesTheWalkToTheIndexWhereItCannotLoad) {
    Fill();
    IndexOrderLoad<AptRecord> load;
    dbtx::Begin(GetDbDir());
    load.StartByText("aident", &AptRecord::aident);
    EXPECT_EQ(load.Take(), nullptr);
    dbtx::Abandon();
    load.StartByText("asno", &AptRecord::aident);
    EXPECT_EQ(load.Take(), nullptr);
    dbif_close<AptRecord>();
    load.StartByText("aident", &AptRecord::aident);
    EXPECT_EQ(load.Take(), nullptr);
}

// A whole Create Image with the files read on threads and with every read inline: the same
// progress lines and the same image.
TEST_F(IndexOrderLoadTest, TheImageIsTheSameWithAndWithoutThreads) {
    Start();
    Batch("ADD|APT|KJFK|US United States|NEW YORK|KENNEDY|N403823|W0734644|13\r\n"
          "ADD|APT|EGLL|GB United Kingdom|LONDON|HEATHROW|N512839|W0002741|83\r\n"
          "ADD|APT|EGKK|GB United Kingdom|LONDON|GATWICK|N510852|W0001125|202\r\n"
          "ADD|INT|ALPHA|GB|N512000|W0010000\r\n"
          "ADD|INT|ALPH|GB|N512100|W0010100\r\n"
          "ADD|NDB|BIG|GB|BIGGIN|BIGGIN HILL|N511948|E0000203|429.0\r\n"
          "ADD|VOR|LON|GB|LONDON|LONDON VOR|N512914|W0002800|113.60|VORDME\r\n"
          "ADD|VOR|JFK|US|NEW YORK|KENNEDY VOR|N403800|W0734600|115.90\r\n"
          "ADD|RWY|KJFK|US|14511X150|13R|hard|pc lts|0\r\n"
          "ADD|RWY|EGLL|GB|12000X150|09L|hard|pc lts|0\r\n"
          "ADD|RWY|KJFK|US|10000X150|04L|hard|pc lts|0\r\n"
          "ADD|FRQ|KJFK|US|TOWER|119.10\r\n"
          "ADD|FRQ|EGLL|GB|TOWER|118.50|R:090-270 BELOW 3000\r\n"
          "ADD|FRQ|KJFK|US|GROUND|121.90|R:NORTH OF RWY 04L-22R\r\n");
    const std::vector<std::string> threaded = Create("threaded.img");
    std::vector<std::string> inlined;
    {
        platform::RefuseWorkerThreads inline_;
        inlined = Create("inline.img");
    }
    ASSERT_GE(threaded.size(), 2u);
    EXPECT_EQ(threaded[threaded.size() - 2], "Image Complete");
    EXPECT_EQ(threaded.size(), inlined.size());
    EXPECT_EQ(imgtest::ReadAll("threaded.img"), imgtest::ReadAll("inline.img"));
}

// The text order alone: unsigned bytes up to the key's end, repeated keys in the order given,
// and a key repeated in an index that holds each key once refused.
TEST(SortByText, OrdersByTheKeyUpToItsEnd) {
    struct Rec {
        char key[16];
        int32_t n;
    };
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool unique;
        std::vector<int32_t> order;   // empty: refused
    };
    const Case cases[] = {
        {"bytes after the end count for nothing", {"AB\0X"s, "A", "AB\0W"s, "AA"}, false, {1, 3, 0, 2}},
        {"top-bit bytes after the others", {"\x80", "z", "\xFF", " "}, false, {3, 1, 0, 2}},
        {"alike in the first eight bytes", {"ABCDEFGHZ", "ABCDEFGH", "ABCDEFGHA", "ABCDEFGHIJKLMNOP"}, true, {1, 2, 3, 0}},
        {"a key that fills the field", {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOO", "ABCDEFGHIJKLMNO"}, true, {2, 1, 0}},
        {"repeats in the order given", {"B", "A", "B", "A"}, false, {1, 3, 0, 2}},
        {"a repeat where each key is held once", {"B", "A", "B\0X"s}, true, {}},
        {"a long repeat where each key is held once", {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"}, true, {}},
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        RecordTable<Rec> records;
        for (const std::string& key : kase.keys) {
            Rec r{};
            std::memcpy(r.key, key.data(), std::min(key.size(), sizeof r.key));
            r.n = static_cast<int32_t>(records.size());
            records.push_back(r);
        }
        const bool sorted = SortByText(records, [](const Rec& r) -> const char* { return r.key; }, 16, kase.unique);
        std::vector<int32_t> order;
        for (const Rec& r : records) order.push_back(r.n);
        if (kase.order.empty()) {
            EXPECT_FALSE(sorted);
        } else {
            EXPECT_TRUE(sorted);
            EXPECT_EQ(order, kase.order);
        }
    }
}

// The number order, by counts where the keys lie close together and by comparing where they
// lie far apart: every record once, equal keys in slot order, as an index on the number walks
// them (moved in place along the order, a record's other fields go with it).
TEST(SortByNumber, OrdersByTheKeyRepeatsInSlotOrder) {
    struct Rec {
        int32_t key;
        int32_t n;
        char rest[24];
    };
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
    };
    std::vector<int32_t> cycles;   // long cycles of moves, many keys repeated
    for (int32_t i = 0; i < 5000; ++i) cycles.push_back((i * 7919) % 1237 - 600);
    std::vector<int32_t> wide = cycles;
    for (int32_t& k : wide) k *= 1 << 20;
    const Case cases[] = {
        {"in order already", {1, 2, 2, 5}},
        {"repeats in slot order", {3, 1, 3, 1, 2}},
        {"negative and the extremes", {0, INT32_MIN, -1, INT32_MAX, INT32_MIN}},
        {"close keys, counted", cycles},
        {"far apart keys, compared", wide},
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        RecordTable<Rec> records;
        for (const int32_t key : kase.keys) {
            Rec r;
            r.key = key;
            r.n = static_cast<int32_t>(records.size());
            std::memset(r.rest, static_cast<int>(r.n & 0x7F), sizeof r.rest);
            records.push_back(r);
        }
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (const Rec& r : records) expected.emplace_back(r.key, r.n);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        SortByNumber(records, &Rec::key);
        std::vector<std::pair<int32_t, int32_t>> got;
        bool carried = true;
        for (const Rec& r : records) {
            got.emplace_back(r.key, r.n);
            carried = carried && r.rest[0] == static_cast<char>(r.n & 0x7F) && r.rest[23] == r.rest[0];
        }
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(carried);
    }
}

}  // namespace
}  // namespace cimgtest
