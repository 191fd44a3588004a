// User waypoints and routes exported in every GAR waypoint format and in GPX, then imported into
// an empty database: record for record what went out, every field included, city and state too.
// What a format cannot carry is named in the table below and comes back as an import leaves an
// absent field. In every format the import leaves a route intersection's two titles and a route
// user waypoint's second title empty: it takes no more from a route point of those types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/dfRTE.h"
#include "dblib/dfUSR.h"
#include "manager/GarExchange.h"
#include "manager/GpxReader.h"
#include "manager/GpxWriter.h"
#include "manager/ImportRecords.h"
#include "manager/RenumberRoute.h"
#include "manager/tests/UserRouteFolder.h"

namespace {

constexpr int kGpx = 10;
constexpr uint32_t kGpxNow = 0x2B000000;      // the time word a GPX import stamps
constexpr int32_t kDefaultSymbol = 0x120003;  // "Waypoint", the symbol of a record without one

// What a format carries. Everything else of a record comes back as it went out.
struct Carried {
    int format;
    uint16_t product;
    size_t ident;       // ident characters (formats 1-5: 6 of the database's 7)
    bool time;          // time word (new layout: format 9 only); GPX stamps the import's time
    bool symbol;        // symbol word (format 2 ends before its bytes, format 3 holds one of three)
    bool displayByte;   // the symbol's display byte (GPX: 4 on reading)
    bool type;          // waypoint type (format 1 and GPX: every point a user waypoint)
    bool pointTexts;    // route point name, comment and city@state, country and height
    size_t name;        // route point name characters (old layout: 30)
    size_t title;       // route title characters (header of formats 1, 3 and 5: fill only; of format 2
                        // as products 39 and 45 write it, as format 4)
    bool routeNumber;   // formats 1-5 keep the file's numbers, the others number anew
    int32_t near;       // position within this many circle units (GPX: six decimals of a
                        // degree from the top 26 bits, read back to 26 bits toward zero)
};

const Carried kFormats[] = {
    // format product ident time  symbol display type  texts  name title number near
    {1, 41, 6, true, false, false, false, false, 0, 0, true, 0},
    {2, 45, 6, true, false, false, true, true, 30, 19, true, 0},  // 45 (and 39): a 21-byte header
    {3, 48, 6, true, false, false, true, true, 30, 0, true, 0},
    {4, 71, 6, true, true, true, true, true, 30, 19, true, 0},
    {5, 112, 6, true, true, true, true, true, 30, 0, true, 0},
    {6, 128, 7, false, true, true, true, true, 31, 20, false, 0},
    {7, 145, 7, false, true, true, true, true, 31, 20, false, 0},
    {8, 364, 7, false, true, true, true, true, 31, 20, false, 0},
    {9, 402, 7, true, true, true, true, true, 31, 20, false, 0},
    {kGpx, 1063, 7, false, true, false, false, false, 0, 31, false, 128},
};

std::string Text(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

std::string Cut(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The position read back, taken as the source's when it lies within `near` circle units of it.
void TakeNear(int32_t& read, int32_t source, int32_t near) {
    const int64_t off = static_cast<int64_t>(read) - source;
    EXPECT_LE(off < 0 ? -off : off, near) << read << " for " << source;
    if ((off < 0 ? -off : off) <= near) read = source;
}

std::string UsrLine(const UsrRecord& u) {
    return std::to_string(u.usno) + " " + Text(u.uident, sizeof u.uident) + " " + std::to_string(u.ulat) + "," +
           std::to_string(u.ulong) + " t" + std::to_string(u.utime) + " [" + Text(u.uname, sizeof u.uname) +
           "] icon " + std::to_string(u.uicon);
}

std::string RteLine(const RteRecord& r) {
    return std::to_string(r.rtsno) + " " + std::to_string(r.rtno) + "/" + std::to_string(r.rtorder) + " " +
           Text(r.rtident, sizeof r.rtident) + " " + std::to_string(r.rtlat) + "," + std::to_string(r.rtlong) + " t" +
           std::to_string(r.rttime) + " [" + Text(r.rtname1, sizeof r.rtname1) + "][" +
           Text(r.rtname2, sizeof r.rtname2) + "] " + Text(r.rtcnt, sizeof r.rtcnt) + " ht" + std::to_string(r.rtht) +
           " type" + std::to_string(r.rttype) + " leg" + std::to_string(r.rtrange) + "/" +
           std::to_string(r.rtbearing) + " icon " + std::to_string(r.rticon);
}

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    SetField(field, text);
}

class ExchangeRoundTrip : public UserRouteFolder {
protected:
    // User waypoints in ident order (numbered so), each field at its fullest.
    std::vector<UsrRecord> SourceWaypoints() {
        struct {
            const char* ident;
            int32_t latitude, longitude, time;
            const char* name;
            int32_t icon;
        } rows[] = {
            {"HOME", 0x21C71C40, -0x56E38E00, 5000, "FIELD BY THE RIVER, GATE 2", 41472 << 8 | 4},
            {"SEVENCH", -0x1234567, 0x7FFFFFC0, 123456789, "A NAME THAT FILLS ALL 31 LETTER", 576 << 8 | 3},
            {"X", 0, 0, 1, "", kDefaultSymbol},
        };
        std::vector<UsrRecord> out;
        int32_t number = 0;
        for (const auto& row : rows) {
            UsrRecord& u = out.emplace_back();
            u.usno = ++number;
            Put(u.uident, row.ident);
            u.ulat = row.latitude;
            u.ulong = row.longitude;
            u.utime = row.time;
            Put(u.uname, row.name);
            u.uicon = row.icon;
        }
        return out;
    }

    // Two routes numbered 2 and 3: a titled one with a point of every type, and one without
    // points past its first. Records are numbered in the order an export writes them.
    std::vector<RteRecord> SourceRoutes() {
        struct {
            int route, order;
            const char* ident;
            int32_t latitude, longitude, time;
            const char* first;
            const char* second;
            const char* country;
            int32_t height, type, icon;
        } rows[] = {
            {2, 0, "", 0, 0, 0, "PUGET SOUND TOUR NORTH", "", "", 0, 0, 0},
            {2, 1, "KSEA", 0x21C71C40, -0x56E38E00, 700, "SEATTLE-TACOMA INTERNATIONAL AP", "SEATTLE@WA", "US", 433,
             0, 0x5800 << 8 | 4},
            {2, 2, "BVS", 0x22000000, -0x57000000, 0, "BAYVIEW", "MOUNT VERNON SKAGIT CNTY@WA", "US", -20, 3,
             0x1200 << 8 | 3},
            {2, 3, "PAE", 0x21F00000, -0x56F00000, 3, "PAINE", "EVERETT", "CA", 606, 2, 576 << 8 | 4},
            {2, 4, "SUMMA", 0x21E00000, -0x56A00000, 4, "", "", "US", 0, 1, 0x1200 << 8 | 4},
            {2, 5, "HOME1", 0x21D00000, -0x56B00000, 5000, "FIELD BY THE RIVER, GATE 2", "", "  ", 125, 4,
             41472 << 8 | 4},
            {3, 0, "", 0, 0, 0, "B", "", "", 0, 0, 0},
            {3, 1, "SEVENCH", -0x1234567, 0x7FFFFFC0, 9, "ON THE LINE", "", "  ", 0, 4, kDefaultSymbol},
        };
        std::vector<RteRecord> out;
        int32_t number = 0;
        for (const auto& row : rows) {
            RteRecord& r = out.emplace_back();
            r.rtsno = ++number;
            r.rtno = row.route;
            r.rtorder = row.order;
            Put(r.rtident, row.ident);
            r.rtlat = row.latitude;
            r.rtlong = row.longitude;
            r.rttime = row.time;
            Put(r.rtname1, row.first);
            Put(r.rtname2, row.second);
            std::memcpy(r.rtcnt, row.country, std::strlen(row.country));
            r.rtht = row.height;
            r.rttype = row.type;
            r.rticon = row.icon;
        }
        return out;
    }

    void Store(const std::vector<UsrRecord>& records) {
        for (const UsrRecord& u : records) {
            static_cast<UsrRecord&>(Usr()) = u;
            ASSERT_EQ(Usr().Insert(), 0);
        }
    }
    // Stored with the legs the manager keeps.
    void Store(const std::vector<RteRecord>& records) {
        for (const RteRecord& r : records) {
            static_cast<RteRecord&>(Rte()) = r;
            ASSERT_EQ(Rte().Insert(), 0);
        }
        for (int32_t route = 0; route <= kImportedRouteNumbers; ++route) RenumberRoute(route, 0);
    }

    // Every record by number; positions within `near` of the source's are taken as the source's.
    std::vector<std::string> UsrLines(const std::vector<UsrRecord>& source = {}, int32_t near = 0) {
        std::vector<std::string> out;
        Usr().SelectIndex("usno");
        Usr().Rewind();
        while (Usr().Next(1) == 0) {
            UsrRecord u = Usr();
            if (near != 0 && out.size() < source.size()) {
                TakeNear(u.ulat, source[out.size()].ulat, near);
                TakeNear(u.ulong, source[out.size()].ulong, near);
            }
            out.push_back(UsrLine(u));
        }
        return out;
    }
    std::vector<std::string> RteLines(const std::vector<RteRecord>& source = {}, int32_t near = 0) {
        std::vector<std::string> out;
        Rte().SelectIndex("rtsno");
        Rte().Rewind();
        while (Rte().Next(1) == 0) {
            RteRecord r = Rte();
            if (near != 0 && out.size() < source.size()) {
                TakeNear(r.rtlat, source[out.size()].rtlat, near);
                TakeNear(r.rtlong, source[out.size()].rtlong, near);
            }
            out.push_back(RteLine(r));
        }
        return out;
    }
    void Clear(IsamMgr& file, const char* index) {
        file.SelectIndex(index);
        file.Rewind();
        while (file.Next(1) == 0) ASSERT_EQ(file.Erase(), 0);
    }

    // Out in the format, back into an empty database as the Import commands read it.
    void RoundTripWaypoints(const Carried& c) {
        std::string bytes;
        if (c.format == kGpx) WriteGpxWaypoint(bytes, Usr(), 0);
        else ASSERT_TRUE(ExportUsrGar(Usr(), c.format, c.product, std::nullopt, bytes));
        Clear(Usr(), "usno");
        int32_t highest = 0;
        if (c.format == kGpx) {
            EXPECT_EQ(ReadGpxWaypoints(bytes, Usr(), highest, kGpxNow), 0);
            return;
        }
        GarReader reader(std::move(bytes));
        GarPacket packet;
        GarHeader header;
        ASSERT_TRUE(StartGarImport(reader, packet, header, false));
        EXPECT_EQ(header.format, c.format);
        ImportUsrGar(reader, packet, header, Usr(), highest);
    }
    void RoundTripRoutes(const Carried& c) {
        std::string bytes;
        if (c.format == kGpx) WriteGpxRoute(bytes, Rte(), 0);
        else ASSERT_TRUE(ExportRteGar(Rte(), c.format, c.product, bytes));
        Clear(Rte(), "rtsno");
        int32_t highest = 0;
        ImportRouteNumbers numbers(Rte());
        if (c.format == kGpx) {
            EXPECT_EQ(ReadGpxRoutes(bytes, Rte(), highest, numbers), 0);
        } else {
            GarReader reader(std::move(bytes));
            GarPacket packet;
            GarHeader header;
            ASSERT_TRUE(StartGarImport(reader, packet, header, true));
            ImportRteGar(reader, packet, header, Rte(), highest, numbers);
        }
        for (int32_t route = 0; route <= kImportedRouteNumbers; ++route) RenumberRoute(route, 0);
    }

    static int32_t Symbol(const Carried& c, int32_t icon) {
        if (!c.symbol) return kDefaultSymbol;
        return c.displayByte ? icon : (icon & ~0xFF) | 4;
    }

    static UsrRecord Expected(const Carried& c, UsrRecord u) {
        Put(u.uident, Cut(Text(u.uident, sizeof u.uident), c.ident));
        if (!c.time) u.utime = c.format == kGpx ? static_cast<int32_t>(kGpxNow) : 0;
        u.uicon = Symbol(c, u.uicon);
        return u;
    }

    // `newNumber`: the number an import that numbers routes anew gives the record's route.
    static RteRecord Expected(const Carried& c, RteRecord r, int32_t newNumber) {
        if (!c.routeNumber) r.rtno = newNumber;
        if (r.rtorder == 0) {
            Put(r.rtname1, Cut(Text(r.rtname1, sizeof r.rtname1), c.title));
            return r;
        }
        Put(r.rtident, Cut(Text(r.rtident, sizeof r.rtident), c.ident));
        if (!c.time) r.rttime = 0;
        // An intersection's titles and a user waypoint's second title are not read back.
        const std::string first = r.rttype == 1 ? "" : Text(r.rtname1, sizeof r.rtname1);
        const std::string second = r.rttype == 1 || r.rttype == 4 ? "" : Text(r.rtname2, sizeof r.rtname2);
        if (!c.pointTexts) {
            // Format 1 keeps a user waypoint's comment; GPX nothing but ident and position.
            Put(r.rtname1, c.format == 1 && r.rttype == 4 ? first : "");
            Put(r.rtname2, "");
            std::memset(r.rtcnt, 0, sizeof r.rtcnt);
            r.rtht = 0;
        } else {
            Put(r.rtname1, r.rttype == 4 ? first : Cut(first, c.name));
            Put(r.rtname2, second);
        }
        if (!c.type) r.rttype = 4;
        r.rticon = c.format == kGpx ? 0 : Symbol(c, r.rticon);
        return r;
    }
};

TEST_F(ExchangeRoundTrip, UserWaypointsInEveryFormat) {
    const std::vector<UsrRecord> source = SourceWaypoints();
    for (const Carried& c : kFormats) {
        SCOPED_TRACE(c.format);
        Clear(Usr(), "usno");
        Store(source);
        RoundTripWaypoints(c);
        std::vector<std::string> expected;
        for (const UsrRecord& u : source) expected.push_back(UsrLine(Expected(c, u)));
        EXPECT_EQ(UsrLines(source, c.near), expected);
    }
}

TEST_F(ExchangeRoundTrip, RoutesInEveryFormat) {
    const std::vector<RteRecord> source = SourceRoutes();
    for (const Carried& c : kFormats) {
        SCOPED_TRACE(c.format);
        // What comes back, stored as the source is: its legs are those of its positions.
        std::vector<RteRecord> projected;
        int32_t newNumber = 0, lastRoute = -1;
        for (const RteRecord& r : source) {
            if (r.rtno != lastRoute) ++newNumber;
            lastRoute = r.rtno;
            projected.push_back(Expected(c, r, newNumber));
        }
        Clear(Rte(), "rtsno");
        Store(projected);
        const std::vector<std::string> expected = RteLines();
        Clear(Rte(), "rtsno");
        Store(source);
        RoundTripRoutes(c);
        EXPECT_EQ(RteLines(source, c.near), expected);
    }
}

}  // namespace
