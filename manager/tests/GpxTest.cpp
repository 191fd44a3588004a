// GPX files: the header and elements as written, and the reader: every form of one content read
// the same, hostile and malformed files refused with nothing changed, points without a valid
// position left out, routes with and without a name, route numbers of imported routes, names
// that cut to one ident, route points without an ident.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/Angle.h"
#include "common/testsupport/GpxVariants.h"
#include "manager/GpxReader.h"
#include "manager/GpxWriter.h"
#include "manager/ImportRecords.h"
#include "manager/KestraneDatabase.h"
#include "manager/tests/ManagerTestFolder.h"
#include "platform/App.h"
#include "platform/HeadlessUi.h"

namespace {

class Gpx : public ManagerTestFolder {
protected:
    void SetUp() override {
        ManagerTestFolder::SetUp();
        // The raw pointer is taken before the move, since the unique_ptr is empty once app owns
        // the UI; ui_ then reads the interactions the app records.
        auto ui = std::make_unique<platform::HeadlessUi>();
        ui->SetStreams(nullptr, nullptr);
        ui_ = ui.get();
        app.SetUi(std::move(ui));
        // The tests read and write both files directly, so an open that fails stops the test here
        // instead of failing each later check.
        ASSERT_EQ(Db().usr->Open(), 0);
        ASSERT_EQ(Db().rte->Open(), 0);
    }
    void TearDown() override {
        // Both files are closed before the base class's TearDown runs.
        Db().usr->Close();
        Db().rte->Close();
        ManagerTestFolder::TearDown();
    }
    static KestraneDatabase& Db() { return KestraneDb(); }

    // The message box texts shown since the last call.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        const auto& all = ui_->Interactions();
        // seen_ marks how many interactions were already returned: with 5 recorded and seen_ at 3,
        // only items 3 and 4 come back, and seen_ becomes 5.
        for (size_t i = seen_; i < all.size(); ++i) texts.push_back(all[i].text);
        seen_ = all.size();
        return texts;
    }
    void EraseAll() {
        // Each file is walked by its record number index (usno, rtsno) and every record read is
        // erased. A failing Erase returns from EraseAll through ASSERT_EQ, not from the test.
        const std::pair<IsamMgr*, const char*> files[] = {{Db().usr.get(), "usno"}, {Db().rte.get(), "rtsno"}};
        for (const auto& [file, index] : files) {
            file->SelectIndex(index);
            file->Rewind();
            while (file->Next(1) == 0) ASSERT_EQ(file->Erase(), 0);
        }
    }

    platform::App app;
    platform::HeadlessUi* ui_ = nullptr;
    size_t seen_ = 0;

    // Unlike AddRte, the record buffer is not cleared first, so any field not set here keeps what
    // the buffer last held; utime is always 1000.
    void AddUsr(int32_t number, const char* ident, int32_t lat, int32_t lon, const char* name, int32_t icon) {
        dfUSR& u = *Db().usr;
        u.usno = number;
        SetField(u.uident, ident);
        u.ulat = lat;
        u.ulong = lon;
        u.utime = 1000;
        SetField(u.uname, name);
        u.uicon = icon;
        ASSERT_EQ(u.Insert(), 0);
    }
    // Order 0 is the route's title record, so text goes to rtname1; any other order is a point and
    // text is its ident. Every point lies at 0x10000000, -0x20000000, which RouteFileAsWritten
    // expects as lat 22.5 and lon -45.
    void AddRte(int32_t number, int route, int order, const char* text, int type = 4) {
        dfRTE& r = *Db().rte;
        r.Clear();
        r.rtsno = number;
        r.rtno = route;
        r.rtorder = order;
        if (order == 0) SetField(r.rtname1, text);
        else SetField(r.rtident, text);
        r.rtlat = 0x10000000;
        r.rtlong = -0x20000000;
        r.rttype = type;
        ASSERT_EQ(r.Insert(), 0);
    }
    // Every user waypoint as "IDENT|name|lat|lon|icon" in ident order.
    std::vector<std::string> Usr() {
        std::vector<std::string> out;
        dfUSR& u = *Db().usr;
        // The uident index sets the order, which is why every expected list below is sorted by
        // ident and not by record number.
        u.SelectIndex("uident");
        u.Rewind();
        while (u.Next(1) == 0)
            out.push_back(std::string(u.uident) + "|" + u.uname + "|" + std::to_string(u.ulat) + "|" +
                          std::to_string(u.ulong) + "|" + std::to_string(u.uicon));
        return out;
    }
    // Every route record as "route/order ident-or-title" by route number and record number.
    std::vector<std::string> Routes() {
        std::vector<std::string> out;
        dfRTE& r = *Db().rte;
        r.SelectIndex("rtno");
        r.Rewind();
        while (r.Next(1) == 0)
            out.push_back(std::to_string(r.rtno) + "/" + std::to_string(r.rtorder) + " " +
                          (r.rtorder == 0 ? r.rtname1 : r.rtident));
        return out;
    }
};

