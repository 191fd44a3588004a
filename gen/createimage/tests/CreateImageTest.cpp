// Create Image run through the generator's operation runner, per family: the database made by
// the batch update becomes an image whose records, names, details, sumcheck and cut are read
// back; progress lines; the empty database; brief airports, the limit rectangle and approaches;
// Optimise Countries; refusals that abort; STOP/RESET.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include "gen/testsupport/CreateImageTestSupport.h"
#include "common/CLocale.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/createimage/AirportDetailSource.h"
#include "gen/createimage/CreateImage.h"
#include "gen/createimage/CreateImageBuild.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/image/FieldCoding.h"
#include "gen496/ImageParams496.h"
#include "platform/WorkerThread.h"

namespace cimgtest {
namespace {

constexpr const char* kSmallDatabase =
    "ADD|APT|EGLL|GB United Kingdom|LONDON|HEATHROW|N512839|W0002741|83\r\n"
    "ADD|APT|KJFK|US United States|NEW YORK|KENNEDY|N403823|W0734644|13\r\n"
    "ADD|INT|ALPHA|GB|N512000|W0010000\r\n"
    "ADD|NDB|BIG|GB|BIGGIN|BIGGIN HILL|N511948|E0000203|429.0\r\n"
    "ADD|VOR|LON|GB|LONDON|LONDON VOR|N512914|W0002800|113.60|VORDME\r\n"
    "ADD|RWY|EGLL|GB|12000X150|09L|hard|pc lts|0\r\n"
    "ADD|FRQ|EGLL|GB|TOWER|118.50|R:090-270 BELOW 3000\r\n";

// The finishing rules of each family as the image format states them.
struct FinishRules {
    uint32_t chunk;         // sumcheck chunk, and the unit of the file cut
    uint32_t field;         // sumcheck field at offset 0, left out of chunk 0
    bool counted;           // field byte 0 counts the chunks up to the image end
    uint32_t prefill;       // the file's length before the cut
    uint32_t packetOffset;  // u16 packet count
    bool halvedPackets;     // packets of 256 bytes: half the 128-byte blocks, rounded up
};

const FinishRules& RulesOf(const ImageParams& p) {
    static const FinishRules k496{0x40000, 16, false, 0x400000, 57, true};
    static const FinishRules kIIIPilot{0x10000, 25, true, 0x170000, 66, false};
    static const FinishRules k195{0x20000, 16, false, 0x200000, 57, false};
    return p.partNumber == 677 ? k496 : p.partNumber == 19 ? kIIIPilot : k195;
}

// Check of chunk i: the two's complement of the 8-bit sum of its bytes (chunk 0 without the
// field); bytes behind the end of the cut file are the 0xFF of the pre-fill.
uint8_t ChunkCheckOf(const FinishRules& r, const std::vector<uint8_t>& file, size_t i) {
    uint8_t sum = 0;
    for (size_t at = i * r.chunk + (i == 0 ? r.field : 0); at < (i + 1) * r.chunk; ++at) {
        sum = static_cast<uint8_t>(sum + (at < file.size() ? file[at] : 0xFF));
    }
    return static_cast<uint8_t>(-sum);
}

// The sumcheck field: one check per chunk; with a count, byte 0 is the number of chunks up to the
// image end, the checks follow, and chunk 0's check also covers the count byte.
std::vector<uint8_t> SumcheckFieldOf(const FinishRules& r, const std::vector<uint8_t>& file, uint32_t end) {
    std::vector<uint8_t> field(r.field, 0);
    const size_t first = r.counted ? 1 : 0;
    for (size_t i = 0; first + i < field.size() && i * r.chunk < r.prefill; ++i) {
        field[first + i] = ChunkCheckOf(r, file, i);
    }
    if (r.counted) {
        field[0] = static_cast<uint8_t>((end + r.chunk - 1) / r.chunk);
        field[1] = static_cast<uint8_t>(field[1] - field[0]);
    }
    return field;
}

class Families : public CreateImageTest, public ::testing::WithParamInterface<const ImageParams*> {};

TEST_P(Families, DatabaseBecomesAnImageThatReadsBack) {
    const ImageParams& p = *GetParam();
    Start(p);
    Batch(kSmallDatabase);
    const std::vector<std::string> lines = Create();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "Image Complete");
    EXPECT_EQ(lines.back(), "");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(App().Model().createImageSteps.size(), p.approaches ? 34u : 32u);
    EXPECT_EQ(Echoed("Counting Approach IDs 1"), p.approaches);
    // Without TCC.DAT and SUA.DAT their steps never run.
    for (const char* skipped : {"Counting FSS/TCCS 1", "Counting SUAS 1", "Writing FSS/TCC Section to image file 1",
                                "Writing SUA Section to image file 1"}) {
        EXPECT_FALSE(Echoed(skipped)) << skipped;
    }

    const ImageBack back = ReadImageBack(p, "test.img");
    const ImageLayout& l = back.layout;
    const uint32_t end = l.ImageEnd();
    EXPECT_EQ(lines[lines.size() - 3], StringFormatC("Image ends at %06lx", static_cast<unsigned long>(end)));
    // Cut behind the chunk that holds the image end, one more whole chunk of 0xFF included.
    const FinishRules& rules = RulesOf(p);
    EXPECT_EQ(back.file.size(), std::min(end / rules.chunk * rules.chunk + rules.chunk, rules.prefill));
    for (uint32_t absent : {kPtrFssBlockA, kPtrFssBlockB, kPtrSuaBlock}) {
        EXPECT_EQ(back.U24(p.pointerBlockOffset + absent), kAbsent24);
    }
    EXPECT_EQ(l.countryCount, 2u);
    const uint32_t expected[kSectionCount] = {2, 1, 1, 1};
    for (int s = 0; s < kSectionCount; ++s) EXPECT_EQ(l.sections[s].recordCount, expected[s]) << s;

