// User waypoints and routes through GAR files and the record files: exports by format with the
// count, the selection and the route order; imports that keep newer waypoints, replace
// numbered routes and add new ones; and files cut short keep what was read before the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "manager/GarExchange.h"
#include "manager/GarRecord.h"
#include "manager/ImportRecords.h"
#include "manager/KestraneDatabase.h"
#include "manager/RenumberRoute.h"
#include "manager/RouteSlots.h"
#include "manager/tests/UserRouteFolder.h"

namespace {

// The shared highest field is passed to every import as the running highest record number. Tests
// set it before importing when the result depends on it.
class GarExchange : public UserRouteFolder {
protected:
    // The position is derived from the number: AddUsr(2, ...) stores latitude 2000 and longitude
    // -4000. UsrLines shows that latitude, e.g. "2 BRAVO1|SECOND|2000|6000".
    void AddUsr(int32_t number, const char* ident, int32_t time, const char* name = "NAME") {
        dfUSR& u = Usr();
        u.usno = number;
        SetField(u.uident, ident);
        u.ulat = number * 1000;
        u.ulong = -number * 2000;
        u.utime = time;
        SetField(u.uname, name);
        u.uicon = 0x4000 << 8 | 3;
        ASSERT_EQ(u.Insert(), 0);
    }
    void AddRte(int32_t number, int route, int order, const char* text, int type = 4) {
        dfRTE& r = Rte();
        // Clear() runs first so that no field of the previously inserted record carries over into
        // this one.
        r.Clear();
        r.rtsno = number;
        r.rtno = route;
        r.rtorder = order;
        // Order 0 is the route's title record and gets only its title text. Other orders are
        // points with ident, "T1 " name, CITY@WA, country US, height 1250 and an icon.
        if (order == 0) SetField(r.rtname1, text);
        else {
            SetField(r.rtident, text);
            SetField(r.rtname1, std::string("T1 ") + text);
            SetField(r.rtname2, "CITY@WA");
            std::memcpy(r.rtcnt, "US", 2);
            r.rtht = 1250;
            r.rticon = 0x4000 << 8;
        }
        // Latitude is number * 100000, so an imported point can be matched to its source record,
        // e.g. record 5 gives 500000.
        r.rtlat = number * 100000;
        r.rtlong = -number * 300000;
        r.rttype = type;
        ASSERT_EQ(r.Insert(), 0);
    }
    std::vector<std::string> UsrLines() {
        std::vector<std::string> out;
        // Lines come in ident order, each as "usno ident|name|latitude|time".
        Usr().SelectIndex("uident");
        Usr().Rewind();
        while (Usr().Next(1) == 0)
            out.push_back(std::to_string(Usr().usno) + " " + Usr().uident + "|" + Usr().uname + "|" +
                          std::to_string(Usr().ulat) + "|" + std::to_string(Usr().utime));
        return out;
    }
    void EraseAllUsr() {
        Usr().SelectIndex("usno");
        Usr().Rewind();
        while (Usr().Next(1) == 0) ASSERT_EQ(Usr().Erase(), 0);
    }
    struct RouteRecord {
        int route, order;
        const char* text;
    };
    // Records numbered 1, 2, ... in the given order.
    void AddRoutes(std::initializer_list<RouteRecord> records) {
        int32_t number = 0;
        // Records are numbered 1, 2, ... in list order, so the record numbers can run against
        // route order, as in the collection test.
        for (const RouteRecord& r : records) AddRte(++number, r.route, r.order, r.text);
    }
    void EraseAllRte() {
        Rte().SelectIndex("rtsno");
        Rte().Rewind();
        while (Rte().Next(1) == 0) ASSERT_EQ(Rte().Erase(), 0);
    }
    // Every route record by route number and order.
    std::vector<std::string> RteLines() {
        std::vector<std::string> out;
        // The records are read through the rtno index, then sorted numerically by route number and
        // then by the order after '/'. Plain string order would put "10/0" before "2/0".
        Rte().SelectIndex("rtno");
        Rte().Rewind();
        while (Rte().Next(1) == 0) {
            const dfRTE& r = Rte();
            out.push_back(std::to_string(r.rtno) + "/" + std::to_string(r.rtorder) + " " + r.rtident + "|" +
                          r.rtname1 + "|" + r.rtname2 + "|" + std::string(r.rtcnt, strnlen(r.rtcnt, 4)) + "|" +
                          std::to_string(r.rtht) + "|" + std::to_string(r.rttype) + "|" + std::to_string(r.rtlat));
        }
        std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b)
                                                 : std::stoi(a.substr(a.find('/') + 1)) < std::stoi(b.substr(b.find('/') + 1));
        });
        return out;
    }
    // The packet ids of a file after its first two packets.
    static std::vector<int> Ids(const std::string& bytes) {
        std::vector<int> ids;
        // Packets are one id byte, one size byte and then the data. Scanning starts at 10, after
        // the 6-byte product packet and the 4-byte count packet. A size byte of 64 at position 11
        // moves the next packet to 76.
        for (size_t at = 10; at + 1 < bytes.size(); at += 2 + static_cast<uint8_t>(bytes[at + 1]))
            ids.push_back(static_cast<uint8_t>(bytes[at]));
        return ids;
    }
    // This reads the count packet's two data bytes at 8 and 9, low byte first.
    static int Count(const std::string& bytes) { return static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8; }

    void ImportUsr(const std::string& bytes) {
        GarReader reader(bytes);
        GarPacket packet;
        GarHeader header;
        // If StartGarImport rejects the file, nothing is imported and highest is left as it was.
        if (StartGarImport(reader, packet, header, false)) ImportUsrGar(reader, packet, header, Usr(), highest);
    }
    void ImportRte(const std::string& bytes) {
        GarReader reader(bytes);
        GarPacket packet;
        GarHeader header;
        // The route numbers are taken from the route file as it stands before this import.
        ImportRouteNumbers numbers(Rte());
        if (StartGarImport(reader, packet, header, true))
            ImportRteGar(reader, packet, header, Rte(), highest, numbers);
    }

    int32_t highest = 0;
};

