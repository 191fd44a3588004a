// Damaged GAR and GPX files, made by cutting, flipping and overwriting bytes of sound ones, and
// random records of every size: the readers store what they can and never read outside the
// packet or the file (records are handed over in buffers of exactly their size, so that the
// sanitizer build sees any read past them).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "manager/GarExchange.h"
#include "manager/GarRecord.h"
#include "manager/GpxReader.h"
#include "manager/GpxWriter.h"
#include "manager/ImportRecords.h"
#include "manager/KestraneDatabase.h"
#include "manager/tests/UserRouteFolder.h"
#include "platform/App.h"
#include "platform/HeadlessUi.h"
#include "platform/testsupport/FuzzBudget.h"

namespace {

// Applies one of four damages picked by rng() % 4: a cut to a random length from 0 to the full
// size, one to four single-bit flips, up to four bytes overwritten with random values, or one byte
// replaced by a markup character or NUL. Every case except the cut checks for an empty string
// first, because rng() % d.size() would divide by zero.
std::string Mutated(const std::string& sound, std::mt19937& rng) {
    std::string d = sound;
    switch (rng() % 4) {
    // The modulus is size + 1, so the cut can also keep the whole file or leave nothing.
    case 0: d.resize(rng() % (d.size() + 1)); break;
    case 1:
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !d.empty(); ++k)
            d[rng() % d.size()] ^= static_cast<char>(1 << (rng() % 8));
        break;
    case 2:
        for (int k = 0; k < 4 && !d.empty(); ++k) d[rng() % d.size()] = static_cast<char>(rng());
        break;
    default:
        // The literal holds seven characters, the last an embedded NUL, so % 7 can pick each of
        // them, the NUL included.
        if (!d.empty()) d[rng() % d.size()] = "<>\"'&/\0"[rng() % 7];
        break;
    }
    return d;
}

TEST(GarRecordFuzz, ReadersStayInsideRecordsOfAnySize) {
    suitetest::FuzzBudget budget(21, 20000, "gar records");
    // The generator is seeded from the budget, so a round's records follow from that seed alone.
    std::mt19937 rng(budget.Seed());
    while (budget.Next()) {
        // Values 0 to 9; format 0 is not one the exports in these tests write.
        const int format = static_cast<int>(rng() % 10);
        const size_t size = rng() % 256;
        std::vector<uint8_t> record(size);
        // About one byte in three is forced to zero, so text fields often end early and the
        // readers' terminator handling gets exercised.
        for (uint8_t& b : record) b = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
        const uint8_t* r = record.data();
        const int n = static_cast<int>(size);
        const GarTexts texts = GarGetTexts(r, n, format);
        // The ident length stays within 255 whatever the record's bytes are.
        EXPECT_LE(texts.ident.size(), 255u);
        int32_t lat, lon;
        uint32_t time, altitude;
        std::string country;
        // The readers' results are not checked; each call only has to stay inside the record.
        GarGetPosition(r, n, format, lat, lon, time);
        GarGetWaypointType(r, n, format);
        GarGetCountryAltitude(r, n, format, country, altitude);
        GarGetSymbol(r, n, format);
        GarGetRouteTitle(r, n, format);
    }
}

class ExchangeFuzz : public UserRouteFolder {
protected:
    // Four user waypoints numbered 1 to 4, each with three route records, give both kinds of sound
    // file content. The names contain & and <, which GPX writing must escape.
    void SetUp() override {
        UserRouteFolder::SetUp();
        auto ui = std::make_unique<platform::HeadlessUi>();
        ui->SetStreams(nullptr, nullptr);
        app.SetUi(std::move(ui));
        for (int n = 1; n <= 4; ++n) {
            Usr().usno = n;
            SetField(Usr().uident, "U" + std::to_string(n));
            SetField(Usr().uname, "NAME & <" + std::to_string(n) + ">");
            Usr().uicon = 0x4003;
            Usr().ulat = n * 0x1000000;
            ASSERT_EQ(Usr().Insert(), 0);
            for (int order = 0; order < 3; ++order) {
                Rte().Clear();
                // rtsno is n * 10 + order, e.g. 41, 42 and 43 for route 4, so the twelve numbers
                // never collide. rttype alternates 0, 4, 0 by order.
                Rte().rtsno = n * 10 + order;
                Rte().rtno = n;
                Rte().rtorder = order;
                Rte().rttype = order % 2 ? 4 : 0;
                SetField(Rte().rtident, "R" + std::to_string(order));
                SetField(Rte().rtname1, "TITLE");
                SetField(Rte().rtname2, "CITY@ST");
                ASSERT_EQ(Rte().Insert(), 0);
            }
        }
    }

    platform::App app;
};

TEST_F(ExchangeFuzz, DamagedFilesAreReadSafely) {
    const uint16_t products[10] = {0, 41, 45, 48, 71, 112, 128, 145, 364, 402};
    std::vector<std::pair<std::string, bool>> sound;  // file, routes
    // This builds 18 sound files: a waypoint file flagged false and a route file flagged true for
    // each format 1 to 9. The product comes from the table by format, and index 0 is never used.
    for (int format = 1; format <= 9; ++format) {
        std::string bytes;
        ASSERT_TRUE(ExportUsrGar(Usr(), format, products[format], std::nullopt, bytes));
        sound.emplace_back(bytes, false);
        ASSERT_TRUE(ExportRteGar(Rte(), format, products[format], bytes));
        sound.emplace_back(bytes, true);
    }
    std::string usrGpx, rteGpx;
    WriteGpxWaypoint(usrGpx, Usr(), 0);
    WriteGpxRoute(rteGpx, Rte(), 0);

    suitetest::FuzzBudget budget(2021, 600, "gar and gpx files");
    std::mt19937 rng(budget.Seed());
    while (budget.Next()) {
        const long round = budget.Done() - 1;
        const auto& [file, routes] = sound[rng() % sound.size()];
        // Each round starts from 1000 again, whatever the previous imports raised it to.
        int32_t highest = 1000;
        GarReader reader(Mutated(file, rng));
        GarPacket packet;
        GarHeader header;
        if (routes) {
            ImportRouteNumbers numbers(Rte());
            // The import runs only when the header was accepted; a damaged start skips the file.
            if (StartGarImport(reader, packet, header, true)) ImportRteGar(reader, packet, header, Rte(), highest, numbers);
        } else if (StartGarImport(reader, packet, header, false)) {
            ImportUsrGar(reader, packet, header, Usr(), highest);
        }
        // GPX, read from a buffer of exactly the file's size.
        const std::string gpx = Mutated(rng() % 2 ? usrGpx : rteGpx, rng);
        // This copies into a buffer of its own rather than reading the string's data. A read one
        // byte past the end of std::string would land on its terminator unnoticed, while here it
        // leaves the allocation.
        const std::unique_ptr<char[]> exact(new char[gpx.size()]);
        std::copy(gpx.begin(), gpx.end(), exact.get());
        ImportRouteNumbers numbers(Rte());
        ReadGpxWaypoints(std::string_view(exact.get(), gpx.size()), Usr(), highest, 5);
        ReadGpxRoutes(std::string_view(exact.get(), gpx.size()), Rte(), highest, numbers);
        // Every fiftieth round, route records are erased while walking the rtsno index, since each
        // route import adds routes that use up numbers.
        if (round % 50 == 49) {  // keep route numbers free
            Rte().SelectIndex("rtsno");
            Rte().Rewind();
            while (Rte().Next(1) == 0) ASSERT_EQ(Rte().Erase(), 0);
        }
    }
}

}  // namespace