    // Records in ident order with their names and positions to 2048 units.
    const std::vector<AptRecord> apts = All<AptRecord>("aident");
    ASSERT_EQ(apts.size(), 2u);
    for (uint32_t n = 0; n < 2; ++n) {
        int32_t lat = 0, lon = 0;
        DecodePosition(back.Record(kSectionApt, n), &lat, &lon);
        EXPECT_LT(std::abs(static_cast<int64_t>(lat) - apts[n].alat), 2048);
        EXPECT_LT(std::abs(static_cast<int64_t>(lon) - apts[n].along), 2048);
    }
    EXPECT_EQ(back.RecordName(kSectionApt, 0, NameField::Facility), "HEATHROW");
    EXPECT_EQ(back.RecordName(kSectionApt, 0, NameField::City), "LONDON");
    EXPECT_EQ(back.RecordName(kSectionApt, 1, NameField::Facility), "KENNEDY");
    EXPECT_EQ(back.RecordName(kSectionNdb, 0, NameField::Facility), "BIGGIN HILL");
    EXPECT_EQ(back.RecordName(kSectionVor, 0, NameField::City), "LONDON");

    // EGLL has an entry with runways and a restricted frequency; KJFK the placeholder
    // runway's summary (surface-and-lighting 5, length 0).
    const uint8_t* egll = back.Record(kSectionApt, 0);
    const uint8_t* kjfk = back.Record(kSectionApt, 1);
    const uint32_t detail = p.sections[kSectionApt].detailByte;
    EXPECT_TRUE(egll[8] & 0x80);
    EXPECT_EQ(GetU16(egll + detail), 0u);
    EXPECT_EQ(back.file[l.detailStart] & 0x03, 0x03);
    EXPECT_FALSE(kjfk[8] & 0x80);
    EXPECT_EQ(GetU16(kjfk + detail), 5u * 256);

    // The stored sumcheck and packet count are those of the finished file.
    const std::vector<uint8_t> field = SumcheckFieldOf(rules, back.file, end);
    EXPECT_TRUE(std::equal(field.begin(), field.end(), back.file.begin()));
    long blocks = 0;
    for (size_t at = 0; at < end; at += 128) {
        blocks += std::any_of(back.file.begin() + at, back.file.begin() + std::min(at + 128, back.file.size()),
                              [](uint8_t b) { return b != 0xFF; });
    }
    EXPECT_EQ(back.U16(rules.packetOffset), static_cast<uint32_t>(rules.halvedPackets ? (blocks + 1) / 2 : blocks));
    EXPECT_FALSE(App().OperationNotDone());
}

INSTANTIATE_TEST_SUITE_P(CreateImage, Families, ::testing::Values(&ImageParams496, &ImageParamsIIIPilot, &ImageParams195),
                         [](const auto& info) { return std::string(info.param->partNumber == 677 ? "B496"
                                                                   : info.param->partNumber == 19 ? "IIIPilot"
                                                                                                  : "F195"); });

// A family's own table takes the framework's steps by row: each row's step is the one the
// framework's table runs for it (the four index rows share one).
TEST(CreateImageRows, TheFrameworkStepOfARowIsTheOneItsTableRuns) {
    const std::vector<CreateImageRow> rows = CreateImageTable(ImageParams496);
    ASSERT_FALSE(rows.empty());
    for (const CreateImageRow& row : rows) EXPECT_EQ(FrameworkStep(row.id), row.fn) << row.text;
    EXPECT_EQ(FrameworkStep(CreateImageStep::WriteAptIndexes), &StepWriteIndexes);
    EXPECT_EQ(FrameworkStep(CreateImageStep::WriteVorIndexes), &StepWriteIndexes);
    EXPECT_NE(FrameworkStep(CreateImageStep::ScanApts), FrameworkStep(CreateImageStep::CountApts));
}

// A generator with a table of its own: the driver runs the model's rows and finishing step, and
// a row that answers Skip leaves no line.
TEST_F(CreateImageTest, RunsTheStepTableAndFinishingStepOfTheModel) {
    GenModel model = shelltest::TestModel();
    model.imageParams = &ImageParams496;
    InstallImageOperations(model);
    std::vector<std::string> calls;
    int first = 0;
    model.createImageSteps = {
        {[&](OperationContext&) {
             calls.push_back("first");
             return ++first < 60 ? StepStatus::Again : StepStatus::Next;
         },
         "Writing the first part"},
        {[&](OperationContext&) {
             calls.push_back("skipped");
             return StepStatus::Skip;
         },
         "Writing the skipped part"},
        {[&](OperationContext&) {
             calls.push_back("last");
             return StepStatus::Next;
         },
         "Writing the last part"},
    };
    model.finishImage = [&](OperationContext& c) {
        calls.push_back("finish");
        c.AddLine("Finished");
        c.app->CloseImageFile();
        return StepStatus::Done;
    };
    MakeApp(std::move(model));
    shelltest::ShownLines shown(Ui());
    const std::vector<std::string> lines = Create();
    std::vector<std::string> expected(60, "first");
    expected.insert(expected.end(), {"skipped", "last", "finish"});
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(lines, (std::vector<std::string>{"Writing the first part 60", "Writing the last part 1", "Finished"}));
    EXPECT_TRUE(shown.Has("Writing the first part 54"));
    EXPECT_FALSE(shown.Has("Writing the skipped part 1"));
    EXPECT_FALSE(App().OperationNotDone());
}

TEST_F(CreateImageTest, ABatchFileThatCannotBeReadFailsTheUpdate) {
    Start();
    std::filesystem::create_directory("folder.txt");
    const size_t from = Doc().Lines().size();
    Run(kModeBatchUpdate, "folder.txt");
    const std::vector<std::string> lines = LinesFrom(from);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** Batch file read failed: Is a directory ***"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Database Update Complete"), lines.end());
    EXPECT_EQ(App().ExitInstance(), kExitFatal);
}

TEST_F(CreateImageTest, EmptyDatabaseAsksAndMakesAnEmptyImage) {
    Start();
    // Only an answer of Yes makes an empty image.
    AddAnswer("is empty", {}, "Yes");
    const std::vector<std::string> lines = Create();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Your ISAM database (on your PC) is empty, do you want to continue ?"});
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    EXPECT_EQ(back.file.size(), 0x40000u);
    for (int s = 0; s < kSectionCount; ++s) {
        const uint32_t info = ImageParams496.sections[s].infoStart;
        EXPECT_EQ(back.U16(info), 0u);
        EXPECT_EQ(back.U16(info + kInfoPointerBlock), 0u);
        for (uint32_t b = 0; b < kBucketCount; ++b) ASSERT_EQ(back.U16(info + 2 + 2 * b), 0xFFFFu);
    }
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{"Image Complete", "", "*****************WARNING*************************",
                                        "The ISAM database was empty, possibly because you",
                                        "forgot to perform a Create ISAM operation first.",
                                        "BEWARE: your new image is also empty",
                                        "*************************************************"}));
}

