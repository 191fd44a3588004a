// Section listings and Save As dumps of a large image: 20,000 airports with two runways and
// three frequencies each (one with a restriction, every tenth with an approach), 60,000
// intersections, 5,000 NDBs, 5,000 VORs, 2,000 SUA areas, an FSS and a TCC, 3,000 names.
//
//   listing   for each section, every handle walked and its line formatted, as a screen listing
//             that the 2041-line cap does not stop;
//   dump      Save As dumps into a file: the four point sections together (as the batch and the
//             text dump write them), and each other section in its own dump form.
// Each is timed against its floor: every record of the sections read once through the image
// reader from the copy of the image the listing reads (loaded before either clock starts), and,
// for a dump, writing the dump's number of bytes. Work and floor run in turns over five rounds;
// the ratio printed is the median of the rounds' with its range.
//
// Then the dumps as a user runs them ("bench_listing process"): brondel started headless on a
// control file that lists a section of the image and saves it as the dump (the whole run: start,
// image read, listing echoed to standard output, dump written, synced and put in place), against
// its floor: a program started the same way that reads what the run read of the image once,
// writes as many bytes to standard output as the run's echo of the listing, and writes the
// dump's bytes once, synced and renamed. Both take turns over the rounds (31, or
// BENCH_ROUNDS); the ratio is the median of the rounds' with its range. The dumps of the large
// image above, then the point dumps of world images that brondel makes of the synthetic world
// batch at three scales, to show how the ratio moves with size.
//
// The 696 case ("bench_listing 696"): Tessily's APT listing of a generated 696 image of 45,000
// airports, each with an information block of two runways and three frequencies, timed against
// the image read once plus the same number of lines formatted with the framework's line
// formatter; peak memory of the run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/CLocale.h"
#include "common/LineWriter.h"
#include "gen/shell/CGenDoc.h"
#include "gen/listing/FullDump.h"
#include "gen/shell/GenSettings.h"
#include "gen/listing/ListingSession.h"
#include "gen/shell/OperationContext.h"
#include "gen/listing/SaveAsFormat.h"
#include "gen/listing/SectionListing.h"
#include "gen/listing/ListingFormat.h"
#include "gen/testsupport/ListingTestImage.h"
#include "gen496/ImageParams496.h"
#include "gen696/AirportBlock696.h"
#include "gen696/ImageFile696.h"
#include "gen696/Listing696.h"
#include <sys/resource.h>
#include "platform/FileSystem.h"
#include "bench/ProcessTiming.h"
#include "bench/Rounds.h"
#include "bench/WorldBatch.h"

