// The database engine against SQLite on the same APT data: insert 200,000 records, find each
// by ident, walk the ident index, amend 20,000 idents, erase all. Both sides do the same work
// with the same guarantees:
// - the same two indexes: the unique serial number (inserted in ascending order, or in a random
//   order) and the ident (3 to 5 random letters, many repeated);
// - the same page cache: the engine's limit and SQLite's cache_size (64 MiB, and 2 MiB);
// - the same transactions: a commit after every 2,000 changes and at the end of each phase,
//   the finds and the walk each in one read transaction;
// - the same durability: every commit durable when it returns. The engine syncs its rollback
//   journal, then its files; SQLite runs with its rollback journal (journal_mode=DELETE,
//   synchronous=NORMAL: the journal and the database synced at each commit) and in WAL mode
//   (synchronous=FULL: the log synced at each commit).
// Each engine runs in a process of its own (its peak memory is its own), the three in turns over
// five rounds; the engine's time over SQLite's is printed per phase, the median of the rounds
// with their range.
#include "dblib/Transaction.h"
#include "dblib/dfAPTS.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "Rounds.h"

namespace {

constexpr int kRecords = 200000;
constexpr int kAmends = 20000;
constexpr int kBatch = 2000;   // changes per transaction
constexpr int kPhases = 5;
const char* const kPhaseNames[kPhases] = {"insert 200,000", "find each by ident", "walk the ident index",
                                          "amend 20,000 idents", "erase all"};

struct Apt {
    int32_t asno;
    char aident[8];
    int32_t f[10];
};

struct Data {
    std::vector<Apt> apts;                // in insertion order
    std::vector<std::string> newIdents;   // for the amended records 0, 10, 20, ...
};

// Serial numbers 1..kRecords in ascending or random order.
Data MakeData(bool randomKeys) {
    Data d;
    std::mt19937 rng(42);
    auto ident = [&](char* out) {
        std::memset(out, 0, 8);
        int n = 3 + int(rng() % 3);   // 3..5 characters: many idents repeat
        for (int k = 0; k < n; ++k) out[k] = char('A' + rng() % 26);
    };
    std::vector<int32_t> serials(kRecords);
    std::iota(serials.begin(), serials.end(), 1);
    if (randomKeys) std::shuffle(serials.begin(), serials.end(), std::mt19937(7));
    d.apts.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        Apt& a = d.apts[size_t(i)];
        a.asno = serials[size_t(i)];
        ident(a.aident);
        for (int32_t& v : a.f) v = int32_t(rng());
    }
    for (int i = 0; i < kAmends; ++i) {
        char id[8];
        ident(id);
        d.newIdents.emplace_back(id, strnlen(id, 8));
    }
    return d;
}

struct Timings {
    double phase[kPhases] = {};
    long checksum = 0;
    long peakKb = 0;
};