TEST_F(CreateImageTest, EmptyDatabaseRefusedAbortsAndDeletesTheImage) {
    Start();
    // Unattended, the question's default is No: an empty database gives no image.
    const std::vector<std::string> lines = Create();
    EXPECT_EQ(lines, (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("test.img"));
    EXPECT_TRUE(App().OperationNotDone());
}

// Batch lines of n intersections, IAA, IAB, ... in ident order.
std::string IntLines(int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) {
        lines += StringFormatC("ADD|INT|I%c%c|GB United Kingdom|N%02d0000|W%03d0000\r\n", 'A' + i / 26, 'A' + i % 26,
                               10 + i % 60, i % 60);
    }
    return lines;
}

// What a row run after the names table's write saw of the INT records' table.
size_t g_intsHeld = 0;
size_t g_intsCounted = 0;
StepStatus ProbeIntTable(OperationContext&, CreateImageBuild& b) {
    g_intsHeld = b.ints.size();
    g_intsCounted = b.intCount;
    return StepStatus::Next;
}

// The INT records' table goes to their coding ahead once the countries are written, which frees
// it as it ends: the build holds none of it while the airport table and the named sections are
// coded, and the image holds every INT record all the same.
TEST_F(CreateImageTest, TheIntTableGoesWithItsCodingAhead) {
    std::vector<CreateImageRow> rows = CreateImageTable(ImageParams496);
    const auto names = std::find_if(rows.begin(), rows.end(),
                                    [](const CreateImageRow& r) { return r.id == CreateImageStep::WriteNames; });
    ASSERT_NE(names, rows.end());
    rows.insert(names + 1, CreateImageRow{CreateImageStep::WriteNames, "Looking at the INT table", ProbeIntTable});
    GenModel model = shelltest::TestModel();
    model.imageParams = &ImageParams496;
    InstallCreateImage(model, rows);
    InstallImageOperations(model);
    MakeApp(std::move(model));
    Batch(IntLines(300));
    g_intsHeld = g_intsCounted = 0;
    const std::vector<std::string> added = Create();
    ASSERT_EQ(added[added.size() - 2], "Image Complete");
    EXPECT_EQ(g_intsHeld, 0u);
    EXPECT_EQ(g_intsCounted, 300u);
    EXPECT_EQ(ReadImageBack(ImageParams496, "test.img").layout.sections[kSectionInt].recordCount, 300u);
}

TEST_F(CreateImageTest, ProgressLinesOnCallsOneAndFiftyFourAndAtTheEnd) {
    Start();
    Batch(IntLines(99));
    shelltest::ShownLines shown(Ui());
    const std::vector<std::string> added = Create();
    // 99 intersections and the call that finds the end: 100 calls.
    EXPECT_TRUE(shown.Has("Counting INTS 1"));
    EXPECT_TRUE(shown.Has("Counting INTS 54"));
    EXPECT_TRUE(shown.Has("Counting INTS 100"));
    EXPECT_FALSE(shown.Has("Counting INTS 2"));
    EXPECT_FALSE(shown.Has("Counting INTS 99"));
    // The pre-fill is done whole: its first call's line, then its count at the end.
    EXPECT_TRUE(shown.Has("Initialising image file 1"));
    // The listing keeps one line per step, its last count.
    EXPECT_EQ(std::count(added.begin(), added.end(), "Counting INTS 100"), 1);
    EXPECT_EQ(std::count(added.begin(), added.end(), "Initialising image file 32768"), 1);
    EXPECT_EQ(std::count_if(added.begin(), added.end(), [](const std::string& s) { return s.rfind("Counting INTS", 0) == 0; }),
              1);
}

// A step's calls made in one go within an idle turn are counted one by one: the step sees the
// number of each call, and the progress lines fall on the same calls as when they come singly.
std::vector<uint32_t> g_seenCalls;

StepStatus CountedStep(OperationContext& c, CreateImageBuild&) {
    g_seenCalls.push_back(c.calls);
    return c.calls + 1 < 120 ? StepStatus::Again : StepStatus::Next;
}

TEST_F(CreateImageTest, CallsMadeInOneGoAreCountedOneByOne) {
    GenModel model = shelltest::TestModel();
    model.imageParams = &ImageParams496;
    InstallCreateImage(model, {{CreateImageStep::Initialise, "Counting test records", CountedStep}});
    model.finishImage = [](OperationContext& c) {
        c.AddLine("Finished");
        c.app->CloseImageFile();
        return StepStatus::Done;
    };
    InstallImageOperations(model);
    MakeApp(std::move(model));
    g_seenCalls.clear();
    shelltest::ShownLines shown(Ui());
    const std::vector<std::string> lines = Create();
    std::vector<uint32_t> expected(120);
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(g_seenCalls, expected);
    const auto line = [](int call) { return StringFormatC("Counting test records %d", call); };
    for (int call : {1, 54, 107, 120}) EXPECT_TRUE(shown.Has(line(call))) << call;
    for (int call : {2, 32, 53, 55, 119}) EXPECT_FALSE(shown.Has(line(call))) << call;
    EXPECT_EQ(lines, (std::vector<std::string>{line(120), "Finished"}));
}

// The names file's lowest-numbered name stands for "no name" only when it is shorter than two
// characters and heads the names table; a short name numbered later stays a name.
struct FirstNameCase {
    const char* title;
    const char* batch;
    const char* city;  // of EGLL, the first airport in ident order
};

class FirstName : public CreateImageTest, public ::testing::WithParamInterface<FirstNameCase> {};

TEST_P(FirstName, OnlyTheLowestNumberedShortNameHeadingTheTableIsAbsent) {
    Start();
    Batch(GetParam().batch);
    const std::vector<std::string> lines = Create();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[lines.size() - 2], "Image Complete");
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    EXPECT_EQ(back.RecordName(kSectionApt, 0, NameField::City), GetParam().city);
}