namespace {

using Clock = std::chrono::steady_clock;
using listtest::Deg;

constexpr int kAirports = 20000;
constexpr int kIntersections = 60000;
constexpr int kNdbs = 5000;
constexpr int kVors = 5000;
constexpr int kSuas = 2000;
constexpr int kNames = 3000;
int kRounds = bench::kRounds;  // BENCH_ROUNDS overrides, for profiling

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Ident(int n, int letters) {
    std::string s(static_cast<size_t>(letters), 'A');
    for (int i = letters - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = static_cast<char>('A' + n % 26);
        n /= 26;
    }
    return s;
}

double Latitude(int i, int spread) { return 25.0 + (i % spread) * 30.0 / spread; }
double Longitude(int i, int spread, int count) { return -125.0 + (i / spread) * 60.0 / (count / spread + 1); }

void BuildLargeImage(const std::string& path) {
    listtest::ExampleBuilder b(ImageParams496);
    b.countries.clear();
    for (int c = 0; c < 20; ++c) {
        b.countries.push_back({std::string(1, static_cast<char>('A' + c)) + "X", "COUNTRY " + std::to_string(c)});
    }
    for (int n = 0; n < kNames; ++n) b.names.push_back(StringFormatC("NAME %05d", n));
    std::vector<uint8_t> restriction;
    if (!EncodeRestrictionText("R:090-270 BELOW 3000", &restriction).ok()) std::exit(1);
    b.approachIds = {"I04L", "R22R"};
    for (int a = 0; a < kAirports; ++a) {
        listtest::ExampleAirport apt{Ident(a, 4), Latitude(a, 150), Longitude(a * 3, 150, kAirports * 3),
                                     static_cast<uint32_t>(a % 20), b.names[static_cast<size_t>(a % kNames)].c_str(),
                                     b.names[static_cast<size_t>((a + 7) % kNames)].c_str(), 0x14, a % 5000,
                                     {}, {}, {}};
        apt.runways = {{8000, 150, 0x30, 9, 0x12, 0, 0}, {5000, 100, 0x21, 13 | 2 << 5, -1, 0, 0}};
        apt.frequencies = {{4, 11870, 0, {}}, {0x83, 12190, 0, {}}, {9, 11920, 0, restriction}};
        if (a % 10 == 0) {
            DetailApproach ils;
            ils.type = 6;
            ils.waypointCount = 2;
            ils.slots[0].kind = 0x21;
            ils.slots[0].recordNumber = static_cast<uint32_t>(a % kIntersections);
            ils.slots[3].kind = 0xA4;
            ils.slots[3].runway = 0;
            apt.approaches = {ils};
        }
        b.airports.push_back(std::move(apt));
    }
    for (int i = 0; i < kIntersections; ++i) {
        b.points[kSectionInt].push_back({Ident(i, 5), Deg(Latitude(i, 300)), Deg(Longitude(i, 300, kIntersections)),
                                         static_cast<uint32_t>(i % 20), -1, -1, 0});
    }
    for (int i = 0; i < kNdbs; ++i) {
        b.points[kSectionNdb].push_back({Ident(i * 3, 3), Deg(Latitude(i * 7, 100)),
                                         Deg(Longitude(i * 12, 100, kNdbs * 12)), static_cast<uint32_t>(i % 20),
                                         i % kNames, (i + 1) % kNames, 2000 + i % 3000});
    }
    for (int i = 0; i < kVors; ++i) {
        b.points[kSectionVor].push_back({Ident(i * 3 + 1, 3), Deg(Latitude(i * 5, 100)),
                                         Deg(Longitude(i * 12 + 6, 100, kVors * 12)), static_cast<uint32_t>(i % 20),
                                         i % kNames, (i + 2) % kNames, (10800 + 5 * (i % 200)) | 0x304 << 16});
    }
    for (int i = 0; i < kSuas; ++i) {
        const int32_t south = Deg(Latitude(i, 40)), west = Deg(Longitude(i, 40, kSuas));
        // Table a's areas first, then table b's, as the builder lays their records out.
        listtest::ExampleSua area{i < kSuas / 2, south, west, south + 36 * 16384, west + 364 * 16384, south, west,
                                  0, 70, static_cast<uint32_t>(i % 16), 1, i % kNames, (i + 3) % kNames, -1, false,
                                  {}};
        listtest::ShortStep(area.stream, 36, 0);
        listtest::LongStep(area.stream, 0, 364);
        listtest::ShortStep(area.stream, -36, 0);
        listtest::LongStep(area.stream, 0, -364, true);
        b.suas.push_back(std::move(area));
    }
    b.withTcc = true;
    Image image(ImageParams496);
    if (!image.Create(path).ok()) std::exit(1);
    uint32_t end = 0;
    const GenResult r = b.Build(image, &end);
    if (!r) {
        std::fprintf(stderr, "building the image failed: %s\n", r.text.c_str());
        std::exit(1);
    }
    if (const GenResult closed = image.Close(); !closed) {
        std::fprintf(stderr, "writing the image failed: %s\n", closed.text.c_str());
        std::exit(1);
    }
}

// The image opened as the listing source of a context, as the runner opens it.
struct Source {
    Source() : image(ImageParams496) {
        context.settings = &settings;
        context.doc = &doc;
    }
    ~Source() { CloseListingSource(context); }
    void Open(const std::string& path) {
        if (!image.Open(path).ok()) std::exit(1);
        context.image = &image;
        context.imageName = path;
        ShowImageInfo(context);
    }
    Image image;
    GenSettings settings;
    CGenDoc doc;
    OperationContext context;
};

double ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> buffer;
    const Clock::time_point start = Clock::now();
    const int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    buffer.resize(static_cast<size_t>(platform::FileSize(fd)));
    if (platform::ReadAt(fd, buffer.data(), buffer.size(), 0) < 0) std::exit(1);
    platform::CloseQuietly(fd);
    return Seconds(start);
}

