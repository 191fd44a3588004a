// The database engine against SQLite on the same APT data: insert 200,000 records, find each
// by ident, walk the ident index, amend 20,000 idents, erase all. Both sides do the same work
// with the same guarantees:
// - the same two indexes: the unique serial number (inserted in ascending order, or in a random
//   order) and the ident (3 to 5 random letters, many repeated);
// - the same page cache: the engine's limit and SQLite's cache_size (64 MiB, and 2 MiB);
// - the same transactions: a commit after every 2,000 changes and at the end of each phase,
//   the finds and the walk each in one read transaction;
// - the same durability: every commit durable when it returns, in every mode synchronous=FULL.
//   The engine appends each commit's new pages to its journal and syncs it (the folder too when
//   the journal file is new); the files are written unsynced and synced for many commits at
//   once, before the journal is marked spent (a recovery plays the journal's commits into them).
//   A transaction larger than the cache writes pages before its commit: it syncs its rollback
//   journal (old bytes), then its files. SQLite's rollback journal (journal_mode=DELETE) syncs the
//   journal and then the database at each commit; its removal is not synced. SQLite's WAL syncs
//   the log at each commit, and the log and the database at each checkpoint.
// The syncs (fsync and fdatasync calls of the process, counted here) per commit are printed for
// each side. Each side runs in a process of its own (its peak memory is its own) in a temporary
// folder of its own, the three in turns (engine, rollback, WAL, engine, ...) over five rounds
// (BENCH_ROUNDS); the engine's time over SQLite's is printed per phase, the median of the rounds'
// ratios with their range.
#include "dblib/Transaction.h"
#include "dblib/dfAPTS.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Every fsync and fdatasync of the process, the engine's and SQLite's, goes through these.
namespace {
std::atomic<uint64_t> g_fsyncs{0}, g_fdatasyncs{0};

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    g_fsyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = Next<int (*)(int)>("fdatasync");
    g_fdatasyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}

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
    // Of the phases that change the database: the commits that changed something, and the
    // syncs made in the phase.
    int commits[kPhases] = {};
    uint64_t fsyncs[kPhases] = {};
    uint64_t fdatasyncs[kPhases] = {};
    long checksum = 0;
    long peakKb = 0;
};

// Times the phases one after the other, with the syncs made in each.
class PhaseClock {
public:
    explicit PhaseClock(Timings& t) : m_t(t) { Lap(-1); }
    void End(int phase) { Lap(phase); }

private:
    void Lap(int phase) {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t fsyncs = g_fsyncs.load(), fdatasyncs = g_fdatasyncs.load();
        if (phase >= 0) {
            m_t.phase[phase] = std::chrono::duration<double>(now - m_last).count();
            m_t.fsyncs[phase] = fsyncs - m_fsyncs;
            m_t.fdatasyncs[phase] = fdatasyncs - m_fdatasyncs;
        }
        m_last = now;
        m_fsyncs = fsyncs;
        m_fdatasyncs = fdatasyncs;
    }
    Timings& m_t;
    std::chrono::steady_clock::time_point m_last;
    uint64_t m_fsyncs = 0, m_fdatasyncs = 0;
};

// The run's own temporary folder (under $TMPDIR, else /tmp), made by the parent and removed at
// its end; each side's run works in a new folder inside it.
std::string g_root;
pid_t g_parent = 0;

void RemoveRoot() {
    if (::getpid() == g_parent && !g_root.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    }
}

void MakeRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_dblib-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_dblib: temporary folder");
        std::exit(1);
    }
    g_root = pattern;
    g_parent = ::getpid();
    std::atexit(RemoveRoot);
}

