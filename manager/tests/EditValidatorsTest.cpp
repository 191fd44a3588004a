// Runway designators and the frequency dialog's restriction string, checked against the bytes
// the batch update reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/LatLonText.h"

#include "manager/AirportChildren.h"
#include "manager/CKestraneAddFrqDlg.h"
#include "manager/CKestraneRwyDlg.h"
#include "manager/CKestraneUsrAddChgDialog.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "manager/tests/ManagerTestFolder.h"

namespace {

TEST(RunwayDesignator, Table) {
    struct {
        const char* text;
        int result;
        int32_t rw;
    } cases[] = {
        {"09", 0, 9},
        {"09L", 0, 9 + 64},
        {"18C", 0, 18 + 32},
        {"00", 0, 0},
        {"09-27", 0, 9},  // the runway's own reciprocal is not kept
        {"09-26", 0, 9 | 128 | 8 << 8},
        {"09L-27R", 0, 73 | 128 | 9 << 8},
        {"36", 1, 0},
        {"9", 1, 0},
        {"09X", 1, 0},
        {"14-40", 1, 0},  // would reach the 'T' bit
        {"14-12", 1, 0},
    };
    for (const auto& c : cases) {
        int32_t rw = -1;
        EXPECT_EQ(ParseRwWord(c.text, &rw), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(rw, c.rw) << c.text;
        }
    }
}

class Restriction : public ManagerTestFolder {};

TEST_F(Restriction, BuiltAsTheBatchFormReadsIt) {
    Manager().kindVote = -1;
    CKestraneAddFrqDlg d;
    d.type = 9;
    d.frequency = "119.20";
    d.bearings = "000-090";
    d.below = "1500";
    d.above = "300";
    d.remoteVor = "sea";
    d.text = "MON-FRI";
    ASSERT_TRUE(ValidateFrequency(d));
    ASSERT_GT(d.restriction.size(), 10u);
    EXPECT_EQ(d.restriction[0], d.restriction.size() - 1);
    EXPECT_EQ(d.restriction[1], 1 | 2 | 4 | 8 | 16 | 64) << "360 sets bit 6";
    EXPECT_EQ(FormatRestriction(d.restriction.data() + 1, d.restriction.size() - 1, RestrictionForm::Batch),
              "000-090 BELOW 1500 ABOVE 300 REMOTEVOR SEA MON-FRI");
    // No restriction texts: no string, so no chain.
    CKestraneAddFrqDlg plain;
    plain.type = 0;
    plain.frequency = "118.00";
    ASSERT_TRUE(ValidateFrequency(plain));
    EXPECT_TRUE(plain.restriction.empty());
    EXPECT_EQ(WriteRestrChain(plain.restriction), 0);
    // A chain of 8-byte records, read back whole and erased.
    const int32_t first = WriteRestrChain(d.restriction);
    EXPECT_EQ(first, 1);
    dfRESTR& restr = *KestraneDb().restr;
    ASSERT_EQ(restr.Open(), 0);
    std::vector<uint8_t> back;
    ReadRestrictionChain(first, back);
    EXPECT_EQ(back, d.restriction);
    EraseRestrChain(first);
    restr.SelectIndex("rcsno");
    restr.rcsno = first;
    EXPECT_NE(restr.Find(), 0) << "the chain is erased";
    restr.Close();
    Manager().kindVote = 0;
}

// A Change dialog left as it was shown keeps what the record holds, in the forms the dialog
// cannot show exactly (rounded positions, thresholds held as 16-bit offsets alone, a flags byte
// above the bearing range); a typed text is stored from the text.
class KeptFields : public ManagerTestFolder {};

TEST_F(KeptFields, RunwayPictureAsTheRecordHoldsIt) {
    const int32_t lat0 = 566087680, lon0 = -1459204096;
    struct {
        int32_t kindVote, rflags, rpicst, rpic, rpicfl, rnpic, rnpic2;
    } cases[] = {
        // A 696 runway with its thresholds in rnpic/rnpic2 alone (the pattern marks in rpicfl).
        {1, 1, 0, 0, 1, static_cast<int32_t>(0xFAA0FFA0u), 0x0660FFB0},
        // The same with the words derived from them, in the older form (rpicfl's kind bits).
        {-1, 1, 0x57FA, static_cast<int32_t>(0x8337FBFDu), static_cast<int32_t>(0xF0000001u),
         static_cast<int32_t>(0xFAA0FFA0u), 0x0660FFB0},
        // A flags byte of 255 that reads as no bearing within 0-185.
        {1, 255, 0, 0, 0, 0, 0},
    };
    dfRWY3& r = *KestraneDb().rwy3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rflags);
        Manager().kindVote = c.kindVote;
        RunwayEntry e;
        e.rsno = 0;
        e.rlen = 11901;
        e.rwidth = 150;
        e.rsl = 0x70;
        e.rw = 0x10D0;
        e.rflags = c.rflags;
        e.rpicst = c.rpicst;
        e.rpic = c.rpic;
        e.rpicfl = c.rpicfl;
        e.rnpic = c.rnpic;
        e.rnpic2 = c.rnpic2;
        CKestraneRwyDlg d;
        FillRunwayDialog(d, e, lat0, lon0);
        EXPECT_EQ(d.latitude.empty(), c.rnpic == 0) << "the thresholds the record holds are shown";
        EXPECT_EQ(d.recipLongitude.empty(), c.rnpic == 0);
        r.rlen = e.rlen, r.rwidth = e.rwidth, r.rsl = e.rsl, r.rw = e.rw, r.rflags = e.rflags;
        r.rpicst = e.rpicst, r.rpic = e.rpic, r.rpicfl = e.rpicfl, r.rnpic = e.rnpic, r.rnpic2 = e.rnpic2;
        ASSERT_TRUE(ValidateRunway(d, lat0, lon0, false));
        EXPECT_EQ(std::vector<int32_t>({r.rlen, r.rwidth, r.rsl, r.rw, r.rflags, r.rpicst, r.rpic, r.rpicfl, r.rnpic,
                                        r.rnpic2}),
                  std::vector<int32_t>({e.rlen, e.rwidth, e.rsl, e.rw, e.rflags, e.rpicst, e.rpic, e.rpicfl, e.rnpic,
                                        e.rnpic2}));
        // A length typed anew changes the length alone.
        d.length = "11900";
        ASSERT_TRUE(ValidateRunway(d, lat0, lon0, false));
        EXPECT_EQ(r.rlen, 11900);
        EXPECT_EQ(r.rnpic, e.rnpic);
        EXPECT_EQ(r.rpicfl, e.rpicfl);
    }
    // Thresholds typed anew on a 696 database: 16-bit offsets from the texts, the marks in
    // rpicfl's low bits, its other bits as the record has them.
    Manager().kindVote = 1;
    CKestraneRwyDlg d;
    RunwayEntry e;
    e.rsno = 0;
    e.rlen = 3000;
    e.rw = 13;
    e.rflags = -1;
    e.rpicfl = 0x10;
    FillRunwayDialog(d, e, lat0, lon0);
    d.bearing = "130";
    d.latitude = "N 47~27.000";
    d.longitude = "W122~18.500";
    d.recipLatitude = "N 47~26.500";
    d.recipLongitude = "W122~18.000";
    d.pattern = 0;
    r.rpicfl = e.rpicfl;
    ASSERT_TRUE(ValidateRunway(d, lat0, lon0, false));
    EXPECT_NE(r.rnpic, 0);
    EXPECT_EQ(r.rpicfl, 0x10 | 1);
    EXPECT_EQ(r.rflags, 130);
    Manager().kindVote = 0;
}