INSTANTIATE_TEST_SUITE_P(
    CreateImage, FirstName,
    ::testing::Values(FirstNameCase{"MadeFirst", "ADD|APT|EGLL|GB United Kingdom|A|A|N512839|W0002741|83\r\n", "<none>"},
                      FirstNameCase{"MadeLater",
                                    "ADD|APT|KJFK|US United States|ZULU|ZULU FIELD|N403823|W0734644|13\r\n"
                                    "ADD|APT|EGLL|GB United Kingdom|A|ALPHA FIELD|N512839|W0002741|83\r\n",
                                    "A"}),
    [](const auto& info) { return std::string(info.param.title); });

// The names table follows the database's names index: names made out of that order, names
// alike in their first eight bytes, a shorter one before its longer form, and bytes above 0x7F
// after the letters; and a table of several pieces, coded ahead on a worker thread or inline.
struct NamesTableCase {
    const char* title;
    std::string batch;
    bool refused;        // worker threads refused
    size_t longerThan;   // bytes the table is longer than
};

std::string ManyNames() {
    std::string lines;
    for (int i = 0; i < 3000; ++i) {
        lines += StringFormatC("ADD|APT|Q%c%c%c|GB United Kingdom|CITY %04d UPON THE RIVER|FIELD %04d BY THE SEA"
                               "|N%02d0000|W%03d0000|83\r\n",
                               'A' + i / 676, 'A' + i / 26 % 26, 'A' + i % 26, i, i, 10 + i % 60, i % 60);
    }
    return lines;
}

class NamesTable : public CreateImageTest, public ::testing::WithParamInterface<NamesTableCase> {};

TEST_P(NamesTable, FollowsTheNamesIndex) {
    Start();
    Batch(GetParam().batch);
    std::optional<platform::RefuseWorkerThreads> inlineOnly;
    if (GetParam().refused) inlineOnly.emplace();
    const std::vector<std::string> lines = Create();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[lines.size() - 2], "Image Complete");
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    // Each name of the index in the form the table codes it, one behind the other.
    std::vector<std::string> expected;
    for (const NameRecord& n : All<NameRecord>("nname")) {
        uint8_t coded[64] = {};
        const uint32_t end = EncodeNameText(NameText(n.nname, sizeof n.nname).c_str(), 0, coded);
        std::string text;
        uint32_t next = 0;
        ASSERT_TRUE(DecodeNameText(coded, 0, end, &text, &next));
        expected.push_back(text);
    }
    ASSERT_GE(expected.size(), 8u);
    EXPECT_GT(back.layout.namesLength, GetParam().longerThan);
    std::vector<std::string> table;
    for (uint32_t bit = 0; table.size() < expected.size();) {
        std::string text;
        ASSERT_TRUE(DecodeNameText(&back.file[back.layout.namesStart], bit, back.layout.namesLength * 8, &text, &bit));
        table.push_back(text);
    }
    EXPECT_EQ(table, expected);
}

INSTANTIATE_TEST_SUITE_P(
    CreateImage, NamesTable,
    ::testing::Values(NamesTableCase{"OutOfOrderAndAlike",
                                     "ADD|APT|KJFK|US United States|NEW YORK CITY|\xC9" "COLE FIELD|N403823|W0734644|13\r\n"
                                     "ADD|APT|KLGA|US United States|NEW YORK|NEW YORK CITY NORTH|N404638|W0735221|21\r\n"
                                     "ADD|APT|EGLL|GB United Kingdom|LONDON|HEATHROW|N512839|W0002741|83\r\n"
                                     "ADD|APT|EGKK|GB United Kingdom|ZZ|GATWICK|N510852|W0001125|202\r\n",
                                     false, 0},
                      NamesTableCase{"SeveralPiecesOnWorkerThreads", ManyNames(), false, PendingBytes::kFlushSize},
                      NamesTableCase{"SeveralPiecesInline", ManyNames(), true, PendingBytes::kFlushSize}),
    [](const auto& info) { return std::string(info.param.title); });

// Runways and frequencies stored airport after airport in turn: each airport's lists come in
// their index's order (by airport, then by record), with the restriction of each frequency; an
// airport between the others without any has empty lists.
TEST_F(CreateImageTest, AirportDetailsFollowTheirIndexesWhateverTheFileOrder) {
    Start();
    Batch("ADD|APT|EGLL|GB United Kingdom|LONDON|HEATHROW|N512839|W0002741|83\r\n"
          "ADD|APT|EGKK|GB United Kingdom|LONDON|GATWICK|N510852|W0001125|202\r\n"
          "ADD|APT|KJFK|US United States|NEW YORK|KENNEDY|N403823|W0734644|13\r\n"
          "ADD|RWY|KJFK|US|14511X150|13R|hard|pc lts|0\r\n"
          "ADD|RWY|EGLL|GB|12000X150|09L|hard|pc lts|0\r\n"
          "ADD|RWY|KJFK|US|10000X150|04L|hard|pc lts|0\r\n"
          "ADD|RWY|EGLL|GB|12800X150|09R|hard|pc lts|0\r\n"
          "ADD|FRQ|KJFK|US|TOWER|119.10\r\n"
          "ADD|FRQ|EGLL|GB|TOWER|118.50|R:090-270 BELOW 3000\r\n"
          "ADD|FRQ|KJFK|US|GROUND|121.90|R:NORTH OF RWY 04L-22R\r\n"
          "ADD|FRQ|EGLL|GB|GROUND|121.70\r\n");
    const std::vector<RwyRecord> runways = All<RwyRecord>("raptno");
    const std::vector<FreqRecord> frequencies = All<FreqRecord>("faptno");
    ASSERT_EQ(runways.size(), 4u);
    ASSERT_EQ(frequencies.size(), 4u);
    for (int f = 0; f < kBatchFileCount; ++f) ASSERT_EQ(dbif_open(f), 1);
    const int32_t nextSerial[kGenFileCount] = {};
    // Read by the first piece, or on a thread of its own before it.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "loaded on a thread" : "read by the first piece");
        AirportDetailSource source;
        if (started) source.StartLoad();
        int pieces = 0;
        while (!source.LoadPiece(nextSerial)) ASSERT_LT(++pieces, 100);
        for (const AptRecord& a : All<AptRecord>("aident")) {
            std::vector<DetailRunway> got;
            std::vector<int32_t> serials;
            source.Runways(a.asno, &got, &serials);
            std::vector<int32_t> expected;
            for (const RwyRecord& r : runways)
                if (r.raptno == a.asno) expected.push_back(r.rsno);
            EXPECT_EQ(serials, expected) << a.aident;
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const auto& r = *std::find_if(runways.begin(), runways.end(),
                                              [&](const RwyRecord& x) { return x.rsno == serials[i]; });
                EXPECT_EQ(got[i].rlen, r.rlen);
                EXPECT_EQ(got[i].rw, r.rw);
            }
            std::vector<DetailFrequency> freqs;
            ASSERT_TRUE(source.Frequencies(a.asno, &freqs).ok());
            std::vector<std::pair<int32_t, bool>> want;
            for (const FreqRecord& f : frequencies)
                if (f.faptno == a.asno) want.push_back({f.freq, f.frsno > 0});
            std::vector<std::pair<int32_t, bool>> have;
            for (const DetailFrequency& f : freqs) have.push_back({f.freq, !f.restriction.empty()});
            EXPECT_EQ(have, want) << a.aident;
        }
    }
}