TEST_F(GarExchange, UserWaypointsOutAndBackInEveryFormat) {
    const uint16_t products[10] = {0, 41, 45, 48, 71, 112, 128, 145, 364, 402};
    // The product for each format comes from the table; index 0 is unused.
    for (int format = 1; format <= 9; ++format) {
        SCOPED_TRACE(format);
        EraseAllUsr();
        AddUsr(1, "ALPHA", 5000, "FIRST NAME");
        AddUsr(2, "BRAVO1", 6000, "SECOND");
        std::string bytes;
        ASSERT_TRUE(ExportUsrGar(Usr(), format, products[format], std::nullopt, bytes));
        EXPECT_EQ(Count(bytes), 2);
        // Two waypoint packets (id 35) and the end packet (id 12); the count excludes the end
        // packet.
        EXPECT_EQ(Ids(bytes), (std::vector<int>{35, 35, 12}));
        EraseAllUsr();
        highest = 0;
        ImportUsr(bytes);
        // Only formats 1 to 5 and 9 carry the time word; in the others it comes back as 0.
        const bool hasTime = format <= 5 || format == 9;
        EXPECT_EQ(UsrLines(), (std::vector<std::string>{"1 ALPHA|FIRST NAME|1000|" + std::string(hasTime ? "5000" : "0"),
                                                        "2 BRAVO1|SECOND|2000|" + std::string(hasTime ? "6000" : "0")}));
    }
}

