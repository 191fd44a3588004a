// The batch dump's point lines and airport runway and frequency lines made from their records
// against the conversion of their dump lines, over every record of whole images: the real
// airports of a region, a fifth of the synthetic world, and a generated set of awkward idents,
// names, countries, flags, frequencies and runways, in each family the framework lists.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/CLocale.h"
#include "common/LineWriter.h"
#include "bench/WorldBatch.h"
#include "gen/listing/FullDump.h"
#include "gen/listing/ListingFormat.h"
#include "gen/testsupport/CreateImageTestSupport.h"
#include "gen/testsupport/ListingExample.h"
#include "gen496/ImageParams496.h"
#include "platform/testsupport/BuildPaths.h"

namespace {

// The degree sign, written as one byte between the degrees and the minutes of each generated
// coordinate.
constexpr char kDegree = '\xB0';

// Builds a random coordinate text: the hemisphere letter, degrees zero-padded to three digits for
// a longitude or two for a latitude, the degree byte, then minutes and thousandths of a minute.
// For example, degrees 7, thousandths 29094 and an east longitude give "E007°29.094". Because
// thousandths stay below 60000, the minutes run from 00 to 59. Latitudes stop at 89 and longitudes
// at 179.
std::string Coordinate(std::mt19937& random, bool longitude) {
    const int degrees = std::uniform_int_distribution<int>(0, longitude ? 179 : 89)(random);
    const int thousandths = std::uniform_int_distribution<int>(0, 59'999)(random);
    const char hemisphere = (random() & 1) ? (longitude ? 'E' : 'N') : (longitude ? 'W' : 'S');
    // The "*" width takes its value (3 or 2) from the argument before the degrees, so both kinds
    // share one format.
    return StringFormatC("%c %0*d%c%02d.%03d", hemisphere, longitude ? 3 : 2, degrees, kDegree, thousandths / 1000,
                         thousandths % 1000);
}

// Picks one element of a fixed array by taking the generator's output modulo the array's size. The
// size is deduced from the array itself, so adding a choice needs no count.
template <size_t N>
const char* Pick(std::mt19937& random, const char* const (&choices)[N]) {
    return choices[random() % N];
}

// Point records of every kind whose texts sit at the edges of the dump line's columns, airports
// with runways and frequencies of every form.
std::string AwkwardBatch() {
    // Country texts with codes of one or two letters, a long name, and brackets or words that also
    // appear among the names and flags.
    static const char* const kCountries[] = {"BE-BELGIUM", "GW-GUINEA-BISSAU", "X-SHORT ID", "UT-UTC LAND",
                                             "BR-(BRACKETS)", "MI-[MIL] LAND", "ZZ-A"};
    // Names include unbalanced brackets, a single letter, dashes, an apostrophe and one of exactly
    // 31 characters.
    static const char* const kNames[] = {"CITY",
                                         "SNOHOMISH COUNTY (PAINE FLD)",
                                         "(OPEN",
                                         "CLOSE)",
                                         "[MIL] CAMP",
                                         "UTC+1 TOWN",
                                         "VRP BRIDGE",
                                         "A NAME OF THIRTY-ONE CHARACTERS",
                                         "X",
                                         "ST. JOHN'S - TORBAY",
                                         "NAME-WITH-DASHES"};
    static const char* const kIdentChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Airport flags are appended straight after the elevation, so each one that is not empty
    // starts with its own "|".
    static const char* const kAirportFlags[] = {"", "|J", "|A", "|M", "|JAM", "|JA", "|[MIL]", "|[PRV]", "|JA|[MIL]"};
    // NDB frequencies include three- and four-digit kHz values on both sides of 1000.
    static const char* const kNdbFrequencies[] = {"190.0", "415.5", "1750.0", "999.9", "1000.0"};
    static const char* const kVorFrequencies[] = {"108.00", "117.95", "112.10"};
    static const char* const kVorKinds[] = {"VOR|Low", "VORDME|High", "VORTAC|Term", "TACAN|High", "DME|Low",
                                            "VOR|Low|WX", "VORDME|High|WX"};
    // Designators: single ends, pairs given low-high and high-low, ends that do not face each
    // other ("04L-23R"), and "..".
    static const char* const kDesignators[] = {"09", "04L", "04L-22R", "09-27", "04L-23R", "..", "36-18", "18C-36C",
                                               "27-09", "01R-19"};
    static const char* const kSurfaces[] = {"hard", "turf", "sealed", "gravel", "dirt", "soft", "unkwn", "water"};
    static const char* const kLights[] = {"no lts", "pc lts", "pt lts", "ft lts"};
    // One remark carries two positions written with "#" in place of the degree byte.
    static const char* const kRunwayRemarks[] = {"0", "00 0000 00000000", "ff 0000 00000000",
                                                 "0|N 50#44.406|E003#29.094|N 50#45.000|E003#30.000"};
    static const char* const kFrequencyTypes[] = {"ATIS", "Taxi",  "Clrnce", "Ground", "Tower", "Unicom",
                                                  "Multi", "Other", "Dep",   "App",    "Arrivl", "Cls B",
                                                  "TMA",  "CTA",   "Cls C",  "TRSA"};
    // Restrictions: none, an empty "|R:", texts with a trailing space, and a long one.
    static const char* const kRestrictions[] = {"",
                                                "|R:090-270 below 3000",
                                                "|R:RX ",
                                                "|R:TX ",
                                                "|R:below 12000 above 3000",
                                                "|R:SEE THE CHART FOR THE SECTORS OF THIS ONE",
                                                "|R:"};
    // A fixed seed gives the same batch, and so the same failure, on every run.
    std::mt19937 random(20261216);
    auto ident = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += kIdentChars[random() % 36];
        return text;
    };
    std::string batch;
    // Four hundred records cycle through the four kinds by i % 4, giving 100 airports, 100
    // intersections, 100 NDBs and 100 VORs.
    for (int i = 0; i < 400; ++i) {
        // Position, country and names are drawn for every record, including intersections that use
        // no names, so the draws keep one fixed pattern.
        const std::string position = Coordinate(random, false) + "|" + Coordinate(random, true);
        const std::string country = Pick(random, kCountries);
        const std::string names = std::string(Pick(random, kNames)) + "|" + Pick(random, kNames);
        switch (i % 4) {
            case 0: {
                const std::string airport = ident(4);
                // The elevation runs from -1000 to 18999 (random() % 20000 gives 0 to 19999, less
                // 1000), followed by a flag text.
                batch += "ADD|APT|" + airport + "|" + country + "|" + names + "|" + position + "|" +
                         std::to_string(static_cast<int>(random() % 20'000) - 1'000) + Pick(random, kAirportFlags) +
                         "\r\n";
                // Runway and frequency lines name their airport by ident and country.
                const std::string head = airport + "|" + country + "|";
                // Zero to three runways; the loop counts k down from the drawn number.
                for (int k = static_cast<int>(random() % 4); k-- > 0;) {
                    // The length runs from 100 to 15000 in hundreds. Two times in three it is
                    // followed by "x" and a width that is a multiple of 5 from 0 to 295.
                    const unsigned length = 1 + random() % 150;
                    batch += "ADD|RWY|" + head + std::to_string(length * 100) +
                             ((random() % 3) ? "x" + std::to_string(5 * (random() % 60)) : "") + "|" +
                             Pick(random, kDesignators) + "|" + Pick(random, kSurfaces) + "|" + Pick(random, kLights) +
                             "|" + Pick(random, kRunwayRemarks) + "\r\n";
                }
                // Zero to four frequencies per airport.
                for (int k = static_cast<int>(random() % 5); k-- > 0;) {
                    // Hundredths from 10800 to 13699, printed as, for example, 12345 becoming
                    // "123.45".
                    const unsigned frequency = 10'800 + random() % 2'900;
                    batch += "ADD|FRQ|" + head + Pick(random, kFrequencyTypes) + "|" +
                             StringFormatC("%u.%02u", frequency / 100, frequency % 100) +
                             ((random() % 3) ? "" : "|M") + Pick(random, kRestrictions) + "\r\n";
                }
                break;
            }
            case 1:
                // An intersection has a five-character ident and no names.
                batch += "ADD|INT|" + ident(5) + "|" + country + "|" + position + "\r\n";
                break;
            case 2:
                // An NDB has a two- or three-character ident and, half the time, a trailing "|L".
                batch += "ADD|NDB|" + ident(2 + static_cast<int>(random() % 2)) + "|" + country + "|" + names + "|" +
                         position + "|" + Pick(random, kNdbFrequencies) + ((random() & 1) ? "|L" : "") + "\r\n";
                break;
            default:
                // A VOR has a three-character ident and a kind text that carries its class and,
                // for some kinds, "WX".
                batch += "ADD|VOR|" + ident(3) + "|" + country + "|" + names + "|" + position + "|" +
                         Pick(random, kVorFrequencies) + "|" + Pick(random, kVorKinds) + "\r\n";
                break;
        }
    }
    return batch;
}

// Builds the expected dump without the batch writer: each record's dump line is formatted and then
// converted by ListingLineToBatch. The kinds are walked in the order the dump is compared against,
// because the two texts must match byte for byte.
std::string ConvertedDump(OperationContext& context, bool keepOtherEnd) {
    // Each point kind walked as the dump walks it, every line converted from its dump line.
    SaveAsModes modes;
    modes.batch = true;
    modes.dumpFlag = 1;
    // Kept alive for the whole walk, so every line is formatted with the dump flag set.
    ListingModesSwap swap(context, 0, modes.dumpFlag, 0);
    ListingLineToBatch convert(ListingLineToBatch::Form::Batch, keepOtherEnd);
    std::string text;
    LineWriter out(&text);
    std::string line;
    DetailLineParts parts;
    RecordNames names;
    for (int kind : {kListApts, kListInts, kListNdbs, kListVors}) {
        ListingRequest request;
        request.kind = kind;
        request.dump = true;
        // NextListingItem continues from the context's position, so each kind starts again from
        // its first item.
        context.ResetListingPosition();
        // A negative handle ends the kind.
        for (int32_t handle; (handle = NextListingItem(context, request)) >= 0;) {
            const RecordLineFormat format = [&](std::string& formatted, DetailLineParts* lineParts) {
                // Fills names with the record's names when the formatting gives them.
                ListSection(context, request, handle, formatted, lineParts, &names);
            };
            FormatLineToConvert(kind, convert, format, line, parts);
            // The formatted line must still be a dump line; an already-batch line would leave the
            // conversion untested.
            EXPECT_FALSE(IsBatchLine(line)) << line;
            // Names go to the converter only when the formatting supplied them; otherwise it gets
            // null.
            convert.SetRecordNames(names.given ? &names : nullptr);
            EXPECT_TRUE(ConvertFormattedLine(context, kind, convert, format, line, parts, out));
            // A conversion that leaves the line empty writes nothing for that record.
            if (!line.empty()) {
                EXPECT_TRUE(out.WriteLine(line));
            }
        }
    }
    EXPECT_TRUE(out.Flush());
    // The position is reset so a later walk of the same context starts at the first item.
    context.ResetListingPosition();
    return text;
}

class PointBatchLines : public cimgtest::CreateImageTest, public testing::WithParamInterface<const ImageParams*> {};

// Builds one image from a region's real airports, the awkward batch and a fifth-scale synthetic
// world. For each keepOtherEnd value, it checks that DumpAllRecords writes exactly the converted
// dump, then counts which way each line was made.
TEST_P(PointBatchLines, AreTheConversionOfTheirDumpLines) {
    const ImageParams& params = *GetParam();
    Start(params);
    Batch(shelltest::ReadFile(suitetest::SourceDir() + "/tests/e2e/data/real_europe_bat.txt") + AwkwardBatch() +
          bench::MakeWorldBatch(0.2).text);
    Create("test.img");
    listtest::ListingSource source(params);
    source.Open("test.img");

    SaveAsModes modes;
    modes.batch = true;
    modes.dumpFlag = 1;
    for (const bool keepOtherEnd : {false, true}) {
        modes.keepOtherEnd = keepOtherEnd;
        std::string made;
        LineWriter out(&made);
        ASSERT_TRUE(DumpAllRecords(source.context, modes, out).ok());
        const std::string converted = ConvertedDump(source.context, keepOtherEnd);
        // Guards against two empty or nearly empty dumps comparing equal.
        ASSERT_GT(converted.size(), 100'000u);
        if (made != converted) {
            // The texts agree up to at, so one line start serves both. Lines end in CR LF, and
            // each is printed up to its CR.
            size_t at = 0;
            while (at < made.size() && at < converted.size() && made[at] == converted[at]) ++at;
            const size_t line = made.rfind('\n', at) == std::string::npos ? 0 : made.rfind('\n', at) + 1;
            FAIL() << "keeping the other end " << keepOtherEnd << ": first difference in the line\n  made:      "
                   << made.substr(line, made.find('\r', line) - line)
                   << "\n  converted: " << converted.substr(line, converted.find('\r', line) - line);
        }
    }

    // Both ways are taken: most lines from their records and tables, the awkward records converted.
    size_t fromRecords = 0;
    size_t convertedLines = 0;
    size_t detailFromTables = 0;
    size_t detailConverted = 0;
    // The second walk sets request.batch, so ListSection reports for each line whether it came
    // from the record or its tables.
    ListingModesSwap swap(source.context, 0, modes.dumpFlag, 0);
    for (int kind : {kListApts, kListInts, kListNdbs, kListVors}) {
        ListingRequest request;
        request.kind = kind;
        request.dump = true;
        request.batch = true;
        source.context.ResetListingPosition();
        std::string line;
        DetailLineParts parts;
        for (int32_t handle; (handle = NextListingItem(source.context, request)) >= 0;) {
            // Airport handles whose low byte is not zero are taken as detail lines, counted
            // through parts.batch; a zero low byte is the airport line itself.
            if (kind == kListApts && (handle & 0xFF) != 0) {
                ListSection(source.context, request, handle, line, &parts);
                ++(parts.batch ? detailFromTables : detailConverted);
                continue;
            }
            ListSection(source.context, request, handle, line);
            // A line that is already in batch form was made from its record; any other line was
            // converted.
            ++(IsBatchLine(line) ? fromRecords : convertedLines);
        }
    }
    EXPECT_GT(fromRecords, 50'000u);
    EXPECT_GT(convertedLines, 20u);
    EXPECT_GT(detailFromTables, 10'000u);
    // Runway and frequency lines that the tables cannot give (a frequency's text reaching the
    // runway's columns unmarked) do not come from a batch file: those are the fuzz's.
    EXPECT_LT(detailConverted, detailFromTables / 100);
}

// Runs once for each of the three image families.
INSTANTIATE_TEST_SUITE_P(Families, PointBatchLines,
                         testing::Values(&ImageParams496, &ImageParamsIIIPilot, &ImageParams195));

}  // namespace