TEST_F(CreateImageTest, BriefAirportsLimitRectangleAndApproaches) {
    Start();
    Batch(std::string(kSmallDatabase) + "ADD|VOR|JFK|US|NEW YORK|KENNEDY VOR|N403800|W0734600|115.90\r\n");
    const int32_t egll = All<AptRecord>("aident")[0].asno;
    const int32_t alpha = All<IntRecord>("isno")[0].isno;
    const int32_t runway = All<RwyRecord>("rsno")[0].rsno;
    int32_t jfkVor = -1;
    for (const VorRecord& v : All<VorRecord>("vsno")) {
        if (std::string(v.vident, 3) == "JFK") jfkVor = v.vsno;
    }
    ASSERT_GE(jfkVor, 0);
    const AptRecord heathrow = All<AptRecord>("aident")[0];
    LwptRecord local{};
    local.lsno = 1;
    local.laptno = egll;
    local.ltyp = 0xC0;
    local.llat = heathrow.alat + 0x10000;
    local.llong = heathrow.along - 0x10000;
    std::memcpy(local.lid, "FF09", 4);
    Add(local);
    // Usable: an intersection, a runway and a local waypoint, all in the image.
    ApprRecord usable{};
    usable.psno = 1;
    usable.paptno = egll;
    usable.pseq = 0;
    usable.ptyp = 0x10;
    std::memcpy(usable.pid, "ILS09", 5);
    usable.pnsno = -1;
    usable.pwtyp[0] = 0x21;
    usable.pwrecno[0] = alpha;
    usable.pwtyp[1] = 0xA2;
    usable.pwrecno[1] = runway;
    usable.pwtyp[2] = 0xC3;
    usable.pwrecno[2] = local.lsno;
    Add(usable);
    // Not usable: its VOR lies outside the limit rectangle.
    ApprRecord outside = usable;
    outside.psno = 2;
    outside.pseq = 1;
    std::memcpy(outside.pid, "VOR27", 5);
    outside.pwtyp[0] = 0x61;
    outside.pwrecno[0] = jfkVor;
    outside.pwtyp[1] = outside.pwtyp[2] = 0;
    Add(outside);

    // A rectangle around the British Isles.
    GenSettings& s = App().Settings();
    s.limitRect = {0x20000000, -0x08000000, 0x2A000000, 0x02000000};
    s.briefApts = true;
    Create();
    {
        const ImageBack back = ReadImageBack(ImageParams496, "test.img");
        const ImageLayout& l = back.layout;
        // KJFK is kept, brief (summary only); the VOR outside is left out.
        EXPECT_EQ(l.sections[kSectionApt].recordCount, 2u);
        EXPECT_FALSE(back.Record(kSectionApt, 1)[8] & 0x80);
        EXPECT_EQ(l.sections[kSectionVor].recordCount, 1u);
        // Both approach IDs are in the table, but only the usable approach is written.
        EXPECT_EQ(l.approachIdCount, 2u);
        const uint8_t* entry = &back.file[l.detailStart];
        EXPECT_EQ(entry[0] & 0x1F, 0x01 | 0x02 | 0x04 | 0x10);
        // Behind the runway (5 bytes), the frequency with its restriction and table A (8 bytes)
        // comes the approach list: one approach, then its three waypoint slots.
        const uint32_t entryLength = l.sections[kSectionApt].facilityIndexStart - l.detailStart;
        const uint8_t* list = entry + entryLength - (3 + 3 + 2 + 2);
        EXPECT_EQ(list[0], 0x10);             // type, no further approach
        EXPECT_EQ(GetU16(list + 1), 0u);      // "ILS09" sorts before "VOR27"
        EXPECT_EQ(list[3], 0x21);             // intersection in slot 1: record 0
        EXPECT_EQ(GetU16(list + 4), 0u);
        EXPECT_EQ(list[6], 0xA2);             // runway in slot 2: the first runway
        EXPECT_EQ(list[7], 0u);
        EXPECT_EQ(list[8], 0xC3);             // local waypoint in slot 3: table A entry 0
        EXPECT_EQ(list[9], 0u);
    }
    // Without brief airports, KJFK is not in the image at all.
    s.briefApts = false;
    Create();
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    EXPECT_EQ(back.layout.sections[kSectionApt].recordCount, 1u);
    EXPECT_EQ(back.RecordName(kSectionApt, 0, NameField::Facility), "HEATHROW");
}

// An operation that one message box ended: aborted, its image deleted.
void ExpectAbortedWith(const std::vector<std::string>& messages, const std::vector<std::string>& lines,
                       const std::string& message) {
    EXPECT_EQ(messages, std::vector<std::string>{message});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("test.img"));
}

TEST_F(CreateImageTest, AnApproachWaypointInNoSlotAbortsNamingTheAirport) {
    Start();
    Batch(kSmallDatabase);
    const AptRecord egll = All<AptRecord>("aident")[0];
    ApprRecord bad{};
    bad.psno = 1;
    bad.paptno = egll.asno;
    std::memcpy(bad.pid, "RNV27", 5);
    bad.pwtyp[0] = 0x25;  // slot 5 of 4
    bad.pwrecno[0] = All<IntRecord>("isno")[0].isno;
    Add(bad);
    const std::vector<std::string> lines = Create();
    ExpectAbortedWith(Messages(), lines,
                      StringFormatC("approach wpt posn=4 out of range (APT=0x%x)", static_cast<unsigned>(egll.asno)));
}