// A waypoint's packet in a file of all waypoints is the one it gets alone: nothing of the
// waypoint before it (a longer name, other fields) stays in its bytes.
TEST_F(GarExchange, EachPacketAsItsWaypointAlone) {
    // The second waypoint's time of -1 and the third's empty name test that each packet carries
    // exactly its own waypoint's values.
    const uint16_t products[10] = {0, 41, 45, 48, 71, 112, 128, 145, 364, 402};
    AddUsr(1, "ALPHA", 5000, "A NAME OF TWENTY-NINE LETTERS");
    AddUsr(2, "BRAVO1", -1, "B");
    AddUsr(3, "C", 7000, "");
    for (int format = 1; format <= 9; ++format) {
        SCOPED_TRACE(format);
        std::string all;
        ASSERT_TRUE(ExportUsrGar(Usr(), format, products[format], std::nullopt, all));
        size_t at = 10;  // after product data and the count
        for (int32_t number = 1; number <= 3; ++number) {
            std::string alone;
            ASSERT_TRUE(ExportUsrGar(Usr(), format, products[format], number, alone));
            // alone[11] is the size byte of the single waypoint packet, which starts at 10; adding
            // the 2 header bytes gives the packet's full length.
            const size_t size = 2 + static_cast<uint8_t>(alone[11]);
            ASSERT_LE(at + size, all.size());
            EXPECT_EQ(all.substr(at, size), alone.substr(10, size)) << number;
            at += size;
        }
    }
}

TEST_F(GarExchange, SelectionAndTheUnknownAltitude) {
    AddUsr(0, "ZERO", 4000);
    AddUsr(1, "ALPHA", 5000);
    AddUsr(2, "BRAVO", 6000);
    std::string bytes;
    // Record number 0 is a waypoint like the others: selected, it goes alone.
    ASSERT_TRUE(ExportUsrGar(Usr(), 4, 71, 0, bytes));
    EXPECT_EQ(Count(bytes), 1);
    // Data starts at 12, after the packet's id and size bytes. In format 4 the ident is padded
    // with spaces to six characters.
    EXPECT_EQ(bytes.substr(12, 6), "ZERO  ");
    ASSERT_TRUE(ExportUsrGar(Usr(), 4, 71, 2, bytes));
    EXPECT_EQ(Count(bytes), 1);
    ASSERT_EQ(Ids(bytes), (std::vector<int>{35, 12}));
    const uint8_t* record = reinterpret_cast<const uint8_t*>(bytes.data()) + 12;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 6), "BRAVO ");
    EXPECT_EQ(record[118] | record[119] << 8, 32767);
    EXPECT_EQ(record[123], 4);
    ASSERT_TRUE(ExportUsrGar(Usr(), 9, 402, std::nullopt, bytes));
    uint32_t altitude;
    // In format 9 the altitude word lies 32 bytes into the waypoint data and is compared with the
    // reader's unknown-altitude bits.
    std::memcpy(&altitude, bytes.data() + 12 + 32, 4);
    EXPECT_EQ(altitude, GarUnknownAltitudeBits());
}

// A known ident whose stored time word is at least the file's is kept; an older one is replaced.
TEST_F(GarExchange, ImportKeepsNewerWaypoints) {
    AddUsr(1, "ALPHA", 5000, "ORIGINAL");
    AddUsr(2, "BRAVO", 6000, "ORIGINAL");
    std::string bytes;
    ASSERT_TRUE(ExportUsrGar(Usr(), 9, 402, std::nullopt, bytes));
    Usr().SelectIndex("usno");
    Usr().usno = 1;
    ASSERT_EQ(Usr().Find(), 0);
    SetField(Usr().uname, "NEWER");
    // This time equals the file's 5000, and an equal time counts as newer, so NEWER survives the
    // import. Record 2's time of 10 is older than the file's 6000, so ORIGINAL returns.
    Usr().utime = 5000;
    ASSERT_EQ(Usr().Amend(), 0);
    Usr().usno = 2;
    ASSERT_EQ(Usr().Find(), 0);
    SetField(Usr().uname, "OLDER");
    Usr().utime = 10;
    ASSERT_EQ(Usr().Amend(), 0);
    highest = 2;
    ImportUsr(bytes);
    EXPECT_EQ(UsrLines(), (std::vector<std::string>{"1 ALPHA|NEWER|1000|5000", "2 BRAVO|ORIGINAL|2000|6000"}));
    const auto once = UsrLines();
    // A second import of the same file changes nothing and, because both idents are known, adds no
    // number beyond 2.
    ImportUsr(bytes);
    EXPECT_EQ(UsrLines(), once);
    EXPECT_EQ(highest, 2);
}