TEST_F(Gpx, WaypointFileAsWritten) {
    // The ident needs & and < escaped, and the name's 0xB0 byte must come out as the UTF-8 pair C2
    // B0. Icon 0x120004 is expected to write <sym>Waypoint</sym>, while 0x7777700 writes no <sym>
    // at all.
    AddUsr(1, "B&<", 0x20000000, -5, "DEG \xB0 \"Q\"", 0x120004);  // Waypoint
    AddUsr(2, "A1", -0x20000000, 0x40000000, "", 0x7777700);     // not in the table
    std::string out;
    // With 0 passed last, the metadata <time> is expected to be the epoch, 1970-01-01T00:00:00Z.
    WriteGpxWaypoint(out, *Db().usr, 0);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><gpx xmlns=";
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find(" creator=\"aera 660\" version=\"1.1\" "), std::string::npos);
    // A1 is written before B&< although its record number is higher. lon -5 is about -0.0000004
    // degrees and is expected as 0.000000 with no minus sign, while -0x20000000 and 0x40000000
    // give -45 and 90. The empty name still writes <desc></desc>.
    EXPECT_NE(out.find("<text>Varnholt International</text></link><time>1970-01-01T00:00:00Z</time></metadata>"
                       "<wpt lat=\"-45.000000\" lon=\"90.000000\"><name>A1</name><desc></desc></wpt>"
                       "<wpt lat=\"45.000000\" lon=\"0.000000\"><name>B&amp;&lt;</name>"
                       "<desc>DEG \xC2\xB0 &quot;Q&quot;</desc><sym>Waypoint</sym></wpt></gpx>"),
              std::string::npos)
        << out;
    // The whole file is one line, with no newline anywhere.
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

// A character that needs escaping or converting is found wherever it stands in a text of up to
// 31 characters: in each place of each group of eight, and in the tail.
TEST_F(Gpx, EveryCharacterNeedingEscapeIsFound) {
    const struct {
        char c;
        const char* written;
    } cases[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"},
                 {'\x7F', "\x7F"}, {'\x01', "?"},  {'\xB0', "\xC2\xB0"}, {'\xE9', "\xC3\xA9"}};
    for (const auto& c : cases) {
        for (size_t at = 0; at < 31; ++at) {
            std::string name(31, 'N');
            name[at] = c.c;
            // Every earlier waypoint is erased first, so the only <desc> in the output is the one
            // built for this case.
            Db().usr->SelectIndex("usno");
            Db().usr->Rewind();
            while (Db().usr->Next(1) == 0) ASSERT_EQ(Db().usr->Erase(), 0);
            AddUsr(1, "A", 0, 0, name.c_str(), 0x120004);
            std::string out;
            WriteGpxWaypoint(out, *Db().usr, 0);
            std::string expected = "<desc>" + name + "</desc>";
            // "<desc>" is 6 characters long, so the character placed at index at sits at 6 + at in
            // the expected text.
            expected.replace(6 + at, 1, c.written);
            EXPECT_NE(out.find(expected), std::string::npos) << int(static_cast<unsigned char>(c.c)) << " at " << at;
        }
    }
}

// A field's text ends at its NUL, whatever follows it, or at the field's end: what lies past the
// text is neither written nor escaped, and a text filling its field is escaped to its last byte.
template <size_t N>
std::string AllBytes(const char (&text)[N]) {
    // N - 1 drops only the literal's closing NUL and keeps the NULs inside it.
    // AllBytes("ID\0&<\xB0\x01\"") gives 8 bytes, where a plain std::string built from the pointer
    // would stop after "ID".
    return {text, N - 1};
}

