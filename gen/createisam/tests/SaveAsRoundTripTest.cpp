// The batch dump of an image's airports (Save As "*bat.all") read back: into the database that
// Create ISAM rebuilt from the image it changes nothing, and into an empty database it gives the
// same records and the same image. The database holds what a listing line cannot tell apart:
// a two-ended runway whose other end is the reciprocal beside one-ended runways, a flag byte of
// 0, runway ends, an airport without an entry, names with brackets of their own, and a
// restriction chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gen/listing/SaveAs.h"
#include "gen/listing/SectionListing.h"
#include "gen/program/ImageGenerator.h"
#include "gen/testsupport/CreateIsamTestSupport.h"
#include "gen496/ImageParams496.h"

namespace cisamtest {
namespace {

const char* const kDatabase =
    "ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|N 51~11.437|E 004~27.792|40\n"
    "ADD|RWY|EBAW|BE|4900X145|11|hard|ft lts|0\n"
    "ADD|FRQ|EBAW|BE|ATIS|124.20\n"
    "ADD|APT|EBMO|BE|MONS (HAINAUT|AERODROME) NORD|N 50~28.000|E 003~58.000|100|A\n"
    "ADD|RWY|EBMO|BE|2500X60|09-27|turf|no lts|0\n"
    "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|N 47~26.940|W122~18.540|433|JA\n"
    "ADD|RWY|KSEA|US|11901X150|16L-34R|hard|ft lts|<L-R> 1|N 47~27.820|W122~18.480|N 47~25.880|W122~18.490\n"
    "ADD|RWY|KSEA|US|9426X150|16C|hard|ft lts|0\n"
    "ADD|RWY|KSEA|US|8500X150|34L|hard|ft lts|0\n"
    "ADD|FRQ|KSEA|US|APP|119.20|R:161-340 BELOW 10000\n"
    "ADD|FRQ|KSEA|US|TOWER|119.90|M\n"
    "ADD|APT|EBAM|BE|MONT-DE-L'ENCLUS|AMOUGIES AIRFIELD|N 50~44.406|E 003~29.094|49\n"
    "ADD|RWY|EBAM|BE|2000X60|..|unkwn|no lts|0\n";

// A record's fields by name, the serial numbers that differ from database to database replaced
// by what they stand for.
using Records = std::multiset<std::vector<std::pair<std::string, std::string>>>;

template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

class SaveAsRoundTrip : public CreateIsamTest {
protected:
    void StartWithListings() {
        GenModel model = shelltest::TestModel();
        model.imageParams = &ImageParams496;
        InstallImageOperations(model);
        InstallImageListings(model);
        InstallSaveAs(model);
        MakeApp(std::move(model));
    }

    // Every record of the airport files, serial numbers followed: names as texts, airports by
    // ident, restriction chains as their bytes.
    std::map<std::string, Records> Comparable() {
        std::map<int32_t, std::string> names;
        for (const NameRecord& n : All<NameRecord>("nsno")) names[n.nsno] = Text(n.nname);
        std::map<int32_t, std::string> airports;
        std::map<int32_t, RestrRecord> restrictions;
        for (const RestrRecord& r : All<RestrRecord>("rcsno")) restrictions[r.rcsno] = r;
        auto name = [&](int32_t n) { return n < 0 ? std::string("-") : names[n]; };
        std::map<std::string, Records> out;
        for (const AptRecord& a : All<AptRecord>("asno")) {
            airports[a.asno] = Text(a.aident);
            out["apts"].insert({{"aident", Text(a.aident)}, {"alat", std::to_string(a.alat)},
                                {"along", std::to_string(a.along)}, {"afacil", name(a.afacil)},
                                {"acity", name(a.acity)}, {"acountry", std::to_string(a.acountry)},
                                {"aheight", std::to_string(a.aheight)}, {"afuel", std::to_string(a.afuel)},
                                {"autc", std::to_string(a.autc)}, {"a212025", std::to_string(a.a212025)},
                                {"a221507", std::to_string(a.a221507)}});
        }
        for (const RwyRecord& r : All<RwyRecord>("rsno")) {
            out["rwy3"].insert({{"raptno", airports[r.raptno]}, {"rwidth", std::to_string(r.rwidth)},
                                {"rlen", std::to_string(r.rlen)}, {"rsl", std::to_string(r.rsl)},
                                {"rw", std::to_string(r.rw)}, {"rflags", std::to_string(r.rflags)},
                                {"rpicst", std::to_string(r.rpicst)}, {"rpic", std::to_string(r.rpic)},
                                {"rpicfl", std::to_string(r.rpicfl)}, {"rnpic", std::to_string(r.rnpic)},
                                {"rnpic2", std::to_string(r.rnpic2)}});
        }
        for (const FreqRecord& f : All<FreqRecord>("fsno")) {
            std::string chain;
            for (int32_t s = f.frsno; s != 0 && restrictions.count(s); s = restrictions[s].rcnxt) {
                chain.append(reinterpret_cast<const char*>(restrictions[s].rcres), sizeof restrictions[s].rcres);
            }
            out["freq3"].insert({{"faptno", airports[f.faptno]}, {"ftype", std::to_string(f.ftype)},
                                 {"freq", std::to_string(f.freq)}, {"flags", std::to_string(f.flags)},
                                 {"chain", chain}, {"f431", std::to_string(f.f431)}});
        }
        return out;
    }