TEST_F(GarExchange, RoutesExportedInNumberOrder) {
    // The stored order is mixed on purpose: route 7 before route 3, a title stored after its
    // point, route 30 with a title only, and route 12 with a point but no title.
    AddRte(1, 7, 0, "SEVEN");
    AddRte(2, 7, 1, "S1");
    AddRte(3, 3, 1, "T1", 0);
    AddRte(4, 3, 0, "THREE");
    AddRte(5, 3, 2, "T2");
    AddRte(6, 3, 3, "T3", 1);
    AddRte(7, 30, 0, "THIRTY");
    AddRte(8, 12, 1, "NOHEADER");
    std::string bytes;
    ASSERT_TRUE(ExportRteGar(Rte(), 9, 402, bytes));
    // Routes go out by number: 3, then 7, then 12 with a header made for it. Route 30, which has
    // no points, is left out. The count of 10 is every packet but the end packet.
    EXPECT_EQ(Ids(bytes), (std::vector<int>{29, 30, 98, 30, 98, 30, 29, 30, 29, 30, 12}));
    EXPECT_EQ(Count(bytes), 10);
    EXPECT_EQ(bytes.substr(12, 6), std::string("THREE\0", 6));
    ASSERT_TRUE(ExportRteGar(Rte(), 5, 112, bytes));
    // Format 5 has no packets of id 98 between points, and byte 12 holds the route number 3.
    EXPECT_EQ(Ids(bytes), (std::vector<int>{29, 30, 30, 30, 29, 30, 29, 30, 12}));
    EXPECT_EQ(bytes[12], 3);

    // Back into an empty database: new numbers from format 9, the file's from format 5.
    std::string format9;
    ASSERT_TRUE(ExportRteGar(Rte(), 9, 402, format9));
    EraseAllRte();
    highest = 0;
    ImportRte(format9);
    const int32_t l1 = 3 * 100000, l5 = 5 * 100000, l6 = 6 * 100000, l2 = 2 * 100000, l8 = 8 * 100000;
    // Format 9 numbers the routes anew as 1, 2 and 3 in file order. The type-4 point T2 loses its
    // second title, the type-1 point T3 loses both, and NOHEADER is cut to 7 characters.
    EXPECT_EQ(RteLines(), (std::vector<std::string>{
                              "1/0 |THREE|||0|0|0", "1/1 T1|T1 T1|CITY@WA|US|1250|0|" + std::to_string(l1),
                              "1/2 T2|T1 T2||US|1250|4|" + std::to_string(l5),
                              "1/3 T3|||US|1250|1|" + std::to_string(l6), "2/0 |SEVEN|||0|0|0",
                              "2/1 S1|T1 S1||US|1250|4|" + std::to_string(l2), "3/0 ||||0|0|0",
                              "3/1 NOHEADE|T1 NOHEADER||US|1250|4|" + std::to_string(l8)}));
}

TEST_F(GarExchange, RouteCollectionGoesOnFromWhereItStoppedOnlyWhenTheFileStaysThere) {
    // Stored as rtsno 1 to 5: route 3's title, its point, route 7's point, route 12's title, then
    // route 7's title.
    AddRoutes({{3, 0, "THREE"}, {3, 1, "T1"}, {7, 1, "S1"}, {12, 0, "TWELVE"}, {7, 0, "SEVEN"}});
    const struct {
        bool moved;  // the record it stopped at looked up again by its number between the collections
        int from;
        int expected;  // -1: none
    } cases[] = {{false, 4, 7}, {true, 4, 7}, {false, 8, 12}, {true, 8, 12}, {false, 13, -1}, {false, 3, 3}};
    for (const auto& c : cases) {
        RouteSlots route;
        ASSERT_TRUE(CollectNextRoute(Rte(), 0, route));
        ASSERT_EQ(route.number, 3);
        if (c.moved) {
            Rte().SelectIndex("rtsno");
            Rte().rtsno = route.nextRecord;
            ASSERT_EQ(Rte().Find(), 0);
        }
        const bool found = CollectNextRoute(Rte(), c.from, route);
        EXPECT_EQ(found ? route.number : -1, c.expected) << c.moved << " " << c.from;
        if (c.expected == 7) {
            // Route 7's title is rtsno 5, stored after its point, yet it lands in slot 0.
            ASSERT_TRUE(route.slots[0] && route.slots[1]) << "the route whole, title first";
            EXPECT_EQ(std::string(route.slots[0]->rtname1), "SEVEN");
        }
    }
}

