// Create Image on a database at the size of the 495/496 family's sections: 20,000 airports
// with two runways and three frequencies each (one with a restriction), 60,000 intersections,
// 5,000 NDBs and 5,000 VORs in twenty countries, 30,000 names, for it and the two generators
// that share its image (Quenmar, Pelmora). Then the 92/190 family (Sovrick) at its limit: the
// same database cut to the share that fills its 1.5 MiB image; the XL and 89 families likewise.
//
// Timed as a user runs it: the program started on a control file, whole process, against its
// input/output floor (a program started the same way, reading once every database file the
// program opened and writing the image's bytes once with a sync), in turns over 31 rounds. Then, to show
// where the time goes, Create Image once more in a child of this process, twice:
//   through the idle loop     the program's way: step calls for a slice of time per idle turn;
//   the driver in a loop      the same steps without the message loop, timed step by step;
// the difference, divided by the number of idle turns, is what the step machine costs a turn.
// A closing table shows every family's whole process against its floor.
// BENCH_BIN_DIR times the programs of another build (to compare two builds on the same work).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchDatabase.h"
#include "ProcessTiming.h"
#include "gen/createimage/CreateImage.h"
#include "gen/createimage/CreateImageBuild.h"
#include "common/CLocale.h"
#include "gen496/Generators496.h"
#include "gen496/ImageParams496.h"
#include "genmodels/CreateImage89.h"
#include "genmodels/CreateImage90.h"
#include "genmodels/CreateImage92.h"
#include "genmodels/Dallowen90.h"
#include "genmodels/Fulmaro89.h"
#include "genmodels/ImageFile89.h"
#include "genmodels/ImageFile90.h"
#include "genmodels/ImageFile92.h"
#include "genmodels/Sovrick92.h"
#include "platform/FileSystem.h"