// Every record of the listing kind's section read once through the image reader.
double ReadRecords(const ImageReader& reader, int kind, long* records) {
    uint8_t record[kMaxImageRecord];
    const Clock::time_point start = Clock::now();
    long n = 0;
    switch (kind) {
        case kListSuas:
            for (uint32_t i = 0; i < reader.SuaCount(); ++i, ++n) reader.ReadSua(i, record);
            break;
        case kListFss:
            for (uint32_t i = 0; i < reader.FssCount(); ++i, ++n) reader.ReadFss(i, record);
            break;
        case kListArtccs:
            for (uint32_t i = 0; i < reader.TccCount(); ++i, ++n) reader.ReadTcc(i, record);
            break;
        default: {
            const int section = kind == kListApproaches ? kSectionApt : kind - kListApts;
            for (uint32_t i = 0; i < reader.RecordCount(section); ++i, ++n) reader.ReadRecord(section, i, record);
        }
    }
    *records = n;
    return Seconds(start);
}

double WriteBytes(long bytes) {
    std::vector<char> piece(0x10000, 'x');
    const Clock::time_point start = Clock::now();
    const int fd = platform::OpenFile("floor.out", O_WRONLY | O_CREAT | O_TRUNC, platform::Share::DenyWrite);
    for (long done = 0; done < bytes; done += static_cast<long>(piece.size())) {
        const size_t n = static_cast<size_t>(std::min<long>(bytes - done, static_cast<long>(piece.size())));
        if (::write(fd, piece.data(), n) < 0) break;
    }
    platform::CloseQuietly(fd);
    const double s = Seconds(start);
    platform::RemoveQuietly("floor.out");
    return s;
}

// The floor of listing kinds: every record of their sections read once through the listing's
// reader, which, like the listing, serves them from the copy of the image loaded before.
double Floor(const Source& s, std::initializer_list<int> kinds, long* records) {
    const ImageReader& listing = *ListingReader(s.context);
    double floor = 0;
    *records = 0;
    for (int kind : kinds) {
        long n = 0;
        floor += ReadRecords(listing, kind, &n);
        *records += n;
    }
    return floor;
}

void Listing(Source& s, int kind, const char* name) {
    long records = 0;
    long lines = 0;
    const bench::Paired p = bench::RunPaired([&] {
        ListingRequest request;
        request.kind = kind;
        std::string line;
        lines = 0;
        s.context.ResetListingPosition();
        const Clock::time_point start = Clock::now();
        for (int32_t h; (h = NextListingItem(s.context, request)) >= 0; ++lines) {
            ListSection(s.context, request, h, line);
        }
        return Seconds(start);
    }, [&] { return Floor(s, {kind}, &records); }, kRounds);
    std::printf("listing %-8s %7ld records %7ld lines   floor %8.3f ms   listing %8.3f ms   %sx\n", name, records,
                lines, p.Floor().median * 1e3, p.Work().median * 1e3, bench::Text(p.Ratio(), 1).c_str());
}

void Dump(Source& s, int shownKind, const char* file) {
    const SaveAsNameFlags flags = SaveAsNameFlags::Of(file);
    SaveAsModes modes;
    modes.shownKind = shownKind;
    modes.batch = flags.BatchForm();
    modes.sbs = flags.sbs;
    modes.dumpFlag = modes.batch ? 1 : 0;
    long records = 0;
    long bytes = 0;
    // The floor: the records read from memory, and the dump's bytes written.
    const auto floor = [&] {
        const double read = shownKind < kListSuas ? Floor(s, {kListApts, kListInts, kListNdbs, kListVors}, &records)
                                                  : Floor(s, {shownKind}, &records);
        return read + WriteBytes(bytes);
    };
    const bench::Paired p = bench::RunPaired([&] {
        const int fd = platform::OpenFile(file, O_WRONLY | O_CREAT | O_TRUNC, platform::Share::DenyWrite);
        const Clock::time_point start = Clock::now();
        {
            LineWriter out(fd);
            if (!DumpAllRecords(s.context, modes, out).ok()) std::exit(1);
        }
        const double t = Seconds(start);
        bytes = static_cast<long>(platform::FileSize(fd));
        platform::CloseQuietly(fd);
        return t;
    }, floor, kRounds);
    platform::RemoveQuietly(file);
    std::printf("dump    %-14s %7ld records %9ld bytes   floor %8.3f ms   dump %8.3f ms   %sx\n", file, records,
                bytes, p.Floor().median * 1e3, p.Work().median * 1e3, bench::Text(p.Ratio(), 1).c_str());
}

