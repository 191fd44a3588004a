// Steps that do their work whole at their first call answer as when they went a record a call:
// a fault is answered at the call of its record, after the progress lines of the calls before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dblib/DiskMgr.h"
#include "gen/api/Database.h"
#include "gen696/PointRecords696.h"
#include "gen696/PointSections696.h"
#include "gen696/tests/ImageRun696.h"
#include "platform/testsupport/ScratchDir.h"
#include "platform/WorkerThread.h"

namespace {

using WholeSteps696 = ImageRun696;

constexpr int kInts = 9000;       // more than two chunks' worth
constexpr int kAirports = 5000;   // more than two chunks' worth
constexpr int32_t kCountry = 1;

void AddCountry() {
    CountryRecord c{};
    c.csno = kCountry;
    std::strcpy(c.cid, "US");
    std::strcpy(c.cname, "UNITED STATES");
    dbif_add(c);
}

// The ident of rank `rank` (in ident order), P0000, P0001, ...; or AAAA, AAAB, ...
std::string Ident(const char* form, int rank) {
    char ident[8] = {};
    if (form[0] == 'P') {
        std::snprintf(ident, sizeof ident, "P%04d", rank);
    } else {
        std::snprintf(ident, sizeof ident, "A%c%c%c", 'A' + rank / 676, 'A' + rank / 26 % 26, 'A' + rank % 26);
    }
    return ident;
}

// Adds `count` records to a database with its country, `add(k, rank)` the k-th added: they come
// in an order of their own, so that the steps' ident order (rank) is not the file's.
template <class Add>
void AddRecords(int count, Add add) {
    TestDatabase db;
    AddCountry();
    for (int k = 0; k < count; ++k) add(k, (k * 7 + 3) % count);
}

// kInts intersections; the one of rank `faulty` names a country that is not in the database.
std::string AddInts(int faulty) {
    AddRecords(kInts, [faulty](int k, int rank) {
        IntRecord r{};
        r.isno = 10 + k;
        std::strcpy(r.iident, Ident("P", rank).c_str());
        r.ilat = 1000 * rank;
        r.ilong = -2000 * rank;
        r.iname = r.iparent = -1;
        r.icountry = rank == faulty ? kCountry + 99 : kCountry;
        dbif_add(r);
    });
    return "*** Program error: cannot find country sno " + std::to_string(kCountry + 99) + " ***";
}

// kInts NDBs; the one of rank `own` has a frequency beyond its 15 bits, the one of rank
// `country` names a country that is not in the database. A record's country comes before the
// rest of it, and an earlier record before a later one: the message of the fault answered.
std::string AddNdbs(int own, int country) {
    AddRecords(kInts, [own, country](int k, int rank) {
        NdbRecord r{};
        r.bsno = 10 + k;
        std::strcpy(r.bident, Ident("P", rank).c_str());
        r.blat = 1000 * rank;
        r.blong = -2000 * rank;
        r.bfacil = r.bcity = -1;
        r.bfreq = rank == own ? 0x8000 : 300;
        r.bcountry = rank == country ? kCountry + 99 : kCountry;
        dbif_add(r);
    });
    if (country <= own) return "*** Program error: cannot find country sno " + std::to_string(kCountry + 99) + " ***";
    return "*** NDB " + Ident("P", own) + ": frequency 32768 does not fit its 15 bits ***";
}
std::string AddNdbsFrequency(int faulty) { return AddNdbs(faulty, faulty + 1); }
std::string AddNdbsCountry(int faulty) { return AddNdbs(faulty, faulty); }

// kAirports airports with a frequency each; the frequency of the one of rank `faulty` is
// outside the band.
std::string AddAirports(int faulty) {
    int32_t faultySerial = 0;
    AddRecords(kAirports, [faulty, &faultySerial](int k, int rank) {
        AptRecord a{};
        a.asno = 100 + k;
        std::strcpy(a.aident, Ident("A", rank).c_str());
        a.alat = 1000 * rank;
        a.along = 3000 * rank;
        a.afacil = a.acity = -1;
        a.acountry = kCountry;
        dbif_add(a);
        FreqRecord f{};
        f.fsno = 100 + k;
        f.faptno = a.asno;
        f.ftype = 1;
        f.freq = rank == faulty ? 9000 : 11800 + rank % 100;
        if (rank == faulty) faultySerial = a.asno;
        dbif_add(f);
    });
    char text[96];
    std::snprintf(text, sizeof text, "*** APT %x: frequency 90.00 outside 108.00-148.95 ***", faultySerial);
    return text;
}

// The progress line of the calls up to the faulty record's is the last, the message follows
// (lines come on calls 1, 54, 107, ...); worked inline as well as in chunks on threads.
TEST_F(WholeSteps696, AFaultIsAnsweredAtTheCallOfItsRecord) {
    const struct {
        std::string (*add)(int faulty);
        int count;
        const char* step;
        const char* stepBefore;
    } kinds[] = {{AddInts, kInts, "Writing INT records to image file", "Writing FSS/TCC Section to image file"},
                 {AddNdbsFrequency, kInts, "Writing NDB records to image file", "Writing INT indexes to image file"},
                 {AddNdbsCountry, kInts, "Writing NDB records to image file", "Writing INT indexes to image file"},
                 {AddAirports, kAirports, "Writing RWY/COM/APPR info table to image file",
                  "Writing VOR indexes to image file"}};
    for (const auto& kind : kinds) {
        const int n = kind.count;
        for (bool refused : {false, true}) {
            for (const int faulty : {0, 53, 54, 150, n / 2, n / 2 + 1, n - 1}) {
                SCOPED_TRACE(testing::Message() << kind.step << (refused ? ", inline" : ", threaded") << ", faulty "
                                                << faulty);
                std::optional<platform::RefuseWorkerThreads> refusal;
                if (refused) refusal.emplace();
                std::filesystem::remove_all("db50");
                WriteSectionFiles696(16, true);
                const std::string message = kind.add(faulty);
                Start();
                Run(kModeCreateImage, "a.img");
                const std::vector<std::string>& lines = Doc().Lines();
                const auto aborted = std::find(lines.begin(), lines.end(), "Operation Aborted");
                ASSERT_NE(aborted, lines.begin()) << ::testing::PrintToString(lines);
                ASSERT_NE(aborted, lines.end()) << ::testing::PrintToString(lines);
                if (faulty == 0) {
                    EXPECT_EQ(aborted[-1].rfind(kind.stepBefore, 0), 0u) << aborted[-1];
                } else {
                    EXPECT_EQ(aborted[-1], kind.step + (" " + std::to_string((faulty - 1) / 53 * 53 + 1)));
                }
                const std::vector<std::string> messages = Messages();
                EXPECT_NE(std::find(messages.begin(), messages.end(), message), messages.end())
                    << ::testing::PrintToString(messages);
                EXPECT_FALSE(std::filesystem::exists("a.img"));
            }
        }
    }
}

// A names or approach file of `count` records added in the step's order, serials 0, 1, ...
void AddNames(int count) {
    AddRecords(count, [](int k, int) {
        NameRecord n{};
        n.nsno = k;
        std::snprintf(n.nname, sizeof n.nname, "NAME %d", k);
        dbif_add(n);
    });
}
void AddApproaches(int count) {
    AddRecords(count, [](int k, int) {
        ApprRecord p{};
        p.psno = k;
        p.paptno = k;
        std::strcpy(p.pid, "R09");
        p.pnsno = -1;
        dbif_add(p);
    });
}

struct EndedByDamage {};

// Gives record `place` of a record file a serial far beyond the file, its header and index left
// as they were (as damage leaves them).
void DamageSerial(const std::string& file, int place) {
    std::FILE* f = std::fopen(("db50/" + file).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    uint8_t header[4] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    const long slot = header[2] | header[3] << 8;
    const uint8_t serial[4] = {0x00, 0xFF, 0xFF, 0x7F};   // 0x7FFFFF00
    ASSERT_EQ(std::fseek(f, 1024 + place * slot + 2, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(serial, 1, sizeof serial, f), sizeof serial);
    std::fclose(f);
}

// The serial check ends the program as damage at the call of the faulty record, after the
// progress line of the calls before it, though the sound records of the step are taken whole.
TEST_F(WholeSteps696, ASerialFarBeyondItsFileEndsTheProgramAtTheCallOfItsRecord) {
    constexpr int kCount = 200;
    const struct {
        void (*add)(int count);
        const char* step;
        const char* stepBefore;
        const char* file;
        int damaged;   // the record given the serial, in the file's order
        int faulty;    // its place in the step's order
    } kinds[] = {
        // The names are taken in serial order: the damaged one comes last. (The file's last
        // record is checked as the database opens.)
        {AddNames, "Scanning city and facility names", "Counting countries", "names.dta", 0, kCount - 1},
        {AddApproaches, "Counting APIDs", "Scanning city and facility names", "appr.dta", 0, 0},
        {AddApproaches, "Counting APIDs", "Scanning city and facility names", "appr.dta", 150, 150},
        {AddApproaches, "Counting APIDs", "Scanning city and facility names", "appr.dta", kCount - 2, kCount - 2},
    };
    for (const auto& kind : kinds) {
        {
            const int faulty = kind.faulty;
            SCOPED_TRACE(testing::Message() << kind.step << ", faulty " << faulty);
            std::filesystem::remove_all("db50");
            WriteSectionFiles696(16, true);
            kind.add(kCount);
            DamageSerial(kind.file, kind.damaged);
            Start();   // the document takes the error hook: it is replaced after
            std::string fatal;
            IsamSetErrorHook([&fatal](const char* text) { fatal = text; });
            IsamSetExitHandler([](int) { throw EndedByDamage{}; });
            bool ended = false;
            try {
                Run(kModeCreateImage, "a.img");
            } catch (const EndedByDamage&) {
                ended = true;
            }
            IsamSetExitHandler(nullptr);
            IsamSetErrorHook(nullptr);
            IsamClearFatal();
            const std::vector<std::string> lines = Doc().Lines();
            MakeApp();   // the run left where it ended goes with its application
            ASSERT_TRUE(ended);
            EXPECT_EQ(fatal.rfind("Error: File Damaged (serial number 2147483392", 0), 0u) << fatal;
            EXPECT_NE(fatal.find(kind.file), std::string::npos) << fatal;
            ASSERT_FALSE(lines.empty());
            if (faulty == 0) {
                EXPECT_EQ(lines.back().rfind(kind.stepBefore, 0), 0u) << lines.back();
            } else {
                EXPECT_EQ(lines.back(), kind.step + (" " + std::to_string((faulty - 1) / 53 * 53 + 1)));
            }
        }
    }
}

// The records packed in chunks on threads, their indexes sorted on threads: the image is the
// one made inline, and its INT records are in ident order with their positions.
TEST_F(WholeSteps696, ThreadsMakeTheImageMadeInline) {
    AddInts(-1);
    Start();
    std::vector<uint8_t> images[2];
    for (bool refused : {false, true}) {
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        Run(kModeCreateImage, "a.img");
        images[refused] = suitetest::ReadAll("a.img");
        std::filesystem::remove("a.img");
    }
    ASSERT_FALSE(images[0].empty());
    EXPECT_EQ(images[0], images[1]);
    const auto [start, count] = Entry(images[0], kPointSections696[kInt696].recs);
    ASSERT_EQ(count, static_cast<uint32_t>(kInts));
    const size_t size = kPointLayouts696[kInt696].recordSize;
    for (int rank : {0, 1, kInts / 2, kInts - 1}) {
        uint8_t want[8] = {};
        PackPosition696(want, 1000 * rank, -2000 * rank);
        int32_t at[2][2] = {};
        UnpackPosition696(want, &at[0][0], &at[0][1]);
        UnpackPosition696(&images[0][start + rank * size], &at[1][0], &at[1][1]);
        EXPECT_EQ(at[1][0], at[0][0]) << rank;
        EXPECT_EQ(at[1][1], at[0][1]) << rank;
    }
}

}  // namespace
