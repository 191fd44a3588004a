// GPX documents of random shape: the reader's elements (wpt, rte, rtept, name, desc, sym) at
// any depth and under any parent, positions from a table of hard numbers, texts of any length.
// The reader stores what the document holds in its places and never fails; the documents of
// tests/gpx/ are inputs that once crashed it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "manager/GpxReader.h"
#include "manager/ImportRecords.h"
#include "manager/KestraneDatabase.h"
#include "manager/tests/UserRouteFolder.h"
#include "platform/App.h"
#include "platform/HeadlessUi.h"
#include "platform/testsupport/BuildPaths.h"
#include "platform/testsupport/FuzzBudget.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

const char* const kElements[] = {"gpx", "wpt", "rte", "rtept", "name", "desc", "sym",
                                 "trk", "trkseg", "trkpt", "metadata", "extensions", "ele"};
const char* const kDegrees[] = {"1",     "-90",    "90",         "180",    "-180.0",   "90.0000001", "1e308",
                                "-1e308", "1e-320", "4.9e-324", "nan",    "-nan",     "inf",        "-0",
                                " 12.5 ", "\t-3\t", "0x10",     "",       "+5",       "1.5.5",      "--1",
                                "179.99999999999999", "-89.999999999999999999999", "000000000000000000000000045",
                                "1e",    ".",      "-",          "1,5",    "2147483648", "-2147483649"};
const char* const kTexts[] = {"",        "A",      "  PADDED  ", "&amp;&lt;&gt;", "\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x9B\xA9",
                              "NAME WITH MANY WORDS THAT RUN ON PAST EVERY FIELD OF EVERY RECORD IN THE FILE ALTOGETHER",
                              "Airport", "Waypoint", "\n\t\n", "&#0;", "&#x1F;", "]]>"};

std::string Attributes(std::mt19937& rng) {
    std::string a;
    if (rng() % 4 != 0) a += std::string(" lat=\"") + kDegrees[rng() % std::size(kDegrees)] + "\"";
    if (rng() % 4 != 0) a += std::string(" lon=\"") + kDegrees[rng() % std::size(kDegrees)] + "\"";
    if (rng() % 8 == 0) a += " xmlns=\"http://example.invalid/gpx\"";
    return a;
}

// An element of random name with random children, up to `depth` more levels.
void Element(std::mt19937& rng, int depth, std::string& out) {
    const char* name = kElements[rng() % std::size(kElements)];
    out += std::string("<") + name + Attributes(rng);
    if (rng() % 6 == 0) {
        out += "/>";
        return;
    }
    out += ">";
    const int children = depth > 0 ? static_cast<int>(rng() % 4) : 0;
    for (int i = 0; i < children; ++i) {
        if (rng() % 3 == 0) out += kTexts[rng() % std::size(kTexts)];
        Element(rng, depth - 1, out);
    }
    if (rng() % 2 == 0) out += kTexts[rng() % std::size(kTexts)];
    out += std::string("</") + name + ">";
}

std::string Document(std::mt19937& rng) {
    std::string out = rng() % 2 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    out += "<gpx version=\"1.1\">";
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) Element(rng, static_cast<int>(rng() % 5), out);
    return out + "</gpx>";
}

class GpxFuzz : public UserRouteFolder {
protected:
    void SetUp() override {
        UserRouteFolder::SetUp();
        auto ui = std::make_unique<platform::HeadlessUi>();
        ui->SetStreams(nullptr, nullptr);
        app.SetUi(std::move(ui));
    }

    // Reads the document as both imports do, from a buffer of exactly its size.
    void Read(const std::string& text) {
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        const std::string_view view(exact.get(), text.size());
        int32_t highest = 1000;
        ImportRouteNumbers numbers(Rte());
        EXPECT_GE(ReadGpxWaypoints(view, Usr(), highest, 5), 0);
        EXPECT_GE(ReadGpxRoutes(view, Rte(), highest, numbers), 0);
    }
    void EmptyFiles() {
        for (IsamMgr* t : {static_cast<IsamMgr*>(&Usr()), static_cast<IsamMgr*>(&Rte())}) {
            t->Rewind();
            while (t->Next(1) == 0) ASSERT_EQ(t->Erase(), 0);
        }
    }

    platform::App app;
};

TEST_F(GpxFuzz, RoutePointsOutsideARouteAndOtherStrayElementsAreReadSafely) {
    const std::string dir = suitetest::SourceDir() + "/manager/tests/gpx";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        Read(suitetest::ReadText(entry.path().string()));
        ++files;
    }
    EXPECT_GE(files, 6);
    // A route point under a waypoint is no route point, and its name is not the waypoint's.
    ASSERT_NO_FATAL_FAILURE(EmptyFiles());
    int32_t highest = 1000;
    ImportRouteNumbers numbers(Rte());
    ReadGpxRoutes("<gpx><wpt lat=\"1\" lon=\"2\"><rtept><name>A</name></rtept></wpt></gpx>", Rte(), highest, numbers);
    EXPECT_EQ(highest, 1000);
    ReadGpxWaypoints("<gpx><wpt lat=\"1\" lon=\"2\"><name>W</name><rtept><name>A</name></rtept></wpt></gpx>", Usr(),
                     highest, 5);
    Usr().Rewind();
    ASSERT_EQ(Usr().Next(1), 0);
    EXPECT_EQ(std::string(Usr().uident, strnlen(Usr().uident, sizeof Usr().uident)), "W");
    EXPECT_NE(Usr().Next(1), 0);
}

TEST_F(GpxFuzz, DocumentsOfAnyShapeAreReadSafely) {
    suitetest::FuzzBudget budget(70, 400, "gpx documents");
    std::mt19937 rng(budget.Seed());
    while (budget.Next()) {
        const std::string text = Document(rng);
        SCOPED_TRACE(text);
        Read(text);
        if (budget.Done() % 40 == 0) {
            ASSERT_NO_FATAL_FAILURE(EmptyFiles());  // keep route numbers free
        }
        if (HasFailure()) break;
    }
}

}  // namespace