// ---- The dumps as a user runs them -------------------------------------------------------------

// One dump of img/<image> in `folder`, the run against its floor; prints a line under `title`.
void DumpProcess(const std::string& folder, const std::string& image, const char* section, const char* file,
                 const std::string& title) {
    const std::string control = std::string(file) + ".ctl";
    std::ofstream(folder + "/" + control, std::ios::binary)
        << "Mode=List\r\nSection=" << section << "\r\nFilename=img/" << image << "\r\nSaveAs=" << file
        << "\r\nGO=1\r\n";
    const bench::ProcessAgainstFloor p =
        bench::TimeAgainstIoFloor({bench::ProgramPath("brondel"), "--headless", "-F", control}, folder, "img", file,
                                  true);
    if (!p.ok) {
        std::printf("%-12s %-18s the run failed\n", title.c_str(), file);
        return;
    }
    std::printf("%-12s %-18s %10ld %10ld %10ld   floor %8.1f ms   run %8.1f ms   %s   cpu %s\n", title.c_str(), file,
                p.inputBytes, p.outputBytes, p.echoBytes, p.paired.Floor().median * 1e3, p.paired.Work().median * 1e3,
                bench::Text(p.paired.Ratio()).c_str(), bench::Text(p.cpu.Ratio()).c_str());
    std::filesystem::remove(folder + "/" + file);
}

void PrintDumpHead() {
    std::printf("\ndumps, whole process against its floor, %d rounds in turns: median [range]\n", bench::ProcessRounds());
    std::printf("%-12s %-18s %10s %10s %10s\n", "image", "dump", "read", "written", "echoed");
}

// A world image of the synthetic world batch at `scale`, made by brondel in a folder of its own
// (batch update into a new database, then Create Image), moved to img/<name>.
bool MakeWorldImage(const std::string& folder, double scale, const std::string& name) {
    const std::string work = folder + "/make-" + name;
    std::filesystem::create_directories(work);
    {
        const bench::WorldBatch world = bench::MakeWorldBatch(scale);
        std::ofstream(work + "/world.txt", std::ios::binary) << world.text;
    }
    std::ofstream(work + "/make.ctl", std::ios::binary)
        << "Line=1\r\nMode=BatchUpdate\r\nFilename=world.txt\r\nGO=1\r\n"
           "Line=2\r\nMode=CreateImage\r\nFilename=world.img\r\nTitle=WORLD\r\nGO=1\r\n";
    const bench::ProcessRun r = bench::RunProcess({bench::ProgramPath("brondel"), "--headless", "-F", "make.ctl"}, work);
    std::error_code ec;
    std::filesystem::rename(work + "/world.img", folder + "/img/" + name, ec);
    std::filesystem::remove_all(work);
    return r.status == 0 && !ec;
}

// `largeImage` empty: the world images only.
void DumpsAsRun(const std::string& folder, const std::string& largeImage) {
    std::filesystem::create_directories(folder + "/img");
    PrintDumpHead();
    if (!largeImage.empty()) {
        std::filesystem::copy_file(largeImage, folder + "/img/large.img",
                                   std::filesystem::copy_options::overwrite_existing);
        const struct {
            const char* section;
            const char* file;
        } dumps[] = {{"APT", "pointsbat.all"}, {"APT", "pointstxt.all"},  {"SUA", "areasua.all"},
                     {"FSS", "fsstcc.all"},    {"TCC", "centrestcc.all"}, {"APR", "approachesapr.all"}};
        for (const auto& d : dumps) DumpProcess(folder, "large.img", d.section, d.file, "large");
    }
    // 0.4 holds more intersections than the family's image can (65,535).
    for (const double scale : {0.1, 0.2, 0.3}) {
        const std::string name = StringFormatC("world%.1f.img", scale);
        if (!MakeWorldImage(folder, scale, name)) {
            std::printf("world %.1f: brondel could not make the image\n", scale);
            continue;
        }
        const std::string title = StringFormatC("world %.1f", scale);
        DumpProcess(folder, name, "APT", "pointsbat.all", title);
        DumpProcess(folder, name, "APT", "pointstxt.all", title);
        std::filesystem::remove(folder + "/img/" + name);
    }
}

// ---- The 696 case -----------------------------------------------------------------------------

constexpr int kAirports696 = 45000;