std::string RunFolder(const char* side) {
    std::string pattern = g_root + "/" + side + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

Timings RunEngine(const Data& d, int cacheMb) {
    dbtx::SetCacheLimit(size_t(cacheMb) << 20);
    const std::string dir = RunFolder("engine");
    Timings t;
    long& checksum = t.checksum;
    {
        dfAPTS apts(dir + "/apts.dta", dir + "/apts.dtx", 0);
        int changes = 0;
        int* commits = nullptr;
        auto changed = [&] {
            if (++changes % kBatch == 0) {
                dbtx::Commit();
                ++*commits;
                dbtx::Begin(dir);
            }
        };
        auto phaseEnd = [&] {
            dbtx::Commit();
            if (changes % kBatch != 0) ++*commits;
            changes = 0;
        };
        PhaseClock w(t);
        commits = &t.commits[0];
        dbtx::Begin(dir);
        for (const Apt& a : d.apts) {
            apts.asno = a.asno;
            std::memcpy(apts.aident, a.aident, 8);
            std::memcpy(&apts.alat, a.f, sizeof a.f);
            if (apts.Insert() != 0) std::abort();
            changed();
        }
        phaseEnd();
        w.End(0);

        apts.SelectIndex("aident");
        for (const Apt& a : d.apts) {
            std::memcpy(apts.aident, a.aident, 8);
            if (apts.Find() != 0) std::abort();
            checksum += apts.asno;
        }
        w.End(1);

        apts.Rewind();
        while (apts.Next(1) == 0) checksum += apts.alat;
        w.End(2);

        apts.SelectIndex("asno");
        commits = &t.commits[3];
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
        w.End(3);

        commits = &t.commits[4];
        dbtx::Begin(dir);
        apts.Rewind();
        while (apts.Next(1) == 0) {
            if (apts.Erase() != 0) std::abort();
            changed();
        }
        phaseEnd();
        w.End(4);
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
    const std::string dir = RunFolder(wal ? "wal" : "rollback");
    Timings t;
    long& checksum = t.checksum;
    sqlite3* db = nullptr;
    Check(sqlite3_open((dir + "/apts.db").c_str(), &db), db);
    Exec(db, std::string(wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                             : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") +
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
    int* commits = nullptr;
    auto changed = [&] {
        if (++changes % kBatch == 0) {
            Exec(db, "COMMIT;BEGIN;");
            ++*commits;
        }
    };
    auto phaseEnd = [&] {
        Exec(db, "COMMIT;");
        if (changes % kBatch != 0) ++*commits;
        changes = 0;
    };

    PhaseClock w(t);
    commits = &t.commits[0];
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
    w.End(0);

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
    w.End(1);

    Exec(db, "BEGIN;");
    while (sqlite3_step(walk) == SQLITE_ROW) {
        sqlite3_column_int(walk, 0);
        sqlite3_column_blob(walk, 1);
        checksum += sqlite3_column_int(walk, 2);
        for (int k = 3; k < 12; ++k) sqlite3_column_int(walk, k);
    }
    sqlite3_reset(walk);
    Exec(db, "COMMIT;");
    w.End(2);

    commits = &t.commits[3];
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
    w.End(3);

    commits = &t.commits[4];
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
    phaseEnd();
    w.End(4);

    for (sqlite3_stmt* s : {ins, find, walk, amend, all, erase}) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    return t;
}

enum Side { kEngine, kRollback, kWal, kSides };
const char* const kSideNames[kSides] = {"engine", "SQLite rollback", "SQLite WAL"};

// One setting: the three sides in turns over the rounds, each in a child process.
void Compare(bool randomKeys, int cacheMb, int rounds) {
    const Data d = MakeData(randomKeys);
    std::vector<Timings> runs[kSides];
    for (int round = 0; round < rounds; ++round) {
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
                randomKeys ? "random" : "ascending", cacheMb, rounds);
    std::printf("%-22s %8s %8s %8s   %-20s %-20s\n", "phase", "engine", "rollback", "WAL", "engine/rollback",
                "engine/WAL");
    auto median = [&](int side, int phase) {
        std::vector<double> v;
        for (const Timings& t : runs[side]) v.push_back(t.phase[phase]);
        return bench::RangeOf(v).median;
    };
    auto ratio = [&](int side, int phase) {
        std::vector<double> v;
        for (int r = 0; r < rounds; ++r) v.push_back(runs[kEngine][r].phase[phase] / runs[side][r].phase[phase]);
        return bench::Text(bench::RangeOf(v));
    };
    for (int p = 0; p < kPhases; ++p)
        std::printf("%-22s %8.3f %8.3f %8.3f   %-20s %-20s\n", kPhaseNames[p], median(kEngine, p),
                    median(kRollback, p), median(kWal, p), ratio(kRollback, p).c_str(), ratio(kWal, p).c_str());
    // Syncs per commit of the phases that change the database, median of the rounds: all of
    // them (fdatasync + fsync).
    for (int side = 0; side < kSides; ++side) {
        std::printf("%-22s", side == 0 ? "syncs per commit" : "");
        std::printf(" %-16s", kSideNames[side]);
        for (int p : {0, 3, 4}) {
            std::vector<double> data, full;
            for (const Timings& t : runs[side]) {
                const double commits = std::max(1, t.commits[p]);
                data.push_back(double(t.fdatasyncs[p]) / commits);
                full.push_back(double(t.fsyncs[p]) / commits);
            }
            const double a = bench::RangeOf(data).median, b = bench::RangeOf(full).median;
            std::printf("  %s %.1f (%.1f+%.1f)", p == 0 ? "insert" : p == 3 ? "amend" : "erase", a + b, a, b);
        }
        std::printf("\n");
    }
    std::printf("%-22s", "peak memory MB");
    for (int side = 0; side < kSides; ++side) {
        std::vector<double> v;
        for (const Timings& t : runs[side]) v.push_back(double(t.peakKb) / 1024);
        std::printf("  %s %.1f", kSideNames[side], bench::RangeOf(v).high);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

// Arguments: the cache sizes to compare at, in MiB (64 and 2 without any), and "ascending" or
// "random" for one order of the keys only (both without).
int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::vector<bool> orders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "ascending") == 0 || std::strcmp(argv[i], "random") == 0)
            orders.push_back(argv[i][0] == 'r');
        else
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) sizes = {64, 2};
    if (orders.empty()) orders = {false, true};
    MakeRoot();
    const int rounds = bench::RoundsOr(bench::kRounds);
    for (int cacheMb : sizes)
        for (bool randomKeys : orders) Compare(randomKeys, cacheMb, rounds);
    std::printf("\nsyncs per commit: all of the process's, (fdatasync + fsync)\n");
    return 0;
}
