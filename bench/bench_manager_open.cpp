// The manager's start on a world database, headless: the folder checked and opened, the database
// kind decided and the airports window opened, drawn and loaded to its 2000-line limit (idle
// steps), as the program starts with no input; against the floor of the same round: the records
// behind those lines read with the record-file objects alone (the airports by the ident index,
// each with its runways and frequencies). Rounds run in pairs, each from a cold page cache of
// the database library; the ratio is given per pair (median [range]), with the bytes each read
// (/proc/self/io rchar) and what the start wrote into the record files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchManagerFolder.h"
#include "bench/ManagerAirports.h"
#include "bench/Rounds.h"
#include "dblib/DbDir.h"
#include "dblib/RecordFiles.h"
#include "dblib/Transaction.h"
#include "manager/CKestraneDBOpen.h"
#include "manager/KestraneDatabase.h"
#include "manager/ManagerSettings.h"
#include "manager/RecordViews.h"
#include "platform/App.h"
#include "platform/HeadlessDC.h"
#include "platform/HeadlessUi.h"

namespace {

constexpr int kAirports = 25000;

// Bytes this process has read so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Airports in random ident order against their record numbers, with one to three runways and one
// to seven frequencies each, as a world database holds them.
void Build() {
    std::mt19937 random(7);
    FillAirports(kAirports, 500, [&](int n, dfAPTS& apt) {
        std::memset(apt.aident, 0, sizeof apt.aident);
        uint32_t key = static_cast<uint32_t>(n) * 2654435761u;  // distinct: an odd multiplier
        for (int i = 3; i >= 0; --i, key /= 26) apt.aident[i] = static_cast<char>('A' + key % 26);
        apt.alat = static_cast<int32_t>(random());
        apt.along = static_cast<int32_t>(random());
        apt.a212025 = 1;
        AirportRows rows;
        rows.runways = 1 + static_cast<int>(random() % 3);
        rows.frequencies = 1 + static_cast<int>(random() % 7);
        return rows;
    });
}

struct Start {
    int lines = 0;
    long long bytes = 0;
    double seconds = 0;
};

// The program's start up to a loaded airports window.
Start OpenAirportsWindow() {
    KestraneDb().Release();
    dbtx::DropAllUnchanged();
    Start s;
    const long long before = BytesRead();
    const auto start = std::chrono::steady_clock::now();
    {
        CKestraneDBOpen check;
        if (check.Status() != 0 || check.OpenDatabase(nullptr, 0, 0) != 0) return s;
    }
    DecideDatabaseKind();
    auto dc = platform::HeadlessDC::Screen({800, 600});
    dc.DiscardRecords();
    CKestraneAView view;
    view.OnUpdate(nullptr, 1);
    view.Paint(dc);
    while (!view.IsComplete()) view.IdleStep();
    CKestraneScrollView::ReleaseIdleFiles();
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.bytes = BytesRead() - before;
    s.lines = view.LineCount();
    return s;
}

// The records behind `lines` lines: airports by the ident index with their rows.
Start ReadListedRecords(int lines) {
    KestraneDatabase& db = KestraneDb();
    dbtx::DropAllUnchanged();
    Start s;
    const long long before = BytesRead();
    const auto start = std::chrono::steady_clock::now();
    (void)db.apts->Open();
    (void)db.rwy3->Open();
    (void)db.freq3->Open();
    db.apts->SelectIndex("aident");
    db.rwy3->SelectIndex("raptno");
    db.freq3->SelectIndex("faptno");
    int seen = 0;
    db.apts->Rewind();
    for (bool ok = db.apts->Next(1) == 0; ok && seen < lines; ok = db.apts->Next(1) == 0) {
        const AirportRows rows = ReadAirportRows(db.apts->asno);
        seen += 1 + std::max(rows.runways, rows.frequencies);
    }
    db.apts->Close();
    db.rwy3->Close();
    db.freq3->Close();
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.bytes = BytesRead() - before;
    s.lines = seen;
    return s;
}

// Modification time and size of every record file.
std::vector<std::pair<long long, long long>> FileStamps() {
    std::vector<std::pair<long long, long long>> out;
    for (const char* name : kManagerFiles) {
        for (const char* ext : {"dta", "dtx"}) {
            struct stat st {};
            const std::string path = GetDbDir() + "/" + name + "." + ext;
            if (::stat(path.c_str(), &st) == 0)
                out.emplace_back(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size);
        }
    }
    return out;
}

}  // namespace

int main() {
    platform::App app;
    auto ui = std::make_unique<platform::HeadlessUi>();
    ui->SetStreams(nullptr, nullptr);
    app.SetUi(std::move(ui));
    const std::string start = std::filesystem::current_path().string();
    const std::string dir = OpenManagerScratch("bench-manager-open");
    if (dir.empty()) return 1;
    const auto built = std::chrono::steady_clock::now();
    Build();
    KestraneDb().Release();
    struct stat apts {};
    (void)::stat((GetDbDir() + "/apts.dta").c_str(), &apts);
    std::printf("world database of %d airports built in %.1f s (apts.dta %.2f MB)\n", kAirports,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count(),
                static_cast<double>(apts.st_size) / 1e6);

    (void)OpenAirportsWindow();  // the first start stamps what a new folder lacks
    KestraneDb().Release();
    const auto stamps = FileStamps();
    std::vector<double> workBytes, floorBytes;
    int lines = 0;
    const bench::Paired paired = bench::RunPaired(
        [&] {
            const Start s = OpenAirportsWindow();
            lines = s.lines;
            workBytes.push_back(static_cast<double>(s.bytes));
            return s.seconds;
        },
        [&] {
            const Start s = ReadListedRecords(lines);
            floorBytes.push_back(static_cast<double>(s.bytes));
            return s.seconds;
        },
        bench::RoundsOr(bench::kRounds));
    KestraneDb().Release();
    const bool untouched = FileStamps() == stamps;

    std::printf("airports window opened and loaded to %d lines: %s ms, floor %s ms, ratio %s\n", lines,
                bench::Text(bench::RangeOf([&] {
                    std::vector<double> ms;
                    for (double s : paired.work) ms.push_back(s * 1e3);
                    return ms;
                }()), 1).c_str(),
                bench::Text(bench::RangeOf([&] {
                    std::vector<double> ms;
                    for (double s : paired.floor) ms.push_back(s * 1e3);
                    return ms;
                }()), 1).c_str(),
                bench::Text(paired.Ratio()).c_str());
    const bench::Range work = bench::RangeOf(workBytes), floor = bench::RangeOf(floorBytes);
    std::printf("bytes read: start %.0f KiB, floor %.0f KiB (%.2fx)\n", work.median / 1024, floor.median / 1024,
                floor.median > 0 ? work.median / floor.median : 0.0);
    std::printf("record files after the starts: %s\n", untouched ? "times and sizes unchanged" : "CHANGED");
    if (::chdir(start.c_str()) != 0) return 1;
    std::filesystem::remove_all(dir);
    return untouched ? 0 : 1;
}
