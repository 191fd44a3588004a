// Create ISAM of an image at the size of the 495/496 family's sections: 20,000 airports with
// two runways and three frequencies each (every second airport with a restriction), every
// twentieth with two approaches and their local waypoints (the rwy/com/appr table stays within
// its 19-bit offsets), 60,000 intersections, 5,000 NDBs and 5,000 VORs in
// twenty countries, 30,000 names. The image is made by Create Image from a generated database.
//
// Timed against its floor (bench/IsamFloor.h): reading the image file once, plus inserting into
// the empty record files every record that Create ISAM writes, with the same commits, in a new
// folder built beside the database and swapped in whole (Create ISAM's guarantees).
// Create ISAM runs in two ways, each in turn with the floor over five rounds (the ratios
// printed are the median of the rounds' with their range):
//   the driver in a loop      the steps without the message loop;
//   through the idle loop     the program's way: step calls for a slice of time per idle turn.
// Goal: at most twice the floor.
//
// With the argument "696", Tessily's Create ISAM instead, of 696 images that its Create Image
// makes from the world-size batch file (bench/WorldBatch.h) at scales 0.1 and 0.2 loaded into
// the empty database, with minimal section files: the same rounds against the same floor.
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ApplyBatch.h"
#include "BenchDatabase.h"
#include "IsamFloor.h"
#include "Rounds.h"
#include "WorldBatch.h"
#include "common/LineReader.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchUpdate.h"
#include "gen/createisam/CreateIsamRecords.h"
#include "gen/createisam/CreateIsamSteps.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"
#include "gen696/Tessily696.h"
#include "gen696/tests/SectionFixture696.h"
#include "platform/FileSystem.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::RunOperation;
using bench::RunResult;
using bench::Seconds;

constexpr int kApproachEvery = 20;

// Two approaches of the airport with their final-approach fix and outer marker.
void AddApproaches(const AptRecord& apt, const int32_t runways[2], int32_t* psno, int32_t* lsno) {
    using bench::Add;
    using bench::Text;
    const int a = apt.asno;
    LwptRecord fix{};
    fix.lsno = (*lsno)++;
    fix.laptno = a;
    fix.ltyp = 0xC0;
    fix.llat = apt.alat - 200000;
    fix.llong = apt.along + 150000;
    Text(fix.lid, "FF09");
    Add(fix);
    LwptRecord beacon{};
    beacon.lsno = (*lsno)++;
    beacon.laptno = a;
    beacon.ltyp = 0xE0;
    beacon.llat = apt.alat + 40000;
    beacon.llong = apt.along - 30000;
    beacon.lfreq = 3420;
    Text(beacon.lid, "OM");
    Add(beacon);
    for (int k = 0; k < 2; ++k) {
        ApprRecord appr{};
        appr.psno = (*psno)++;
        appr.paptno = a;
        appr.pseq = k;
        appr.ptyp = k ? 0x20 : 0x06;
        Text(appr.pid, k ? "N13  " : "I09  ");
        appr.pnsno = -1;
        appr.pwtyp[0] = k ? 0x41 : 0x21;
        appr.pwrecno[0] = k ? a % bench::kNdbs : a % bench::kIntersections;
        appr.pwtyp[1] = k ? 0xE2 : 0xC2;
        appr.pwrecno[1] = k ? beacon.lsno : fix.lsno;
        appr.pwtyp[2] = k ? 0x1A4 : 0xA4;
        appr.pwrecno[2] = runways[k];
        Add(appr);
    }
}