TEST_F(CreateImageTest, ARestrictionChainNamingAMissingRecordAbortsNamingIt) {
    Start();
    Batch(kSmallDatabase);
    // EGLL's restricted tower frequency, and a second one whose chain goes on to record 77
    // after a first record that asks for more bytes than it holds.
    const FreqRecord tower = All<FreqRecord>("fsno")[0];
    RestrRecord first{};
    first.rcsno = 50;
    first.rcnxt = 77;
    first.rcres[0] = 11;  // 12 bytes: a second record must follow
    Add(first);
    FreqRecord approach = tower;
    approach.fsno = tower.fsno + 10;
    approach.frsno = 50;
    Add(approach);
    ExpectAbortedWith(Messages(), Create(), "Failed to read restrictions record 77");
}

// The flag byte FF of a runway with ends is the runway's like any other: the image keeps the
// picture beside it.
TEST_F(CreateImageTest, ARunwayFlagOfFFKeepsItsPicture) {
    Start();
    Batch("ADD|APT|KSEA|US United States|SEATTLE|TACOMA|N 47~26.940|W 122~18.540|433\r\n"
          "ADD|RWY|KSEA|US|12000X150|05-23|hard|ft lts|FF|N 47~26.000|W 122~19.000|N 47~28.000|W 122~18.000\r\n"
          "ADD|RWY|KSEA|US|9000X150|16-34|hard|ft lts|FE|N 47~25.000|W 122~18.000|N 47~27.000|W 122~18.500\r\n");
    const std::vector<RwyRecord> runways = All<RwyRecord>("rsno");
    ASSERT_EQ(runways.size(), 2u);
    const std::vector<std::string> lines = Create();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[lines.size() - 2], "Image Complete");
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    const uint8_t* item = &back.file[back.layout.detailStart] + 1;
    const uint8_t flags[] = {0xFF, 0xFE};
    for (size_t i = 0; i < runways.size(); ++i, item += 11) {
        SCOPED_TRACE(i);
        const RwyRecord& r = runways[i];
        EXPECT_EQ(r.rflags, flags[i]);
        EXPECT_EQ(item[0], r.rlen / 100);
        EXPECT_EQ(item[1], 0x30 | 0x40 | (i == 0 ? 0x80 : 0));  // ft lts, hard; a picture follows
        EXPECT_EQ(item[2], 150 / 5);
        EXPECT_EQ(item[4], flags[i]);
        EXPECT_EQ(GetU16(item + 5), static_cast<uint32_t>(r.rpicst) & 0xFFFF);
        EXPECT_EQ(GetU32(item + 7), static_cast<uint32_t>(r.rpic));
    }
}

// What the batch update takes, Create Image writes: the lines that ask for more runways or
// frequencies than an image holds, or for frequencies it cannot code, are refused, and the
// image of the rest is made.
TEST_F(CreateImageTest, WhatTheBatchUpdateTakesTheImageHolds) {
    Start();
    std::string lines = kSmallDatabase;
    for (int i = 0; i < 81; ++i) {
        lines += StringFormatC("ADD|RWY|EGLL|GB|5000X100|%02d-%02d|hard|no lts|0\r\n", i % 18 + 1, i / 18 + 24);
        lines += StringFormatC("ADD|FRQ|EGLL|GB|GROUND|%d.%02d\r\n", 121 + i / 20, i % 20 * 5);
    }
    lines += "ADD|FRQ|KJFK|US|TOWER|148.95\r\n"
             "ADD|FRQ|KJFK|US|TOWER|149.00\r\n"
             "ADD|VOR|LON|GB|LONDON|LONDON VOR|N512914|W0002800|120.80|VORDME\r\n"
             "ADD|VOR|JFK|US|NEW YORK|KENNEDY VOR|N403800|W0734600|120.75\r\n"
             "ADD|NDB|BIG|GB|BIGGIN|BIGGIN HILL|N511948|E0000203|3276.8\r\n"
             "ADD|NDB|JF|US|NEW YORK|KENNEDY NDB|N403800|W0734600|3276.7\r\n";
    Batch(lines);
    EXPECT_EQ(All<RwyRecord>("rsno").size(), 80u);
    EXPECT_EQ(All<FreqRecord>("fsno").size(), 80u + 1);
    EXPECT_EQ(All<VorRecord>("vsno")[0].vfreq, 11360);
    EXPECT_EQ(All<NdbRecord>("bsno")[0].bfreq, 4290);
    const std::vector<std::string> created = Create();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_GE(created.size(), 2u);
    EXPECT_EQ(created[created.size() - 2], "Image Complete");
}

// Create Image names the airport whose runways or frequencies an image cannot hold by its ident.
TEST_F(CreateImageTest, AnAirportOverTheLimitsAbortsNamingItsIdent) {
    Start();
    Batch(kSmallDatabase);
    const AptRecord egll = All<AptRecord>("aident")[0];
    const FreqRecord tower = All<FreqRecord>("fsno")[0];
    auto setFrequency = [&](int32_t freq) {
        FreqRecord f = tower;
        f.freq = freq;
        ASSERT_EQ(App().OpenDatabaseChecked(), 1);
        dbif_open<FreqRecord>();
        dbif_index<FreqRecord>("fsno");
        FreqRecord found = tower;
        ASSERT_TRUE(dbif_find(found));
        ASSERT_TRUE(dbif_upd(f));
        dbif_close<FreqRecord>();
    };
    setFrequency(14900);
    std::vector<std::string> lines = Create();
    ExpectAbortedWith(Messages(), lines,
                      "APT \"EGLL\": frequency 14900 does not fit its 12-bit code (108.00 to 148.95 MHz)");

    setFrequency(tower.freq);
    for (int i = 1; i <= 80; ++i) {
        RwyRecord r{};
        r.rsno = 100 + i;
        r.raptno = egll.asno;
        r.rlen = 5000;
        r.rw = i % 18 + 1;
        r.rflags = -1;
        Add(r);
    }
    lines = Create();
    ASSERT_EQ(Messages().size(), 2u);
    ExpectAbortedWith({Messages()[1]}, lines, "APT \"EGLL\": 81 runways (limit 80)");
}