TEST_F(Gpx, FieldTextsEndAtTheirNulOrTheFieldsEnd) {
    const struct {
        std::string ident, name;  // the fields' whole bytes
        const char *writtenIdent, *writtenName;
    } cases[] = {
        {AllBytes("ID\0&<\xB0\x01\""), AllBytes("PLAIN\0&&<<>>\"\"\xB0\x01"), "ID", "PLAIN"},
        {"ABCDEFG&", std::string(31, 'N') + '<', "ABCDEFG&amp;", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN&lt;"},
        {AllBytes("\0&&&&&&&"), AllBytes("\0\xFF\xFF"), "", ""},
        {"1234567\xE9", std::string(15, 'M') + std::string("\0", 1) + std::string(16, '&'), "1234567\xC3\xA9",
         "MMMMMMMMMMMMMMM"},
    };
    for (const auto& c : cases) {
        dfUSR& u = *Db().usr;
        u.SelectIndex("usno");
        u.Rewind();
        while (u.Next(1) == 0) ASSERT_EQ(u.Erase(), 0);
        u.usno = 1;
        // Both fields are zeroed, so every byte past a copied text is NUL. The copy is capped at
        // the field's size, which cuts any longer case bytes.
        std::memset(u.uident, 0, sizeof u.uident);
        std::memset(u.uname, 0, sizeof u.uname);
        std::memcpy(u.uident, c.ident.data(), std::min(c.ident.size(), sizeof u.uident));
        std::memcpy(u.uname, c.name.data(), std::min(c.name.size(), sizeof u.uname));
        u.uicon = 0x120004;
        ASSERT_EQ(u.Insert(), 0);
        std::string out;
        WriteGpxWaypoint(out, u, 0);
        const std::string expected =
            std::string("<name>") + c.writtenIdent + "</name><desc>" + c.writtenName + "</desc>";
        EXPECT_NE(out.find(expected), std::string::npos) << c.writtenIdent << " " << c.writtenName;
    }
}

TEST_F(Gpx, RouteFileAsWritten) {
    AddRte(1, 3, 0, "TITLE");
    // Route 3's points are inserted with order 2 before order 1, and the output expects FIRST
    // before SECOND, so points are written by order and not by record number.
    AddRte(2, 3, 2, "SECOND", 0);
    AddRte(3, 3, 1, "FIRST");
    // Route 7 has no order 0 record, so its <rte> is expected with no <name>, straight into
    // <rtept>.
    AddRte(4, 7, 1, "UNTITLD");
    AddRte(5, 30, 0, "NOT EXPORTED");
    std::string out;
    WriteGpxRoute(out, *Db().rte, 0);
    // point and end enclose one Subclass digit. The test expects 2 for a point of rttype 4 and 0
    // for rttype 0.
    const std::string point = "<extensions><gpxx:RoutePointExtension><gpxx:Subclass>000000000000ffffffff000000000";
    const std::string end = "000000</gpxx:Subclass></gpxx:RoutePointExtension></extensions></rtept>";
    EXPECT_NE(out.find("</metadata><rte><name>TITLE</name><rtept lat=\"22.500000\" lon=\"-45.000000\"><name>FIRST</name>" +
                       point + "2" + end + "<rtept lat=\"22.500000\" lon=\"-45.000000\">"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<name>SECOND</name>" + point + "0" + end + "</rte><rte><rtept"), std::string::npos) << out;
    EXPECT_NE(out.find("<name>UNTITLD</name>" + point + "2" + end + "</rte></gpx>"), std::string::npos) << out;
    // The title of route 30 is expected nowhere in the output.
    EXPECT_EQ(out.find("NOT EXPORTED"), std::string::npos);
}

TEST_F(Gpx, WaypointsRead) {
    AddUsr(1, "KNOWN", 0, 0, "OLD", 0);
    const std::string text =
        "<gpx><metadata><name>not a point</name></metadata>"
        "<wpt lon='-122.5' lat='47.25'><ele>3</ele><name>KNOWN</name><desc>NEW &amp; BETTER</desc>"
        "<sym>Airport</sym></wpt>\n"
        "<wpt\n lat=\"10\"   lon = \"20\" ><name>LONGIDENT</name><sym>No Such</sym></wpt>"
        "<wpt lat=\"91\" lon=\"0\"><name>BADLAT</name></wpt>"
        "<wpt lat=\"x\" lon=\"0\"><name>BADNUM</name></wpt>"
        "<wpt lon=\"0\"><name>NOLAT</name></wpt>"
        "<wpt lat=\"1\" lon=\"1\"></wpt>"
        "<rte><rtept lat=\"1\" lon=\"1\"><name>RTEPT</name></rtept></rte>"
        "<extensions><wpt lat=\"5\" lon=\"5\"><name>INEXT</name></wpt></extensions></gpx>";
    int32_t highest = 1;
    // The expected 3 matches the three wpt elements whose position is bad or missing: BADLAT at
    // 91, BADNUM and NOLAT. The unnamed wpt, the rtept and the wpt inside <extensions> are not
    // stored either.
    EXPECT_EQ(ReadGpxWaypoints(text, *Db().usr, highest, 777), 3);
    // KNOWN is amended under its own record number, and only LONGIDENT takes a new record, so
    // highest goes from 1 to 2.
    EXPECT_EQ(highest, 2);
    const std::vector<std::string> expected = {
        "KNOWN|NEW & BETTER|" + std::to_string(DegreesToCircle(47.25, 26)) + "|" +
            std::to_string(DegreesToCircle(-122.5, 26)) + "|" + std::to_string(64 << 8 | 4),
        "LONGIDE||" + std::to_string(DegreesToCircle(10, 26)) + "|" + std::to_string(DegreesToCircle(20, 26)) +
            "|" + std::to_string(0x120004)};
    EXPECT_EQ(Usr(), expected);
    // The second reading amends: no new record.
    EXPECT_EQ(ReadGpxWaypoints(text, *Db().usr, highest, 778), 3);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(Usr(), expected);
}

TEST_F(Gpx, RoutesRead) {
    AddRte(1, 4, 0, "OLD");
    const std::string text =
        "<gpx><rte><name>FIRST &lt;1&gt;</name><rtept lat=\"1\" lon=\"2\"><name>A</name>"
        "<extensions><gpxx:RoutePointExtension><gpxx:Subclass>0000</gpxx:Subclass></gpxx:RoutePointExtension>"
        "</extensions></rtept><rtept lat=\"100\" lon=\"2\"><name>BAD</name></rtept>"
        "<rtept lon=\"3\" lat=\"4\"/><rtept lat=\"5\" lon=\"6\"><name>C</name></rtept></rte>"
        "<rte><rtept lat=\"1\" lon=\"1\"><name>NONAME</name></rtept></rte>"
        "<rte></rte>"
        "<rte><name>LAST</name><rtept lat=\"1\" lon=\"1\"><name>X</name></rtept></rte></gpx>";
    int32_t highest = 1;
    ImportRouteNumbers numbers(*Db().rte);
    // Route 4 is stored, so the three routes that have points or a name become 5, 6 and 7, and the
    // empty <rte></rte> stores nothing. The expected 1 matches the single point refused for lat
    // 100.
    EXPECT_EQ(ReadGpxRoutes(text, *Db().rte, highest, numbers), 1);
    // The place number counts only the points kept: the unnamed self-closing point comes after A,
    // since BAD is dropped, so it is RP002. A route with no <name> gets an empty title record.
    // &lt; and &gt; are read back as < and >.
    const std::vector<std::string> expected = {"4/0 OLD",    "5/0 FIRST <1>", "5/1 A",    "5/2 RP002", "5/3 C",
                                               "6/0 ",       "6/1 NONAME",    "7/0 LAST", "7/1 X"};
    EXPECT_EQ(Routes(), expected);
}

TEST_F(Gpx, RoutesPastTheLastNumberTakeFreeOnes) {
    AddRte(1, 18, 0, "A");
    AddRte(2, 0, 0, "B");
    AddRte(3, 2, 0, "C");
    std::string text = "<gpx>";
    for (int i = 0; i < 20; ++i) text += "<rte><name>R" + std::to_string(i) + "</name></rte>";
    text += "</gpx>";
    // highest counts record numbers (rtsno), which is why it starts at 3 for the three stored
    // records and not at the highest route number.
    int32_t highest = 3;
    ImportRouteNumbers numbers(*Db().rte);
    ReadGpxRoutes(text, *Db().rte, highest, numbers);  // "No free route number ..." after 17
    std::vector<std::string> routes = Routes();
    ASSERT_EQ(routes.size(), 20u);
    // R0 takes 19, one above the highest stored route, 18. From R1 on, the routes take the unused
    // numbers from the lowest up (1, then 3 to 17), passing 0, 2 and 18. R17 to R19 find none, so
    // 3 stored plus 17 imported gives 20 records.
    EXPECT_EQ(routes[0], "0/0 B");
    EXPECT_EQ(routes[1], "1/0 R1");
    EXPECT_EQ(routes[2], "2/0 C");
    EXPECT_EQ(routes[3], "3/0 R2");
    EXPECT_EQ(routes[4], "4/0 R3");
    EXPECT_EQ(routes[17], "17/0 R16");
    EXPECT_EQ(routes[18], "18/0 A");
    EXPECT_EQ(routes[19], "19/0 R0");
}

TEST_F(Gpx, EveryFormOfOneContentImportsTheSameRecords) {
    const std::string alpha = std::to_string(DegreesToCircle(47.25, 26)) + "|" + std::to_string(DegreesToCircle(-122.5, 26));
    const std::string bravo = std::to_string(DegreesToCircle(-33.5, 26)) + "|" + std::to_string(DegreesToCircle(151.25, 26));
    const std::vector<std::string> usr = {"ALPHA1|First & best|" + alpha + "|" + std::to_string(64 << 8 | 4),
                                          "BRAVO2|Second|" + bravo + "|" + std::to_string(0x120004)};
    const std::vector<std::string> routes = {"1/0 R1", "1/1 ALPHA1", "1/2 BRAVO2"};
    for (const xmltest::XmlCase& c : xmltest::GpxVariants()) {
        // Each case starts from empty files, so the same expected records hold for every variant.
        EraseAll();
        int32_t highest = 0;
        // No position is refused in any variant, so 0 is expected. Each name is the desc, and the
        // icons follow the same sym mapping as WaypointsRead.
        EXPECT_EQ(ReadGpxWaypoints(c.text, *Db().usr, highest, 5), 0) << c.name;
        EXPECT_EQ(Usr(), usr) << c.name;
        // The route file counts its own record numbers, so highest starts again from 0.
        highest = 0;
        ImportRouteNumbers numbers(*Db().rte);
        EXPECT_EQ(ReadGpxRoutes(c.text, *Db().rte, highest, numbers), 0) << c.name;
        std::vector<std::string> read = Routes();
        std::sort(read.begin(), read.end());  // records of one route number come in no set order
        EXPECT_EQ(read, routes) << c.name;
        // A correct variant must also raise no message box.
        EXPECT_EQ(Messages(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(Gpx, HostileMalformedAndForeignFilesChangeNothing) {
    AddUsr(1, "KEEP", 0, 0, "", 0);
    AddRte(1, 2, 0, "KEEP");
    const std::vector<std::string> usr = Usr(), routes = Routes();
    std::vector<xmltest::XmlCase> cases = xmltest::HostileXml("gpx", "wpt");
    // The hostile and malformed cases are read with one loop, since both must be refused the same
    // way.
    for (const xmltest::XmlCase& c : xmltest::MalformedXml("gpx", "wpt")) cases.push_back(c);
    // A good waypoint and route before the fault are not stored either.
    cases.push_back({"cut after a waypoint", "<gpx><wpt lat=\"1\" lon=\"1\"><name>NEW</name></wpt>"
                                             "<rte><name>NEW</name><rtept lat=\"1\" lon=\"1\"><name>X</name></rtept>"
                                             "</rte><wpt lat=\"5\" lon=\"5\"><name>CUT</name><desc>no end"});
    for (const xmltest::XmlCase& c : cases) {
        // Both readers share this counter, so the check after them shows that neither one took a
        // record number.
        int32_t highest = 1;
        EXPECT_EQ(ReadGpxWaypoints(c.text, *Db().usr, highest, 5), 0) << c.name;
        ImportRouteNumbers numbers(*Db().rte);
        EXPECT_EQ(ReadGpxRoutes(c.text, *Db().rte, highest, numbers), 0) << c.name;
        EXPECT_EQ(highest, 1) << c.name;
        EXPECT_EQ(Usr(), usr) << c.name;
        EXPECT_EQ(Routes(), routes) << c.name;
        const std::vector<std::string> messages = Messages();
        // Each reader shows one message for the file, which makes two. Only the first one's
        // wording is checked.
        ASSERT_EQ(messages.size(), 2u) << c.name;
        EXPECT_EQ(messages[0].rfind("Not a readable GPX file (line ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find("); nothing imported"), std::string::npos) << messages[0];
    }
    int32_t highest = 1;
    // A well-formed file whose root is not gpx gets its own message, which names the root, and
    // nothing is stored.
    ReadGpxWaypoints("<kml><wpt lat=\"1\" lon=\"1\"><name>NEW</name></wpt></kml>", *Db().usr, highest, 5);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not a GPX file (its root element is kml); nothing imported"});
    EXPECT_EQ(Usr(), usr);
}

TEST_F(Gpx, NamesThatCutToOneIdentAreKeptUnderNumberedIdents) {
    AddUsr(1, "WAYPOIN", 0, 0, "OLD", 0);
    const std::string text =
        "<gpx><wpt lat=\"1\" lon=\"1\"><name>WAYPOINT1</name></wpt><wpt lat=\"2\" lon=\"2\"><name>WAYPOINT2</name></wpt>"
        "<wpt lat=\"3\" lon=\"3\"><name>WAYPOI1</name></wpt><wpt lat=\"4\" lon=\"4\"><name>WAYPOINT3</name></wpt>"
        "<wpt lat=\"5\" lon=\"5\"><name>WAYPOINT1</name></wpt><wpt lat=\"6\" lon=\"6\"><name>SHORT</name></wpt></gpx>";
    for (int round = 0; round < 2; ++round) {
        int32_t highest = 1;
        ReadGpxWaypoints(text, *Db().usr, highest, 5);
        std::vector<std::string> idents;
        // Keeps the text up to the second '|': "WAYPOIN|OLD|0|0|0" becomes "WAYPOIN|OLD".
        for (const std::string& line : Usr()) idents.push_back(line.substr(0, line.find('|', line.find('|') + 1)));
        // The stored WAYPOIN lies elsewhere: it is another waypoint and stays as it is. WAYPOINT1
        // (its later copy amending it) takes WAYPOI2; the second reading finds every waypoint
        // where the first left it and amends it.
        EXPECT_EQ(idents, (std::vector<std::string>{"SHORT|", "WAYPOI1|", "WAYPOI2|", "WAYPOI3|", "WAYPOI4|",
                                                    "WAYPOIN|OLD"}));
        // The same message is expected in both rounds, so the second reading reports the same
        // renaming while it amends the records.
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "3 waypoints' names cut to an ident another waypoint has; they were stored as:\n"
                                  "WAYPOINT1 as WAYPOI2 (WAYPOIN is a stored waypoint)\n"
                                  "WAYPOINT2 as WAYPOI3 (WAYPOIN is a stored waypoint)\n"
                                  "WAYPOINT3 as WAYPOI4 (WAYPOIN is a stored waypoint)"});
    }
    const std::string five = std::to_string(DegreesToCircle(5, 26));
    // Usr()[2] is WAYPOI2, and it holds lat and lon 5 from the file's later WAYPOINT1.
    EXPECT_EQ(Usr()[2], "WAYPOI2||" + five + "|" + five + "|" + std::to_string(0x120004));
    // Names of the file that are the stored idents uncut amend them wherever they lie.
    int32_t highest = 7;
    // Both names match stored idents exactly, so they amend those records and do not number new
    // ones.
    ReadGpxWaypoints("<gpx><wpt lat=\"9\" lon=\"9\"><name>WAYPOIN</name></wpt>"
                     "<wpt lat=\"9\" lon=\"8\"><name>WAYPOI4</name></wpt></gpx>",
                     *Db().usr, highest, 5);
    EXPECT_EQ(Usr().size(), 6u);
    const std::string nine = std::to_string(DegreesToCircle(9, 26));
    // The amended WAYPOIN loses its old name "OLD" and takes icon 0x120004, since the file gives
    // no desc and no sym.
    EXPECT_EQ(Usr()[5], "WAYPOIN||" + nine + "|" + nine + "|" + std::to_string(0x120004));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(Gpx, RoutePointsWithoutAnIdentAreNamedByTheirPlace) {
    // A name of one space counts as no ident, just like the self-closing point with no <name>.
    const std::string text = "<gpx><rte><name>R</name><rtept lat=\"1\" lon=\"1\"><name> </name></rtept>"
                             "<rtept lat=\"2\" lon=\"2\"><name>B</name></rtept><rtept lat=\"3\" lon=\"3\"/></rte></gpx>";
    int32_t highest = 0;
    ImportRouteNumbers numbers(*Db().rte);
    ReadGpxRoutes(text, *Db().rte, highest, numbers);
    // Each number is the point's 1-based place in the route, padded to three digits: the first
    // point is RP001 and the third is RP003.
    EXPECT_EQ(Routes(), (std::vector<std::string>{"1/0 R", "1/1 RP001", "1/2 B", "1/3 RP003"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "2 route points had no ident and were named by their place in the route:\nRP001\nRP003"});
}

}  // namespace