    // Every record of the files as stored, serial numbers included.
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        auto bytes = [&out](const char* file, const auto& records) {
            for (const auto& r : records) {
                std::string text(file);
                text.append(reinterpret_cast<const char*>(&r), sizeof r);
                out.push_back(text);
            }
        };
        bytes("apts", All<AptRecord>("asno"));
        bytes("rwy3", All<RwyRecord>("rsno"));
        bytes("freq3", All<FreqRecord>("fsno"));
        bytes("restr", All<RestrRecord>("rcsno"));
        bytes("names", All<NameRecord>("nsno"));
        return out;
    }

    void EmptyDatabase() {
        const std::filesystem::path folder = std::filesystem::path(Db("apts.dta")).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
    }
};

TEST_F(SaveAsRoundTrip, TheBatchDumpGivesBackTheRebuiltDatabaseAndTheImage) {
    StartWithListings();
    Batch(kDatabase);
    Create("a.img", "ROUND TRIP");
    RunListing("a.img", kListApts);
    ASSERT_TRUE(SaveListingAs(App(), Dir() + "/aptbat.all", ExistingFile::Overwrite));
    const std::string dump = shelltest::ReadFile(Dir() + "/aptbat.all");
    // The facility that ends in " (" keeps its city.
    EXPECT_NE(dump.find("ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|"), std::string::npos)
        << dump;

    Isam("a.img");
    const std::map<std::string, Records> rebuilt = Comparable();
    const std::vector<std::string> stored = Stored();
    // Every new airport has no time zone, as Create ISAM gives it.
    for (const AptRecord& a : All<AptRecord>("asno")) EXPECT_EQ(a.autc, kAirportNoTimeZone) << Text(a.aident);

    // Into the database it came from: nothing changes, restriction chains keep their numbers.
    Batch(dump);
    EXPECT_TRUE(Stored() == stored) << "reloading the dump changed records";
    EXPECT_EQ(Comparable(), rebuilt);

    // Into an empty database: the same records and the same image.
    EmptyDatabase();
    Batch(dump);
    const std::map<std::string, Records> loaded = Comparable();
    for (const auto& [file, records] : rebuilt) {
        EXPECT_EQ(loaded.at(file), records) << file;
    }
    Create("b.img", "ROUND TRIP");
    const std::vector<uint8_t> a = imgtest::ReadAll("a.img");
    const std::vector<uint8_t> b = imgtest::ReadAll("b.img");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "images differ at byte "
                        << (std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST_F(SaveAsRoundTrip, AListingOfNoRecordsHasAnEmptyBatchForm) {
    StartWithListings();
    Batch(kDatabase);
    Create("a.img", "ROUND TRIP");
    RunListing("a.img", kListNdbs);
    ASSERT_EQ(Doc().ListedLineCount(), 1);
    EXPECT_EQ(Doc().ListedLine(0), "No Matching Items");
    for (const char* name : {"ndbbat.txt", "ndbsbs.txt"}) {
        ASSERT_TRUE(SaveListingAs(App(), Dir() + "/" + name, ExistingFile::Overwrite)) << name;
        EXPECT_EQ(shelltest::ReadFile(Dir() + "/" + name), "") << name;
    }
    // The text form still says so.
    ASSERT_TRUE(SaveListingAs(App(), Dir() + "/ndb.txt", ExistingFile::Overwrite));
    EXPECT_EQ(shelltest::ReadFile(Dir() + "/ndb.txt"), "No Matching Items\r\n");
}

}  // namespace
}  // namespace cisamtest