// 300 countries, of which only ten are used by a record.
std::string ManyCountries() {
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        const char id[3] = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26), 0};
        lines += StringFormatC("ADD|INT|X%c%c|%s Land %d|N%02d0000|E%03d0000\r\n", id[0], id[1], id, i, i % 80, i % 60);
    }
    for (int i = 10; i < 300; ++i) {
        lines += StringFormatC("DEL|INT|X%c%c|%c%c\r\n", 'A' + i / 26, 'A' + i % 26, 'A' + i / 26, 'A' + i % 26);
    }
    return lines;
}

TEST_F(CreateImageTest, MoreThan256CountriesRefusedWithoutOptimise) {
    Start();
    Batch(ManyCountries());
    AddAnswer("There are 300 countries", {}, "No");
    const std::vector<std::string> lines = Create();
    // Intersections without names: the database is not empty, nothing asks so.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "There are 300 countries, and the image format does not allow more than 256, do you want "
                              "to try \"Optimise\" mode ?",
                              "The image format does not allow more than 256 countries"}));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("test.img"));
}

TEST_F(CreateImageTest, MoreThan256CountriesWithOptimiseKeepsTheUsedOnes) {
    Start();
    Batch(ManyCountries());
    AddAnswer("There are 300 countries", {}, "Yes");
    Create();
    EXPECT_TRUE(App().Settings().optimiseCountries);
    const ImageBack back = ReadImageBack(ImageParams496, "test.img");
    EXPECT_EQ(back.layout.countryCount, 10u);
    EXPECT_EQ(back.layout.sections[kSectionInt].recordCount, 10u);
}

TEST_F(CreateImageTest, AnIdentTheCodeCannotHoldAbortsNamingTheRecord) {
    Start();
    Batch(kSmallDatabase);
    IntRecord bad{};
    bad.isno = 100;
    std::memcpy(bad.iident, "AB#C", 4);
    bad.ilat = 0x1000000;
    bad.icountry = All<CountryRecord>("csno")[0].csno;
    Add(bad);
    const std::vector<std::string> lines = Create();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("\"AB#C\""), std::string::npos) << Messages()[0];
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("test.img"));
}