void Put696(ImageFile696& image, int section, const std::vector<uint8_t>& data, uint32_t count, uint8_t size) {
    image.SetDirectoryEntry(section, image.End(), count, size);
    if (!image.Append(data.data(), data.size())) std::exit(1);
}

void BuildLarge696(const std::string& path) {
    const int fd = platform::OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, platform::Share::DenyWrite);
    ImageFile696 image(fd);
    image.ZeroDirectory();
    std::vector<uint8_t> header(512, 0);
    if (!image.Append(header.data(), header.size())) std::exit(1);
    if (!image.MoveEnd(kSectionsStart696)) std::exit(1);
    image.SetDirectoryEntry(0, 512, 104, 8);
    std::vector<uint8_t> statics(60, 0);
    statics[2] = 9;    // value 1: the runway's fixed part
    statics[6] = 14;   // value 3: the picture length
    Put696(image, 1, statics, 30, 2);
    Put696(image, 2, std::vector<uint8_t>(9, 0), 1, 9);
    Put696(image, 3, {0x04, 0x40}, 2, 1);   // "A" at bit 0, an empty name at bit 7
    std::vector<uint8_t> x1(164 * 3, 0xFF);
    x1[0] = x1[1] = x1[2] = 0;
    Put696(image, 4, x1, 164, 3);
    AirportBlockInput696 in;
    in.runwayFixedLength = 9;
    for (int r = 0; r < 2; ++r) {
        RunwaySlot696 slot;
        slot.length = 5000 + 1000 * static_cast<uint32_t>(r);
        slot.width = 150;
        slot.surface = 0x21;
        slot.designator = static_cast<uint32_t>(9 + 9 * r);
        in.runways.push_back(slot);
    }
    for (int f = 0; f < 3; ++f) {
        FrequencySlot696 slot;
        slot.type = static_cast<uint8_t>(9 + f);
        slot.value = static_cast<uint32_t>(1000 + 150 * f);
        in.frequencies.push_back(slot);
    }
    std::vector<uint8_t> block;
    if (!BuildAirportBlock696(in, &block).ok()) std::exit(1);
    std::vector<uint8_t> recs(static_cast<size_t>(kAirports696) * 29, 0);
    std::vector<uint8_t> info;
    for (int n = 0; n < kAirports696; ++n) {
        uint8_t* rec = &recs[static_cast<size_t>(n) * 29];
        const uint32_t lon = static_cast<uint32_t>(n) * 90000u;
        rec[0] = static_cast<uint8_t>(lon >> 16);
        rec[1] = static_cast<uint8_t>(lon >> 24);
        rec[2] = static_cast<uint8_t>(n);
        rec[3] = static_cast<uint8_t>(n >> 4 & 0x3F);
        rec[9] = static_cast<uint8_t>(n % 26 + 1);
        rec[10] = 0x88;
        rec[11] = 0x93;   // elevation 0x1388 - 5000 feet, and a block
        // Both name pointers 0: the empty name at bit 7 of byte 0.
        const auto offset = static_cast<uint32_t>(info.size());
        rec[19] = static_cast<uint8_t>((offset >> 16) << 1);
        rec[23] = static_cast<uint8_t>(offset);
        rec[24] = static_cast<uint8_t>(offset >> 8);
        info.insert(info.end(), block.begin(), block.end());
    }
    Put696(image, 7, recs, kAirports696, 29);
    Put696(image, 10, info, kAirports696, 2);
    Put696(image, 11, {0, 0, 0, 0}, 1, 4);   // section 10 ends where the next one starts
    const uint32_t length = image.End() + 4;
    if (!image.WriteAt(kLengthOffset696, &length, 4)) std::exit(1);
    image.SealImageCrc();
    platform::CloseQuietly(fd);
}