TEST_F(KeptFields, BearingOutsideItsRangeOrNotANumber) {
    Manager().kindVote = 1;
    const auto validate = [](const char* bearing) {
        CKestraneRwyDlg d;
        d.runway = "09";
        d.length = "3000";
        d.width = "75";
        d.surface = 0;
        d.lighting = 0;
        d.bearing = bearing;
        return ValidateRunway(d, 0, 0, false);
    };
    for (const char* bearing : {"186", "-5", "9x", "abc"}) EXPECT_FALSE(validate(bearing)) << bearing;
    EXPECT_TRUE(validate("185"));
    EXPECT_EQ(KestraneDb().rwy3->rflags, 185);
    Manager().kindVote = 0;
}

// A user waypoint that an import stored with lower case in its name is changed with its name
// left as it stands; a name typed anew keeps to the capitals, digits and marks a name holds.
TEST_F(KeptFields, UserWaypointNameAsTheRecordHoldsIt) {
    dfUSR& u = *KestraneDb().usr;
    std::memset(u.uident, 0, sizeof u.uident);
    std::memcpy(u.uident, "LAKE", 4);
    std::memset(u.uname, 0, sizeof u.uname);
    std::memcpy(u.uname, "Lake shore", 10);
    u.ulat = 566087680;
    u.ulong = -1459204096;
    CKestraneUsrAddChgDialog d;
    FillUsrDialog(d);
    d.latitude = "N 47~30.000";  // a change of another field
    ASSERT_TRUE(ValidateUsrWaypoint(d, true, "LAKE"));
    EXPECT_STREQ(u.uname, "Lake shore");
    const struct {
        const char* name;
        bool accepted;
    } typed[] = {{"Lake shore 2", false}, {"LAKE SHORE", true}, {"", false}, {"LAKE // SHORE", false}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.name);
        d.name = t.name;
        EXPECT_EQ(ValidateUsrWaypoint(d, true, "LAKE"), t.accepted);
    }
    EXPECT_STREQ(u.uname, "LAKE SHORE");
}

// The forms a coordinate's format error names are read as coordinates.
TEST(CoordinateFormatError, NamesFormsThatAreRead) {
    for (bool isLongitude : {false, true}) {
        const std::string text = CoordinateFormatError("Error in format of Latitude", isLongitude);
        const size_t open = text.find("(as ");
        ASSERT_NE(open, std::string::npos) << text;
        ASSERT_EQ(text.back(), ')');
        std::string forms = text.substr(open + 4, text.size() - open - 5);
        for (size_t at; (at = forms.find(" or ")) != std::string::npos;) forms.replace(at, 4, ", ");
        int count = 0;
        for (size_t start = 0; start <= forms.size(); ++count) {
            size_t end = forms.find(", ", start);
            if (end == std::string::npos) end = forms.size();
            char form[32];
            std::snprintf(form, sizeof form, "%s", forms.substr(start, end - start).c_str());
            int32_t value = 0;
            EXPECT_EQ(ParseLatLon(form, &value, isLongitude, true), 0) << form;
            EXPECT_NE(value, 0) << form;
            start = end + 2;
        }
        EXPECT_EQ(count, 3) << text;
    }
}

}  // namespace