TEST_F(GarExchange, ImportedPointsCarryTheLegsTheRenumberingGives) {
    // Route 4 has a title and three points; route 6 has a point but no title.
    AddRoutes({{4, 0, "FOUR"}, {4, 1, "P1"}, {4, 2, "P2"}, {4, 3, "P3"}, {6, 1, "Q1"}});
    std::string bytes;
    ASSERT_TRUE(ExportRteGar(Rte(), 9, 402, bytes));
    EraseAllRte();
    highest = 0;
    ImportRte(bytes);
    // Order, range and bearing of every record as imported, then after renumbering each route.
    auto legs = [this] {
        std::vector<std::string> out;
        Rte().SelectIndex("rtsno");
        Rte().Rewind();
        while (Rte().Next(1) == 0)
            out.push_back(std::to_string(Rte().rtno) + "/" + std::to_string(Rte().rtorder) + " " +
                          std::to_string(Rte().rtrange) + " " + std::to_string(Rte().rtbearing));
        return out;
    };
    const std::vector<std::string> imported = legs();
    ASSERT_EQ(imported.size(), 6u);
    EXPECT_EQ(imported[1].substr(0, 4), "1/1 ");
    EXPECT_EQ(imported[1].substr(4), "0 0") << "the first point has no leg";
    EXPECT_NE(imported[2].substr(4), "0 0") << "later points have theirs";
    // RenumberRoute returns 3 for imported route 1 and 1 for route 2. The legs the import already
    // wrote are the same ones renumbering produces.
    for (int32_t route = 1; route <= 2; ++route) EXPECT_EQ(RenumberRoute(route, 0), route == 1 ? 3 : 1);
    EXPECT_EQ(legs(), imported);
}

TEST_F(GarExchange, NumberedRoutesReplaceTheirNumber) {
    AddRte(1, 2, 0, "TWO");
    AddRte(2, 2, 1, "OLD1");
    AddRte(3, 2, 2, "OLD2");
    AddRte(4, 5, 0, "FIVE");
    AddRte(5, 5, 1, "F1");
    std::string bytes;
    // Format 5 keeps the file's route numbers, so this file's route 2 holds OLD1 and OLD2.
    ASSERT_TRUE(ExportRteGar(Rte(), 5, 112, bytes));
    // Route 2 of the file now holds one waypoint, NEW1.
    AddRte(6, 2, 3, "NEW1");
    std::string changed;
    Rte().SelectIndex("rtsno");
    for (int n : {2, 3}) {
        Rte().rtsno = n;
        ASSERT_EQ(Rte().Find(), 0);
        ASSERT_EQ(Rte().Erase(), 0);
    }
    // The changed file's route 2 holds only NEW1, stored at order 3.
    ASSERT_TRUE(ExportRteGar(Rte(), 5, 112, changed));
    Rte().SelectIndex("rtsno");
    for (int n : {1, 4, 5, 6}) {
        Rte().rtsno = n;
        ASSERT_EQ(Rte().Find(), 0);
        ASSERT_EQ(Rte().Erase(), 0);
    }
    // The route file is empty here. Importing the old file and then the changed one lets the
    // second route 2 replace the first.
    highest = 10;
    ImportRte(bytes);
    ImportRte(changed);
    std::vector<std::string> lines = RteLines();
    ASSERT_EQ(lines.size(), 4u);
    // The route 2 title comes back as an empty record, and NEW1 is now order 1, not 3.
    EXPECT_EQ(lines[0].substr(0, 8), "2/0 ||||");
    EXPECT_EQ(lines[1].substr(0, 9), "2/1 NEW1|");
    EXPECT_EQ(lines[2].substr(0, 4), "5/0 ");
    EXPECT_EQ(lines[3].substr(0, 7), "5/1 F1|");
}

