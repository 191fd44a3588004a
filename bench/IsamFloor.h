// The floor of Create ISAM: the image read once, and every record Create ISAM writes inserted
// into empty record files (each file kept open, records in serial order), committed as Create
// ISAM commits: every 2,000 records or when the changes fill their share of the cache, and at
// the end of each file (a step).
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BenchDatabase.h"
#include "dblib/DatabaseRebuild.h"
#include "dblib/Transaction.h"
#include "gen/createisam/CreateIsamSteps.h"
#include "platform/FileSystem.h"

namespace bench {

// The records Create ISAM wrote to one file, in serial order.
template <class Record>
struct FileRecords {
    const char* index;
    std::vector<Record> records;
};
using WrittenRecords =
    std::tuple<FileRecords<CountryRecord>, FileRecords<NameRecord>, FileRecords<AptRecord>, FileRecords<RwyRecord>,
               FileRecords<FreqRecord>, FileRecords<RestrRecord>, FileRecords<ApprRecord>, FileRecords<LwptRecord>,
               FileRecords<IntRecord>, FileRecords<NdbRecord>, FileRecords<VorRecord>, FileRecords<AwysRecord>,
               FileRecords<AwpsRecord>>;

template <class Record>
void ReadFile(FileRecords<Record>& f) {
    dbif_open<Record>();
    dbif_index<Record>(f.index);
    Record record{};
    for (int found = dbif_first(record); found; found = dbif_next(record)) f.records.push_back(record);
    dbif_close<Record>();
}

template <class Record>
void InsertFile(const FileRecords<Record>& f) {
    dbif_open<Record>();
    dbtx::Begin(GetDbDir());
    size_t n = 0;
    for (const Record& r : f.records) {
        if (!dbif_add(r)) Fail("a floor insert failed");
        if (++n % 2000 == 0 || dbtx::Full()) {
            dbtx::Commit();
            dbtx::Begin(GetDbDir());
        }
    }
    dbif_close<Record>();
    dbtx::Commit();
}

// The records of the database (as a Create ISAM left it), file by file.
inline WrittenRecords ReadWrittenRecords() {
    CGenDBOpen opener;
    opener.OpenAll();
    CGenDBOpen::SetActive(&opener);
    WrittenRecords files{{"csno", {}}, {"nsno", {}}, {"asno", {}}, {"rsno", {}}, {"fsno", {}},
                         {"rcsno", {}}, {"psno", {}}, {"lsno", {}}, {"isno", {}}, {"bsno", {}},
                         {"vsno", {}}, {"wsno", {}}, {"wpsno", {}}};
    std::apply([](auto&... f) { (ReadFile(f), ...); }, files);
    CGenDBOpen::SetActive(nullptr);
    return files;
}

inline size_t RecordCount(const WrittenRecords& files) {
    size_t n = 0;
    std::apply([&](const auto&... f) { ((n += f.records.size()), ...); }, files);
    return n;
}

// The floor's seconds, with Create ISAM's guarantees: a new database built beside the folder (the
// files Create ISAM erases left out, the others copied), the image read once (`read`), the
// records inserted (`inserts`, commits waiting for no disk), then every file synced once and the
// new folder put in the old one's place.
inline double IsamFloor(const std::string& image, const WrittenRecords& files, double* read, double* inserts) {
    std::set<std::string> erased;
    for (size_t i = 0; i < kIsamEraseCount; ++i) {
        for (const char* ext : {"dta", "dtx"}) erased.insert(platform::BaseName(DbFilePath(kIsamEraseList[i], ext)));
    }
    const Clock::time_point start = Clock::now();
    DatabaseRebuild rebuild;
    std::string error;
    const auto keep = [&erased](const std::string& name) {
        return erased.count(name) == 0 && name != dbtx::kJournalName;
    };
    if (!rebuild.Start(GetDbDir(), keep, &error)) Fail(error.c_str());
    {
        CGenDBOpen opener;
        opener.OpenAll();
        CGenDBOpen::SetActive(&opener);
        const Clock::time_point reading = Clock::now();
        const int fd = platform::OpenFile(image, O_RDONLY, platform::Share::DenyNone);
        std::vector<uint8_t> bytes(static_cast<size_t>(platform::FileSize(fd)));
        if (platform::ReadAt(fd, bytes.data(), bytes.size(), 0) != static_cast<long>(bytes.size())) Fail("read failed");
        platform::CloseQuietly(fd);
        *read = Seconds(reading);
        const Clock::time_point inserting = Clock::now();
        std::apply([](const auto&... f) { (InsertFile(f), ...); }, files);
        *inserts = Seconds(inserting);
        CGenDBOpen::SetActive(nullptr);
    }
    if (!rebuild.Commit(&error)) Fail(error.c_str());
    return Seconds(start);
}

}  // namespace bench