// Create ISAM of `image` (made from the workspace's database) against its floor, in turns: the
// driver in a loop, then through the idle loop; the table of figures.
void MeasureCreateIsam(CGenApp& app, const char* image) {
    // The records written, for the floor.
    RunResult direct = RunOperation(app, kModeCreateIsam, image, false, "Database Complete");
    const bench::WrittenRecords files = bench::ReadWrittenRecords();
    const size_t records = bench::RecordCount(files);
    std::vector<double> reads, inserts, floors;
    RunResult idle;
    auto floor = [&] {
        double r = 0, n = 0;
        floors.push_back(bench::IsamFloor(image, files, &r, &n));
        reads.push_back(r);
        inserts.push_back(n);
        return floors.back();
    };
    const bench::Paired d = bench::RunPaired(
        [&] { return (direct = RunOperation(app, kModeCreateIsam, image, false, "Database Complete")).seconds; },
        floor);
    const bench::Paired i = bench::RunPaired(
        [&] { return (idle = RunOperation(app, kModeCreateIsam, image, true, "Database Complete")).seconds; },
        floor);
    std::printf("\n%-40s %-24s %s\n", "", "seconds", "x floor");
    std::printf("%-40s %s\n", "reading the image once", bench::Text(bench::RangeOf(reads), 3).c_str());
    std::printf("%-40s %s\n", "inserting the records", bench::Text(bench::RangeOf(inserts), 3).c_str());
    std::printf("%-40s %s\n", "floor", bench::Text(bench::RangeOf(floors), 3).c_str());
    std::printf("%-40s %-24s %s\n", "Create ISAM, driver in a loop", bench::Text(d.Work(), 3).c_str(),
                bench::Text(d.Ratio()).c_str());
    std::printf("%-40s %-24s %s\n", "Create ISAM through the idle loop", bench::Text(i.Work(), 3).c_str(),
                bench::Text(i.Ratio()).c_str());
    std::printf("\nrecords written %zu, step calls %ld\n", records, idle.calls);
    std::printf("driver in a loop, by step:");
    for (size_t k = 0; k < app.Model().createIsamSteps.size(); ++k) std::printf(" %.3f", direct.stepSeconds[k]);
    std::printf("\n");
}

// The batch text applied to the open database through the step driver, as Batch Update runs it.
void LoadBatch(const std::string& text) {
    CGenDBOpen opener;
    opener.OpenAll();
    CGenDBOpen::SetActive(&opener);
    bench::ApplyBatch(text);
    BatchCloseFiles();
    CGenDBOpen::SetActive(nullptr);
}

int Run696() {
    for (const int tenths : {1, 2}) {
        bench::Workspace workspace("benchcreateisam696");
        workspace.Enter();
        const Clock::time_point start = Clock::now();
        const bench::WorldBatch world = bench::MakeWorldBatch(tenths / 10.0);
        LoadBatch(world.text);
        WriteSectionFiles696(4096, true);
        std::printf("%sworld at %.1f: %d records loaded in %.1f s\n", tenths == 1 ? "" : "\n\n", tenths / 10.0,
                    world.records, Seconds(start));
        std::unique_ptr<CGenApp> app = bench::MakeApp(stderr, InstallTessily);
        const RunResult image = RunOperation(*app, kModeCreateImage, "bench.img", false, "Image Complete");
        std::error_code ec;
        std::printf("696 image made in %.1f s: %ju bytes\n", image.seconds,
                    static_cast<uintmax_t>(std::filesystem::file_size("bench.img", ec)));
        MeasureCreateIsam(*app, "bench.img");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "696") return Run696();
    bench::Workspace workspace("benchcreateisam");
    workspace.Enter();

    Clock::time_point start = Clock::now();
    bench::DatabaseShape shape;
    shape.restrictionEveryAirport = false;
    int32_t psno = 0, lsno = 0;
    shape.airportExtras = [&](const AptRecord& apt, const int32_t runways[2]) {
        if (apt.asno % kApproachEvery == 0) AddApproaches(apt, runways, &psno, &lsno);
    };
    bench::BuildDatabase(shape);
    std::printf("database built in %.1f s\n", Seconds(start));
    std::unique_ptr<CGenApp> app = bench::MakeApp(stderr);
    const RunResult image = RunOperation(*app, kModeCreateImage, "bench.img", false, "Image Complete");
    std::error_code ec;
    std::printf("image made in %.1f s: %ju bytes\n", image.seconds,
                static_cast<uintmax_t>(std::filesystem::file_size("bench.img", ec)));
    MeasureCreateIsam(*app, "bench.img");

    app.reset();
    return 0;
}