// Idents of the new layout longer than the database's: names that cut to one ident are kept under
// numbered idents, a blank one is left out.
TEST_F(GarExchange, LongIdentsThatCutToOneAreKeptUnderNumberedIdents) {
    auto packet = [](int id, const uint8_t* data, int size) {
        return std::string(1, static_cast<char>(id)) + static_cast<char>(size) +
               std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    };
    // A format 9 file built by hand: product 402 stored low byte first, a count of 4, then the end
    // packet.
    const uint8_t product[4] = {402 & 0xFF, 402 >> 8, 0, 0}, count[2] = {4, 0}, end[2] = {7, 0};
    std::string bytes = packet(255, product, 4) + packet(27, count, 2);
    int32_t n = 0;
    // WAYPOINT1 and WAYPOINT2 both cut to WAYPOIN, so the second is kept as WAYPOI1. The blank
    // ident is skipped, and the repeated WAYPOINT1 adds no third record.
    for (const char* name : {"WAYPOINT1", "WAYPOINT2", " ", "WAYPOINT1"}) {
        uint8_t record[256] = {};
        GarInitRecord(record, 9);
        GarSetPosition(record, 9, ++n * 1000, 0, 5);
        GarTexts texts;
        texts.ident = name;
        // GarPutTexts returns the record's length, which becomes the packet's size byte.
        bytes += packet(35, record, GarPutTexts(record, 9, texts));
    }
    bytes += packet(12, end, 2);
    ImportUsr(bytes);
    std::vector<std::string> idents;
    for (const std::string& line : UsrLines()) idents.push_back(line.substr(0, line.find('|')));
    EXPECT_EQ(idents, (std::vector<std::string>{"2 WAYPOI1", "1 WAYPOIN"}));
}

// A route point without an ident, in the old layout and the new, is named by its place.
TEST_F(GarExchange, RoutePointsWithoutAnIdentAreNamedByTheirPlace) {
    for (const auto& [format, product] : {std::pair{5, 112}, std::pair{9, 402}}) {
        EraseAllRte();
        // Point 1 has an empty ident and point 3 an all-blank one.
        AddRoutes({{3, 0, "R"}, {3, 1, ""}, {3, 2, "B"}, {3, 3, "   "}});
        std::string bytes;
        ASSERT_TRUE(ExportRteGar(Rte(), format, product, bytes));
        EraseAllRte();
        highest = 0;
        ImportRte(bytes);
        std::vector<std::string> idents;
        for (const std::string& line : RteLines())
            idents.push_back(line.substr(line.find('/') + 1, line.find('|') - line.find('/') - 1));
        // Blank points are named RP plus their order in three digits (RP001, RP003); the title
        // record keeps an empty ident.
        EXPECT_EQ(idents, (std::vector<std::string>{"0 ", "1 RP001", "2 B", "3 RP003"})) << format;
    }
}

// A file cut at any byte: what came before the cut is stored, nothing after it.
TEST_F(GarExchange, CutFilesKeepEarlierRecords) {
    for (int n = 1; n <= 3; ++n) AddUsr(n, ("WP" + std::to_string(n)).c_str(), 100);
    std::string whole;
    ASSERT_TRUE(ExportUsrGar(Usr(), 9, 402, std::nullopt, whole));
    // All three packets have the same size, since the idents WP1, WP2 and WP3 have the same
    // length.
    const size_t first = 10, size = 2 + static_cast<uint8_t>(whole[11]);
    // The cuts fall one byte into the first packet, one byte short of its end, exactly at its end,
    // three bytes into the second, and after all three with the end packet missing.
    for (size_t cut : {first + 1, first + size - 1, first + size, first + size + 3, first + 3 * size}) {
        SCOPED_TRACE(cut);
        Usr().SelectIndex("usno");
        Usr().Rewind();
        while (Usr().Next(1) == 0) ASSERT_EQ(Usr().Erase(), 0);
        highest = 0;
        ImportUsr(whole.substr(0, cut));
        // highest counts whole packets before the cut: a cut at 10 + size + 3 gives (size + 3) /
        // size = 1.
        EXPECT_EQ(static_cast<size_t>(highest), (cut - first) / size);
    }
}

}  // namespace