namespace {

using bench::Clock;
using bench::RunResult;
using bench::Seconds;

// Create Image in this process: through the idle loop, or with its driver called in a loop.
RunResult CreateImage(bool idleLoop, void (*install)(GenModel&)) {
    std::unique_ptr<CGenApp> app = bench::MakeApp(nullptr, install);
    RunResult result = bench::RunOperation(*app, kModeCreateImage, "bench.img", idleLoop, "Image Complete");
    std::error_code ec;
    result.imageBytes = static_cast<long>(std::filesystem::file_size("bench.img", ec));
    return result;
}

// The GPS 89 builder stops without a GEO.DAT: one with no records.
void WriteEmptyGeoFile() {
    const int fd = platform::OpenFile("db50/GEO.DAT", O_RDWR | O_CREAT | O_TRUNC, platform::Share::DenyNone);
    if (platform::WriteAt(fd, "0<", 2, 0) != 2) std::exit(1);
    platform::CloseQuietly(fd);
}

// One family's case: the database built in a workspace of its own, the floor, Create Image
// both ways, the figures.
struct Case {
    const char* title;
    const char* program;
    const char* prefix;
    int percent;
    void (*install)(GenModel&);
    const ImageParams* params;
    std::vector<CreateImageRow> rows;
    void (*prepare)() = nullptr;  // after the database is built: files the family needs
};

using Summary = bench::FloorTableRow;   // a family's line of the closing table

Summary Run(const Case& k) {
    std::printf("==== %s ====\n", k.title);
    Summary summary{k.program, {}};
    bench::Workspace workspace(k.prefix);
    workspace.Enter();
    const int percent = k.percent;
    const double built = bench::InChild<double>([percent] {
        const Clock::time_point start = Clock::now();
        bench::DatabaseShape shape;
        shape.percent = percent;
        const bench::DatabaseCounts counts = bench::BuildDatabase(shape);
        std::printf("database: %d names, %d runways, %d frequencies\n", counts.names, counts.runways,
                    counts.frequencies);
        return Seconds(start);
    });
    std::printf("database built in %.1f s\n", built);
    if (k.prepare) k.prepare();

    // The program as a user runs it, against reading what it reads and writing the image once.
    {
        std::ofstream(workspace.Dir() + "/run.ctl", std::ios::binary)
            << "Mode=CreateImage\r\nFilename=process.img\r\nGO=1\r\n";
        const bench::ProcessAgainstFloor p = bench::TimeAgainstIoFloor(
            {bench::ProgramPath(k.program), "--headless", "-F", "run.ctl"}, workspace.Dir(), "db50",
            "process.img");
        bench::PrintAgainstFloor(k.program, p);
        summary.figures = p;
        std::printf("  read:");
        for (const bench::FileRead& f : p.files) std::printf(" %s %ld", platform::BaseName(f.path).c_str(), f.bytes);
        std::printf("\n");
    }

    // Where the time goes: the steps in this process, through the idle loop and with the driver in
    // a loop (the difference per call is what the step machine costs an idle turn).
    long idlePeak = 0, directPeak = 0;
    void (*install)(GenModel&) = k.install;
    RunResult idle = bench::InChild<RunResult>([install] { return CreateImage(true, install); }, &idlePeak);
    RunResult direct = bench::InChild<RunResult>([install] { return CreateImage(false, install); }, &directPeak);
    idle.peakKb = idlePeak;
    direct.peakKb = directPeak;
    std::printf("\n%-44s %9s %10s\n", "in this process, once", "seconds", "peak KB");
    std::printf("%-44s %9.3f %10ld\n", "Create Image through the idle loop", idle.seconds, idle.peakKb);
    std::printf("%-44s %9.3f %10ld\n", "Create Image, driver in a loop", direct.seconds, direct.peakKb);
    std::printf("\nidle turns %ld, step calls %ld, image file %ld bytes\n", idle.calls, direct.calls, idle.imageBytes);
    std::printf("step machine per idle turn: %.0f ns (a step call takes %.0f ns on average)\n",
                (idle.seconds - direct.seconds) / static_cast<double>(idle.calls) * 1e9,
                direct.seconds / static_cast<double>(direct.calls) * 1e9);

    std::printf("\nsteps taking 2%% or more (driver in a loop):\n");
    for (size_t i = 0; i < k.rows.size() && i < bench::kMaxSteps; ++i) {
        if (direct.stepSeconds[i] >= 0.02 * direct.seconds) {
            std::printf("  %-46s %7.3f s\n", k.rows[i].text, direct.stepSeconds[i]);
        }
    }
    std::printf("\n");
    return summary;
}

void InstallQuenmar(GenModel& model) { InstallGenerator496(model, Generator496::Quenmar); }
void InstallPelmora(GenModel& model) { InstallGenerator496(model, Generator496::Pelmora); }

}  // namespace

// An argument runs only the cases whose title contains it ("92", "XL", ...).
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::vector<Summary> table;
    const auto run = [&only, &table](const Case& k) {
        if (only.empty() || std::string(k.title).find(only) != std::string::npos) table.push_back(Run(k));
    };
    run({"495/496 (Brondel)", "brondel", "benchcreateimage", 100, nullptr, &ImageParams496, CreateImageTable(ImageParams496)});
    // 60%: their names table, as the 92/190's, within the 18-bit name pointers.
    run({"GPS III Pilot (Quenmar)", "quenmar", "benchcreateimageq", 60, InstallQuenmar, &ImageParamsIIIPilot,
         CreateImageTable(ImageParamsIIIPilot)});
    run({"195 (Pelmora)", "pelmora", "benchcreateimagep", 60, InstallPelmora, &ImageParams195,
         CreateImageTable(ImageParams195)});
    // 60% of the database: its VLR table nearly fills the 18-bit offsets (256 KiB).
    run({"92/190 (Sovrick)", "sovrick", "benchcreateimage92", 60, InstallSovrick, &ImageParams92, CreateImageTable92()});
    // 45%: the XL image with its 1 MiB nearly full.
    run({"90/95 XL (Dallowen)", "dallowen", "benchcreateimage90", 45, InstallDallowen, &ImageParams90Xl, CreateImageTable90()});
    // 80%: airports and VORs filling the 256000 bytes of the GPS 89, with an empty GEO.DAT.
    run({"89 (Fulmaro)", "fulmaro", "benchcreateimage89", 80, InstallFulmaro, &ImageParams89, CreateImageTable89(),
         WriteEmptyGeoFile});
    std::printf("\n");
    bench::PrintFloorTable("Create Image", table);
    return 0;
}