class Stopwatch {
public:
    double Lap() {
        auto now = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

std::string TempFolder(const char* tag) {
    std::string path = (std::filesystem::temp_directory_path() / tag).string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

Timings RunEngine(const Data& d, int cacheMb) {
    dbtx::SetCacheLimit(size_t(cacheMb) << 20);
    std::string dir = TempFolder("bench_dblib_isam");
    Timings t;
    long& checksum = t.checksum;
    {
        dfAPTS apts(dir + "/apts.dta", dir + "/apts.dtx", 0);
        int changes = 0;
        auto changed = [&] {
            if (++changes % kBatch == 0) {
                dbtx::Commit();
                dbtx::Begin(dir);
            }
        };
        auto phaseEnd = [&] {
            dbtx::Commit();
            changes = 0;
        };
        Stopwatch w;
        dbtx::Begin(dir);
        for (const Apt& a : d.apts) {
            apts.asno = a.asno;
            std::memcpy(apts.aident, a.aident, 8);
            std::memcpy(&apts.alat, a.f, sizeof a.f);
            if (apts.Insert() != 0) std::abort();
            changed();
        }
        phaseEnd();
        t.phase[0] = w.Lap();

        apts.SelectIndex("aident");
        for (const Apt& a : d.apts) {
            std::memcpy(apts.aident, a.aident, 8);
            if (apts.Find() != 0) std::abort();
            checksum += apts.asno;
        }
        t.phase[1] = w.Lap();

        apts.Rewind();
        while (apts.Next(1) == 0) checksum += apts.alat;
        t.phase[2] = w.Lap();

        apts.SelectIndex("asno");
        dbtx::Begin(dir);
        for (int i = 0; i < kAmends; ++i) {
            apts.asno = d.apts[size_t(i) * 10].asno;
            if (apts.Find() != 0) std::abort();
            std::memset(apts.aident, 0, 8);
            std::memcpy(apts.aident, d.newIdents[size_t(i)].data(), d.newIdents[size_t(i)].size());
            if (apts.Amend() != 0) std::abort();
            changed();
        }
        phaseEnd();
        t.phase[3] = w.Lap();

        dbtx::Begin(dir);
        apts.Rewind();
        while (apts.Next(1) == 0) {
            if (apts.Erase() != 0) std::abort();
            changed();
        }
        dbtx::Commit();
        t.phase[4] = w.Lap();
    }
    std::filesystem::remove_all(dir);
    return t;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    return s;
}

void Exec(sqlite3* db, const std::string& sql) { Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db); }

Timings RunSqlite(const Data& d, int cacheMb, bool wal) {
    std::string dir = TempFolder("bench_dblib_sqlite");
    Timings t;
    long& checksum = t.checksum;
    sqlite3* db = nullptr;
    Check(sqlite3_open((dir + "/apts.db").c_str(), &db), db);
    Exec(db, std::string(wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                             : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;") +
                 "PRAGMA cache_size=-" + std::to_string(cacheMb * 1024) +
                 ";"
                 "CREATE TABLE apts(asno INTEGER, aident BLOB, alat INTEGER, along INTEGER,"
                 " afacil INTEGER, acity INTEGER, acountry INTEGER, aheight INTEGER,"
                 " afuel INTEGER, autc INTEGER, a212025 INTEGER, a221507 INTEGER);"
                 "CREATE UNIQUE INDEX apts_asno ON apts(asno);"
                 "CREATE INDEX apts_aident ON apts(aident);");
    sqlite3_stmt* ins = Prepare(db, "INSERT INTO apts VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* find = Prepare(db, "SELECT * FROM apts WHERE aident=? ORDER BY rowid LIMIT 1");
    sqlite3_stmt* walk = Prepare(db, "SELECT * FROM apts ORDER BY aident, rowid");
    sqlite3_stmt* amend = Prepare(db, "UPDATE apts SET aident=? WHERE asno=?");
    sqlite3_stmt* all = Prepare(db, "SELECT asno FROM apts ORDER BY asno");
    sqlite3_stmt* erase = Prepare(db, "DELETE FROM apts WHERE asno=?");
    auto ident = [](const char* id) { return int(strnlen(id, 8)); };
    int changes = 0;
    auto changed = [&] {
        if (++changes % kBatch == 0) Exec(db, "COMMIT;BEGIN;");
    };
    auto phaseEnd = [&] {
        Exec(db, "COMMIT;");
        changes = 0;
    };

    Stopwatch w;
    Exec(db, "BEGIN;");
    for (const Apt& a : d.apts) {
        sqlite3_bind_int(ins, 1, a.asno);
        sqlite3_bind_blob(ins, 2, a.aident, ident(a.aident), SQLITE_STATIC);
        for (int k = 0; k < 10; ++k) sqlite3_bind_int(ins, 3 + k, a.f[k]);
        Check(sqlite3_step(ins), db);
        sqlite3_reset(ins);
        changed();
    }
    phaseEnd();
    t.phase[0] = w.Lap();

    Exec(db, "BEGIN;");
    for (const Apt& a : d.apts) {
        sqlite3_bind_blob(find, 1, a.aident, ident(a.aident), SQLITE_STATIC);
        if (sqlite3_step(find) != SQLITE_ROW) std::abort();
        checksum += sqlite3_column_int(find, 0);
        sqlite3_column_blob(find, 1);
        for (int k = 2; k < 12; ++k) sqlite3_column_int(find, k);
        sqlite3_reset(find);
    }
    Exec(db, "COMMIT;");
    t.phase[1] = w.Lap();

    Exec(db, "BEGIN;");
    while (sqlite3_step(walk) == SQLITE_ROW) {
        sqlite3_column_int(walk, 0);
        sqlite3_column_blob(walk, 1);
        checksum += sqlite3_column_int(walk, 2);
        for (int k = 3; k < 12; ++k) sqlite3_column_int(walk, k);
    }
    sqlite3_reset(walk);
    Exec(db, "COMMIT;");
    t.phase[2] = w.Lap();

    Exec(db, "BEGIN;");
    for (int i = 0; i < kAmends; ++i) {
        const std::string& id = d.newIdents[size_t(i)];
        sqlite3_bind_blob(amend, 1, id.data(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_int(amend, 2, d.apts[size_t(i) * 10].asno);
        Check(sqlite3_step(amend), db);
        sqlite3_reset(amend);
        changed();
    }
    phaseEnd();
    t.phase[3] = w.Lap();

    Exec(db, "BEGIN;");
    std::vector<int> asnos;
    while (sqlite3_step(all) == SQLITE_ROW) asnos.push_back(sqlite3_column_int(all, 0));
    sqlite3_reset(all);
    for (int asno : asnos) {
        sqlite3_bind_int(erase, 1, asno);
        Check(sqlite3_step(erase), db);
        sqlite3_reset(erase);
        changed();
    }
    Exec(db, "COMMIT;");
    t.phase[4] = w.Lap();

    for (sqlite3_stmt* s : {ins, find, walk, amend, all, erase}) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    return t;
}

enum Side { kEngine, kRollback, kWal, kSides };
const char* const kSideNames[kSides] = {"engine", "SQLite rollback", "SQLite WAL"};

// One setting: the three sides in turns over the rounds, each in a child process.
void Compare(bool randomKeys, int cacheMb) {
    const Data d = MakeData(randomKeys);
    std::vector<Timings> runs[kSides];
    for (int round = 0; round < bench::kRounds; ++round) {
        for (int side = 0; side < kSides; ++side) {
            long peak = 0;
            Timings t = bench::InChild<Timings>(
                [&] { return side == kEngine ? RunEngine(d, cacheMb) : RunSqlite(d, cacheMb, side == kWal); }, &peak);
            t.peakKb = peak;
            runs[side].push_back(t);
        }
    }
    if (runs[kEngine][0].checksum == 0) {
        std::fprintf(stderr, "the engine found nothing\n");
        std::exit(1);
    }
    std::printf("\n%s keys, %d MiB cache (seconds: median of %d rounds; ratios with their range)\n",
                randomKeys ? "random" : "ascending", cacheMb, bench::kRounds);
    std::printf("%-22s %8s %8s %8s   %-20s %-20s\n", "phase", "engine", "rollback", "WAL", "engine/rollback",
                "engine/WAL");
    auto median = [&](int side, int phase) {
        std::vector<double> v;
        for (const Timings& t : runs[side]) v.push_back(t.phase[phase]);
        return bench::RangeOf(v).median;
    };
    auto ratio = [&](int side, int phase) {
        std::vector<double> v;
        for (int r = 0; r < bench::kRounds; ++r) v.push_back(runs[kEngine][r].phase[phase] / runs[side][r].phase[phase]);
        return bench::Text(bench::RangeOf(v));
    };
    for (int p = 0; p < kPhases; ++p)
        std::printf("%-22s %8.3f %8.3f %8.3f   %-20s %-20s\n", kPhaseNames[p], median(kEngine, p),
                    median(kRollback, p), median(kWal, p), ratio(kRollback, p).c_str(), ratio(kWal, p).c_str());
    std::printf("%-22s", "peak memory MB");
    for (int side = 0; side < kSides; ++side) {
        std::vector<double> v;
        for (const Timings& t : runs[side]) v.push_back(double(t.peakKb) / 1024);
        std::printf("  %s %.1f", kSideNames[side], bench::RangeOf(v).high);
    }
    std::printf("\n");
}

}  // namespace

// Arguments: the cache sizes to compare at, in MiB (64 and 2 without any).
int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {64, 2};
    for (int cacheMb : sizes)
        for (bool randomKeys : {false, true}) Compare(randomKeys, cacheMb);
    return 0;
}