// The records of a section are coded whole at the step's first call (the INT records ahead of
// it, on a worker thread or inline), yet an error is answered at the call of the record that has
// it: the progress lines of the calls before it are shown.
class CodingError : public CreateImageTest, public ::testing::WithParamInterface<bool> {
protected:
    // Runs Create Image (worker threads refused with the parameter): it aborts with one message
    // naming `part`; the message is given.
    std::string CreateAborting(const char* part) {
        std::optional<platform::RefuseWorkerThreads> inlineOnly;
        if (GetParam()) inlineOnly.emplace();
        const std::vector<std::string> added = Create();
        EXPECT_EQ(std::vector<std::string>(added.end() - 2, added.end()),
                  (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
        EXPECT_EQ(Messages().size(), 1u);
        const std::string message = Messages().empty() ? "" : Messages()[0];
        EXPECT_NE(message.find(part), std::string::npos) << message;
        return message;
    }
};

TEST_P(CodingError, IsAnsweredAtTheCallOfItsRecord) {
    Start();
    Batch(IntLines(70));
    IntRecord bad{};
    bad.isno = 1000;
    std::memcpy(bad.iident, "Z#Z", 3);
    bad.ilat = 0x1000000;
    bad.icountry = All<CountryRecord>("csno")[0].csno;
    Add(bad);
    shelltest::ShownLines shown(Ui());
    CreateAborting("\"Z#Z\"");
    // Record 70 (the 71st call) is the last in ident order.
    EXPECT_TRUE(shown.Has("Counting INTS 72"));
    EXPECT_TRUE(shown.Has("Writing INT records to image file 1"));
    EXPECT_TRUE(shown.Has("Writing INT records to image file 54"));
    EXPECT_FALSE(shown.Has("Writing INT records to image file 72"));
}

// An NDB coded ahead from the names table's write on fails at its own step, after the INT
// records; the VOR records coded beside it are never written.
TEST_P(CodingError, OfAnNdbIsAnsweredAtTheNdbStep) {
    Start();
    Batch(kSmallDatabase);
    NdbRecord bad{};
    bad.bsno = 1000;
    std::memcpy(bad.bident, "ZZ", 2);
    bad.blat = 0x1000000;
    bad.bfacil = -1;
    bad.bcity = -1;
    bad.bfreq = -1;
    bad.bcountry = All<CountryRecord>("csno")[0].csno;
    Add(bad);
    shelltest::ShownLines shown(Ui());
    EXPECT_NE(CreateAborting("NDB \"ZZ\"").find("frequency -1"), std::string::npos);
    EXPECT_TRUE(shown.Has("Writing INT indexes to image file 1"));
    EXPECT_TRUE(shown.Has("Writing NDB records to image file 1"));
    EXPECT_FALSE(shown.Has("Writing NDB records to image file 2"));
    EXPECT_FALSE(shown.Has("Writing VOR records to image file 1"));
}

// An airport coded ahead from the names table's write on, its word put in at its step, fails
// at that step, after the rwy/com/appr table; the indexes are never written.
TEST_P(CodingError, OfAnAirportIsAnsweredAtTheAptStep) {
    Start();
    Batch(kSmallDatabase);
    Add(AptRecord{1000, "Z#Z", 0x1000000, 0, -1, -1, All<CountryRecord>("csno")[0].csno});
    const size_t airports = All<AptRecord>("aident").size();
    shelltest::ShownLines shown(Ui());
    CreateAborting("\"Z#Z\"");
    // The airport is the last in ident order: the calls before it are shown.
    EXPECT_TRUE(shown.Has("Writing APT records to image file 1"));
    EXPECT_FALSE(shown.Has("Writing APT records to image file " + std::to_string(airports)));
    EXPECT_FALSE(shown.Has("Writing APT indexes to image file 1"));
}

INSTANTIATE_TEST_SUITE_P(CreateImage, CodingError, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Inline" : "OnWorkerThreads");
                         });

// The airport details too are coded whole (ahead of their step, in parts on worker threads or
// inline), one airport counted per call: an airport's error is answered at its call. The 54th
// call shows a progress line once it is done, so an error at the 54th airport leaves that line
// out and one at the 55th shows it; an error in a later part of many airports is answered at its
// own call as well.
struct DetailErrorCase {
    const char* title;
    int airports;
    size_t airport;  // in ident order, the one with the broken restriction chain
    bool line54;
    int unshownLine;  // the first progress line after the airport's
};

class DetailError : public CreateImageTest,
                    public ::testing::WithParamInterface<std::tuple<DetailErrorCase, bool>> {};

TEST_P(DetailError, IsAnsweredAtTheCallOfItsAirport) {
    const auto& [param, refused] = GetParam();
    Start();
    std::string lines;
    for (int i = 0; i < param.airports; ++i) {
        lines += StringFormatC("ADD|APT|%c%c%c|GB United Kingdom|CITY|FIELD|N%02d0000|W%03d0000|83\r\n",
                               'A' + i / 676, 'A' + i / 26 % 26, 'A' + i % 26, 10 + i % 60, i % 60);
    }
    Batch(lines);
    FreqRecord bad{};
    bad.fsno = 1;
    bad.faptno = All<AptRecord>("aident").at(param.airport).asno;
    bad.ftype = 4;
    bad.freq = 11850;
    bad.frsno = 77;
    Add(bad);
    std::optional<platform::RefuseWorkerThreads> inlineOnly;
    if (refused) inlineOnly.emplace();
    shelltest::ShownLines shown(Ui());
    const std::vector<std::string> added = Create();
    EXPECT_TRUE(shown.Has("Writing rwy/com/appr info table to image file 1"));
    EXPECT_EQ(shown.Has("Writing rwy/com/appr info table to image file 54"), param.line54);
    EXPECT_TRUE(shown.Has(StringFormatC("Writing rwy/com/appr info table to image file %d", param.unshownLine - 53)));
    EXPECT_FALSE(shown.Has(StringFormatC("Writing rwy/com/appr info table to image file %d", param.unshownLine)));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Failed to read restrictions record 77"});
    EXPECT_EQ(std::vector<std::string>(added.end() - 2, added.end()),
              (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
}

INSTANTIATE_TEST_SUITE_P(CreateImage, DetailError,
                         ::testing::Combine(::testing::Values(DetailErrorCase{"AtTheFiftyFourthAirport", 70, 53, false, 54},
                                                              DetailErrorCase{"AtTheFiftyFifthAirport", 70, 54, true, 107},
                                                              DetailErrorCase{"InALaterPart", 1000, 900, false, 902}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) +
                                    (std::get<1>(info.param) ? "Inline" : "OnWorkerThreads");
                         });

// The rwy/com/appr entries of many airports, coded in parts side by side, make the same image as
// coded in one part with worker threads refused: each part's entries where the one run puts them.
TEST_F(CreateImageTest, AirportEntriesCodedInPartsMakeTheImageOfOneRun) {
    Start();
    std::string lines;
    for (int i = 0; i < 1200; ++i) {
        const std::string ident = StringFormatC("%c%c%c", 'A' + i / 676, 'A' + i / 26 % 26, 'A' + i % 26);
        lines += StringFormatC("ADD|APT|%s|GB United Kingdom|CITY|FIELD|N%02d0000|W%03d0000|83\r\n", ident.c_str(),
                               10 + i % 60, i % 60);
        // Entries of different lengths: every third airport has none, some two runways.
        if (i % 3 == 0) continue;
        lines += StringFormatC("ADD|RWY|%s|GB|%dX150|09L|hard|pc lts|0\r\n", ident.c_str(), 3000 + i);
        if (i % 3 == 2) lines += StringFormatC("ADD|RWY|%s|GB|8000X100|27R|hard|pc lts|0\r\n", ident.c_str());
        lines += StringFormatC("ADD|FRQ|%s|GB|TOWER|118.%02d|R:090-270 BELOW 3000\r\n", ident.c_str(), i % 100);
    }
    Batch(lines);
    std::vector<uint8_t> images[2];
    for (bool refused : {false, true}) {
        std::optional<platform::RefuseWorkerThreads> inlineOnly;
        if (refused) inlineOnly.emplace();
        const std::vector<std::string> added = Create();
        ASSERT_EQ(added[added.size() - 2], "Image Complete");
        images[refused] = imgtest::ReadAll("test.img");
    }
    EXPECT_GT(ReadImageBack(ImageParams496, "test.img").layout.detailLength, 800u * 8);
    EXPECT_TRUE(images[0] == images[1]);
}

TEST_F(CreateImageTest, StopResetDeletesTheHalfWrittenImageAndTheNextRunWorks) {
    Start();
    Batch(kSmallDatabase);
    View().mode = kModeCreateImage;
    View().fileName = "test.img";
    View().title = "TEST";
    App().SetState(kStateStartPending);
    App().OnIdle(1);  // starts the operation; then step calls one at a time, stopped half-way
    for (int n = 1; n <= 5000; ++n) App().OperationStep(Doc());
    ASSERT_EQ(App().State(), kStateStep);
    EXPECT_FALSE(std::filesystem::exists("test.img")) << "written under a temporary name until complete";
    ASSERT_TRUE(App().RouteCommand(kCmdStopReset));
    EXPECT_EQ(LinesFrom(Doc().Lines().size() - 2), (std::vector<std::string>{"Operation Aborted", "test.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("test.img"));
    const std::vector<std::string> lines = Create();
    EXPECT_EQ(lines[lines.size() - 2], "Image Complete");
    EXPECT_EQ(ReadImageBack(ImageParams496, "test.img").layout.sections[kSectionApt].recordCount, 2u);

    // Stopped again over the finished image: that image stays as it was, and no temporary file.
    const std::vector<uint8_t> finished = imgtest::ReadAll("test.img");
    App().SetState(kStateStartPending);
    App().OnIdle(1);  // starts the operation; then step calls one at a time, stopped half-way
    for (int n = 1; n <= 5000; ++n) App().OperationStep(Doc());
    ASSERT_EQ(App().State(), kStateStep);
    ASSERT_TRUE(App().RouteCommand(kCmdStopReset));
    EXPECT_EQ(Doc().Lines().back(), "Operation Aborted");
    EXPECT_TRUE(imgtest::ReadAll("test.img") == finished);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".test.img."), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace cimgtest