void Listing696(const std::string& path) {
    long lines = 0;
    const auto listing = [&] {
        GenSettings settings;
        OperationContext context;
        context.settings = &settings;
        context.kind = kListApts;
        context.imageFd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
        context.imageName = path;
        ListingState696 state;
        const Clock::time_point start = Clock::now();
        OpenImageSource696(context, state);
        std::string line;
        lines = 0;
        for (int32_t h; (h = NextListedRecord696(context, state)) >= 0; ++lines) {
            ListSection696(context, state, h, line);
            if (std::getenv("BENCH_SHOW") && lines < 6) std::printf("%s\n", line.c_str());
        }
        const double t = Seconds(start);
        CloseImage696(state);
        platform::CloseQuietly(context.imageFd);
        return t;
    };
    listing();   // the number of lines, for the floor
    // The floor: the file read once, and as many lines formatted by the framework's formatter.
    const auto floor = [&] {
        const Clock::time_point start = Clock::now();
        ReadWholeFile(path);
        ListingLine line;
        ListingFlags flags;
        for (long i = 0; i < lines; ++i) {
            FormatPointPrefix("APT", "KAAA", static_cast<int32_t>(i) * 1000, static_cast<int32_t>(i) * 3000, 0, flags,
                              line);
            line.Format(kValueColumn, "%5d' %-6s %03d.%02d %-6s", static_cast<int>(i % 9000), "Tower",
                        static_cast<int>(118 + i % 18), static_cast<int>(i % 100), "hard");
            line.Trim();
        }
        return Seconds(start);
    };
    const bench::Paired p = bench::RunPaired(listing, floor, kRounds);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("listing APT 696 %7d records %7ld lines   floor %8.2f ms   listing %8.2f ms   %sx   peak %ld KB\n",
                kAirports696, lines, p.Floor().median * 1e3, p.Work().median * 1e3, bench::Text(p.Ratio(), 1).c_str(),
                usage.ru_maxrss);
}

}  // namespace

// An argument names the one row to run (APT, SUA, bat.all, ...), for profiling; "process" runs
// only the dumps as a user runs them ("process-world": those of the world images only);
// "world0.2" makes the world image of that scale here.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (const char* rounds = std::getenv("BENCH_ROUNDS")) kRounds = std::max(1, std::atoi(rounds));
    auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
    char pattern[] = "/tmp/benchlisting-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    if (only == "696") {
        BuildLarge696("large696.img");
        Listing696("large696.img");
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(pattern);
        return 0;
    }
    if (only == "process-world") {
        DumpsAsRun(std::filesystem::current_path().string(), "");
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(pattern);
        return 0;
    }
    if (only.rfind("world", 0) == 0) {
        // "bench_listing world0.2": the world image of that scale made into the current folder,
        // for profiling a dump of it.
        const double scale = std::atof(only.c_str() + 5);
        const std::string name = StringFormatC("world%.1f.img", scale);
        std::filesystem::create_directories("img");
        const bool made = MakeWorldImage(std::filesystem::current_path().string(), scale, name);
        if (made) std::filesystem::copy_file("img/" + name, previous / name,
                                             std::filesystem::copy_options::overwrite_existing);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(pattern);
        if (made) std::printf("%s\n", name.c_str());
        return made ? 0 : 1;
    }
    const std::string path = "large.img";
    Clock::time_point start = Clock::now();
    BuildLargeImage(path);
    std::printf("image: %lld bytes, built in %.2f s\n", static_cast<long long>(std::filesystem::file_size(path)),
                Seconds(start));

    if (only == "process") {
        DumpsAsRun(std::filesystem::current_path().string(), path);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(pattern);
        return 0;
    }
    Source s;
    s.Open(path);
    if (!ListingReader(s.context)) {
        std::fprintf(stderr, "the image could not be loaded\n");
        return 1;
    }
    const struct {
        int kind;
        const char* name;
    } kinds[] = {{kListApts, "APT"}, {kListInts, "INT"}, {kListNdbs, "NDB"},    {kListVors, "VOR"},
                 {kListSuas, "SUA"}, {kListFss, "FSS"},  {kListArtccs, "TCC"}, {kListApproaches, "APR"}};
    for (const auto& k : kinds) {
        if (wanted(k.name)) Listing(s, k.kind, k.name);
    }
    if (wanted("pointsbat.all")) Dump(s, kListApts, "pointsbat.all");
    if (wanted("pointstxt.all")) Dump(s, kListApts, "pointstxt.all");
    if (wanted("areasua.all")) Dump(s, kListSuas, "areasua.all");
    if (wanted("fsstcc.all")) Dump(s, kListFss, "fsstcc.all");
    if (wanted("centrestcc.all")) Dump(s, kListArtccs, "centrestcc.all");
    if (wanted("approachesapr.all")) Dump(s, kListApproaches, "approachesapr.all");
    if (only.empty()) DumpsAsRun(std::filesystem::current_path().string(), path);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    return 0;
}
