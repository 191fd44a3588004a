// ADD and DEL of every record type against a real database.
#include "gen/testsupport/BatchTestSupport.h"

#include <cstring>

#include "common/Angle.h"
#include "common/CLocale.h"
#include "gen/image/FieldCoding.h"

namespace batchtest {
namespace {

// After ADD|APT come the ident, country id and name, city, facility, latitude, longitude and
// height, then two marks that set afuel bits. Most airport tests below start from this line.
const char* const kOrly = "ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|291|JA|[MIL]";

// Each test runs against BatchDbTest's database through its Apply, All and Snapshot helpers; Apply
// gives the line's result code.
class BatchHandlers : public BatchDbTest {};

TEST_F(BatchHandlers, AirportAddedWithCountryAndNames) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    auto countries = All<CountryRecord>();
    ASSERT_EQ(countries.size(), 1u);
    // Serial numbers start at 0, and the airport refers to its country and names by them.
    EXPECT_EQ(countries[0].csno, 0);
    EXPECT_EQ(std::string(countries[0].cid, 2), "LF");
    EXPECT_STREQ(countries[0].cname, "FRANCE");
    auto apts = All<AptRecord>();
    ASSERT_EQ(apts.size(), 1u);
    const AptRecord& a = apts[0];
    EXPECT_EQ(a.asno, 0);
    EXPECT_EQ(Ident(a.aident), "LFPO");
    EXPECT_EQ(a.alat, DegreesToCircle(48 + 43.4 / 60, 21));
    EXPECT_EQ(a.along, DegreesToCircle(2 + 22.75 / 60, 21));
    EXPECT_EQ(NameOf(a.acity), "PARIS");
    EXPECT_EQ(NameOf(a.afacil), "ORLY");
    EXPECT_EQ(a.acountry, 0);
    EXPECT_EQ(a.aheight, 291);
    EXPECT_EQ(a.afuel, 1 | 16 | 4 | 64);
    // Fields the line does not give take fixed values.
    EXPECT_EQ(a.a212025, -1);
    EXPECT_EQ(a.a221507, 0);

    // The same line again updates the airport and adds nothing.
    ASSERT_EQ(Apply(kOrly), kBatchModified);
    EXPECT_EQ(All<AptRecord>().size(), 1u);
    EXPECT_EQ(All<NameRecord>().size(), 2u);
    EXPECT_EQ(All<CountryRecord>().size(), 1u);
}

TEST_F(BatchHandlers, AirportMarksAndIdentDigits) {
    // '@' in the city is removed and marks the record; digits are stored as p-y; [PRV] and M.
    ASSERT_EQ(Apply("ADD|APT|EG01|GB GREAT BRITAIN|LONG@TOWN|LONGTOWN|N513000|W0001000|20|M|[PRV]"), kBatchDone);
    auto apts = All<AptRecord>();
    ASSERT_EQ(apts.size(), 1u);
    // EG01 becomes EGpq: 0 is stored as p and 1 as q.
    EXPECT_EQ(Ident(apts[0].aident), "EGpq");
    EXPECT_EQ(apts[0].afuel, 1 | 256 | 8 | 128);
    // The facility equal to the city takes the city's number.
    EXPECT_EQ(apts[0].acity, apts[0].afacil);
    // The stored name has no '@'.
    EXPECT_EQ(NameOf(apts[0].acity), "LONGTOWN");
    // The country written "id name" is found again on a later line.
    EXPECT_EQ(Apply("ADD|NDB|LT|GB GREAT BRITAIN|LONGTOWN|LONGTOWN|N513000|W0001000|350"), kBatchDone);
    EXPECT_EQ(All<CountryRecord>().size(), 1u);
    // <UNSET> names no name.
    ASSERT_EQ(Apply("ADD|APT|EGXX|GB|<UNSET>|FIELD|N513000|W0001000|20"), kBatchDone);
    apts = All<AptRecord>();
    EXPECT_EQ(apts[1].acity, -1);
    EXPECT_EQ(NameOf(apts[1].afacil), "FIELD");
}

TEST_F(BatchHandlers, OneLetterCountryIdPaddedWithABlank) {
    ASSERT_EQ(Apply("ADD|APT|KSEA|K -USA|SEATTLE|SEATTLE-TACOMA|N 47~26.970|W122~18.710|433"), kBatchDone);
    auto countries = All<CountryRecord>();
    ASSERT_EQ(countries.size(), 1u);
    // The blank after a one-letter id is not stored: the four id bytes are K and three zeros.
    EXPECT_EQ(std::string(countries[0].cid, sizeof countries[0].cid), std::string("K\0\0\0", 4));
    EXPECT_STREQ(countries[0].cname, "USA");
    // Found again in every form: padded, bare, and by a line of another type.
    EXPECT_EQ(Apply("ADD|APT|KSEA|K -USA|SEATTLE|SEATTLE-TACOMA|N 47~26.970|W122~18.710|433"), kBatchModified);
    EXPECT_EQ(Apply("ADD|INT|ALKIA|K|N 47~34.000|W122~25.000"), kBatchDone);
    EXPECT_EQ(Apply("ADD|VOR|SEA|K -USA|SEATTLE|SEATTLE|N 47~26.100|W122~18.600|116.80"), kBatchDone);
    countries = All<CountryRecord>();
    ASSERT_EQ(countries.size(), 1u);
    // The INT line gave the bare K and still refers to the same country record.
    EXPECT_EQ(All<IntRecord>()[0].icountry, countries[0].csno);
    EXPECT_EQ(Apply("DEL|APT|KSEA|K -USA"), kBatchDone);
    EXPECT_TRUE(All<AptRecord>().empty());
}

TEST_F(BatchHandlers, LongNamesAreCutBeforeTheyAreLookedUp) {
    // The city is 40 K's and the facilities have 41 characters; all are cut to the same 31 K's
    // before lookup, so both airports share one NAME record.
    const std::string name(40, 'K');
    const std::string line = "ADD|APT|KAAA|US-UNITED STATES|" + name + "|" + name + "X|N 40~00.0|W 100~00.0|1";
    ASSERT_EQ(Apply(line), kBatchDone);
    ASSERT_EQ(Apply("ADD|APT|KAAB|US|" + name + "|" + name + "Y|N 40~00.0|W 100~00.0|1"), kBatchDone);
    auto names = All<NameRecord>();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].nname), std::string(31, 'K'));
}

TEST_F(BatchHandlers, IntersectionsAreFoundByIdentAndCountry) {
    ASSERT_EQ(Apply("ADD|INT|ABC12|LF-FRANCE|N 48~00.000|E 002~00.000"), kBatchDone);
    // The same ident in another country is a second record; the third line matches the first by
    // ident and country and moves it to 48.5 degrees.
    ASSERT_EQ(Apply("ADD|INT|ABC12|EB-BELGIUM|N 50~00.000|E 004~00.000"), kBatchDone);
    ASSERT_EQ(Apply("ADD|INT|ABC12|LF|N 48~30.000|E 002~00.000"), kBatchModified);
    auto ints = All<IntRecord>();
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(Ident(ints[0].iident), "ABCqr");
    EXPECT_EQ(ints[0].ilat, DegreesToCircle(48.5, 21));
    // An intersection line gives no flags, compat or name, so they are stored as -1, 0 and -1.
    EXPECT_EQ(ints[0].iflags, -1);
    EXPECT_EQ(ints[0].icompat, 0);
    EXPECT_EQ(ints[0].iname, -1);
    EXPECT_EQ(ints[1].icountry, 1);
    // Only in another country: absent.
    EXPECT_EQ(Apply("DEL|INT|ABC12|ED-GERMANY"), kBatchErrCid);
    // Once ED exists, the same delete is no longer a country error but kBatchAbs: the country is
    // known and has no ABC12.
    ASSERT_EQ(Apply("ADD|INT|OTHER|ED-GERMANY|N 50~00.000|E 009~00.000"), kBatchDone);
    EXPECT_EQ(Apply("DEL|INT|ABC12|ED"), kBatchAbs);
    // Only the Belgian record goes; OTHER and the French ABC12 stay.
    EXPECT_EQ(Apply("DEL|INT|ABC12|EB"), kBatchDone);
    EXPECT_EQ(All<IntRecord>().size(), 2u);
}

TEST_F(BatchHandlers, NdbAndVorValues) {
    // 342.5 is stored in tenths as 3425, and the city OR@LY as ORLY.
    ASSERT_EQ(Apply("ADD|NDB|OL|LF-FRANCE|OR@LY|ORLY NDB|N 48~40.000|E 002~20.000|342.5|L"), kBatchDone);
    auto ndbs = All<NdbRecord>();
    ASSERT_EQ(ndbs.size(), 1u);
    EXPECT_EQ(ndbs[0].bfreq, 3425);
    EXPECT_EQ(ndbs[0].bcompat, 1 | 4);
    EXPECT_EQ(ndbs[0].bflags, -1);
    EXPECT_EQ(NameOf(ndbs[0].bcity), "ORLY");

    struct Case {
        const char* classes;
        int32_t vdme;
    };
    // Each class word sets its own vdme bits. No word and VOR give the same value, and each record
    // checked below also carries 1.
    const Case cases[] = {
        {"", 0x300},
        {"|VOR", 0x300},
        {"|VORDME|HIGH", 0x4 | 0x100},
        {"|DME|LOW", 0x2004},
        {"|TACAN|TERM", 0xA000 | 0x200},
        {"|VORTAC|WX", 0x8000 | 0x4000 | 0x300},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classes);
        // The idents VA, VB and so on keep the lines apart, so each line adds one record.
        std::string ident = std::string("V") + static_cast<char>('A' + n++);
        ASSERT_EQ(Apply("ADD|VOR|" + ident + "|LF|PAR@IS|PARIS VOR|N 48~40.000|E 002~20.000|117.70" + c.classes),
                  kBatchDone);
        VorRecord v = All<VorRecord>().back();
        EXPECT_EQ(v.vfreq, 11770);
        EXPECT_EQ(v.vdme, c.vdme | 1);
        EXPECT_EQ(v.vtr, 0);
        EXPECT_EQ(v.v221817, -1);
    }
    EXPECT_EQ(Apply("ADD|VOR|VZ|LF|PARIS|PARIS|N 48~40.000|E 002~20.000|117.70|VOT"), kBatchErrDme);
}

TEST_F(BatchHandlers, Runways) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|11975X148|08-26|hard|ft lts|0"), kBatchDone);
    auto rwys = All<RwyRecord>();
    ASSERT_EQ(rwys.size(), 1u);
    EXPECT_EQ(rwys[0].raptno, 0);
    EXPECT_EQ(rwys[0].rlen, 11975);
    EXPECT_EQ(rwys[0].rwidth, 148);
    EXPECT_EQ(rwys[0].rw, 8);
    EXPECT_EQ(rwys[0].rsl, 0 + 6 * 8);
    EXPECT_EQ(rwys[0].rflags, -1);
    // rpicfl keeps the picture's marker in its low bits: 0 here, and 1 for the <L-R> line below.
    EXPECT_EQ(rwys[0].rpicfl, static_cast<int32_t>(0xF0000000));
    // The airport has a runway now: its "no runway yet" mark is cleared.
    EXPECT_EQ(All<AptRecord>()[0].afuel & 1, 0);

    // The 13-field form: flag word and the two ends; the picture values follow from them.
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|7875X148|02-20|hard|ft lts|<L-R> 1a|N 48~42.900|E 002~22.000|N 48~44.000|"
                    "E 002~23.000"),
              kBatchDone);
    RwyRecord r = All<RwyRecord>().back();
    EXPECT_EQ(r.rflags, 0x1a);
    EXPECT_EQ(r.rpicfl, static_cast<int32_t>(0xF0000001));
    EXPECT_NE(r.rnpic, 0);
    // The stored start and picture equal the stored ends packed with marker 1 as the kind.
    RunwayPicture p = PackRunwayPicture(1, r.rnpic, r.rnpic2);
    EXPECT_EQ(r.rpicst, p.start);
    EXPECT_EQ(r.rpic, static_cast<int32_t>(p.picture));
    EXPECT_EQ(r.rsl & 64, 64);

    // Same designator again: updated. An empty picture field keeps the picture.
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|8000X148|02-20|turf|no lts|"), kBatchErrFc);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|8000X148|02-20|turf|no lts|<L-R>"), kBatchModified);
    RwyRecord r2 = All<RwyRecord>().back();
    EXPECT_EQ(r2.rlen, 8000);
    // turf is 1 and no lts is 0; bit 64 stays because the picture was kept.
    EXPECT_EQ(r2.rsl, 1 | 64);
    EXPECT_EQ(r2.rpic, r.rpic);
    EXPECT_EQ(All<RwyRecord>().size(), 2u);

    // Other forms and failures.
    EXPECT_EQ(Apply("ADD|RWY|LFXX|LF|8000|02|hard|no lts|0"), kBatchAbs);
    EXPECT_EQ(Apply("ADD|RWY|LFPO|ED|8000|02|hard|no lts|0"), kBatchErrCid);
    EXPECT_EQ(Apply("ADD|RWY|LFPO|LF|8000|2|hard|no lts|0"), kBatchErrRwy);
    // A delete compares the designator, not the size: 06 names no runway, while 02-20 names the
    // second.
    EXPECT_EQ(Apply("DEL|RWY|LFPO|LF|8000|06"), kBatchAbs);
    EXPECT_EQ(Apply("DEL|RWY|LFPO|LF|8000|02-20"), kBatchDone);
    EXPECT_EQ(All<RwyRecord>().size(), 1u);
}

TEST_F(BatchHandlers, UnknownDesignatorsMatchOnlyEachOther) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|5000|08-26|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|3000|06|hard|ft lts|0"), kBatchDone);
    // ".." takes neither runway: it is a runway of its own.
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|2000|..|turf|no lts|0"), kBatchDone);
    // The second .. line finds the first .. runway and rewrites its length to 2100.
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|2100|..|turf|no lts|0"), kBatchModified);
    auto rwys = All<RwyRecord>();
    ASSERT_EQ(rwys.size(), 3u);
    EXPECT_EQ(rwys[0].rlen, 5000);
    EXPECT_EQ(rwys[1].rlen, 3000);
    EXPECT_EQ(rwys[2].rlen, 2100);
    // A runway with a designator the airport does not have yet fills the one without.
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|2200|02-20|turf|no lts|0"), kBatchModified);
    rwys = All<RwyRecord>();
    ASSERT_EQ(rwys.size(), 3u);
    // The .. runway now holds designator 2, since 20 in 02-20 is the implied reciprocal.
    EXPECT_EQ(rwys[2].rw, 2);
    // A delete names its runway exactly.
    EXPECT_EQ(Apply("DEL|RWY|LFPO|LF|2200|.."), kBatchAbs);
}

// A runway whose ends carry letters is stored with its other end ("16L-34R"); a dump writes its
// first end alone ("16L"). Either form names the same runway: the ADD updates it, the DEL finds it.
TEST_F(BatchHandlers, ARunwayIsFoundUnderEitherFormOfAReciprocalPair) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|11900X150|16L-34R|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|8500X150|16R-34L|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|5000X100|16|hard|ft lts|0"), kBatchDone);
    const auto before = All<RwyRecord>();
    ASSERT_EQ(before.size(), 3u);
    const struct {
        const char* line;
        size_t runway;  // the record the line updates
    } cases[] = {
        {"ADD|RWY|LFPO|LF|11950X150|16L|hard|ft lts|0", 0},
        {"ADD|RWY|LFPO|LF|8550X150|16R|hard|ft lts|0", 1},
        {"ADD|RWY|LFPO|LF|5050X100|16-34|hard|ft lts|0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // 16L finds 16L-34R, 16R finds 16R-34L, and 16-34 finds the bare 16.
        EXPECT_EQ(Apply(c.line), kBatchModified);
        const auto rwys = All<RwyRecord>();
        ASSERT_EQ(rwys.size(), 3u);
        // The runway keeps the designator word it had.
        EXPECT_EQ(rwys[c.runway].rw, before[c.runway].rw);
        // The line's length ends in 50, where the stored lengths ended in 00.
        EXPECT_EQ(rwys[c.runway].rlen % 100, 50);
    }
    // A different other end is another runway.
    EXPECT_EQ(Apply("ADD|RWY|LFPO|LF|4000|16L-33|hard|ft lts|0"), kBatchDone);
    // The size field (1 here) is not compared. 16L removes 16L-34R; 16L-33 stays and a bare 16L
    // does not reach it, so the second delete is absent.
    EXPECT_EQ(Apply("DEL|RWY|LFPO|LF|1|16L"), kBatchDone);
    EXPECT_EQ(Apply("DEL|RWY|LFPO|LF|1|16L"), kBatchAbs);
    EXPECT_EQ(All<RwyRecord>().size(), 3u);
}

TEST_F(BatchHandlers, FrequenciesWithRestrictionChains) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    const std::string tower = "ADD|FRQ|LFPO|LF|TOWER|118.70|R:090-270 BELOW 3000 ABOVE 1500 NORTH OF TOWN";
    ASSERT_EQ(Apply(tower), kBatchDone);
    auto freqs = All<FreqRecord>();
    ASSERT_EQ(freqs.size(), 1u);
    const FreqRecord& f = freqs[0];
    EXPECT_EQ(f.faptno, 0);
    EXPECT_EQ(f.ftype, 4);
    EXPECT_EQ(f.freq, 11870);
    EXPECT_EQ(f.flags, 0);
    EXPECT_EQ(f.f431, -1);
    // rcnxt 0 ends a chain in the walk below, and this chain starts at number 1.
    EXPECT_EQ(f.frsno, 1);
    // The chain holds the restriction bytes, 8 per record, linked by rcnxt.
    std::vector<uint8_t> expected;
    ASSERT_TRUE(EncodeRestrictionText("R:090-270 BELOW 3000 ABOVE 1500 NORTH OF TOWN", &expected).ok());
    std::vector<uint8_t> chain;
    auto restr = All<RestrRecord>();
    int32_t at = f.frsno;
    // The guard stops the walk after as many steps as there are records, so a looping chain fails
    // the test instead of hanging.
    for (size_t guard = 0; at != 0 && guard < restr.size(); ++guard) {
        for (const RestrRecord& r : restr) {
            if (r.rcsno != at) continue;
            chain.insert(chain.end(), r.rcres, r.rcres + 8);
            at = r.rcnxt;
            break;
        }
    }
    EXPECT_EQ(at, 0);
    ASSERT_GE(chain.size(), expected.size());
    // Each record holds 8 bytes, so the last one is padded. Only the coded length is compared, and
    // the records number (size + 7) / 8.
    chain.resize(expected.size());
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(restr.size(), (expected.size() + 7) / 8);

    // Again: an equal chain is kept under its numbers, nothing changes.
    const std::vector<RestrRecord> before = restr;
    // An unchanged line gives kBatchOk rather than kBatchModified.
    ASSERT_EQ(Apply(tower), kBatchOk);
    EXPECT_EQ(All<FreqRecord>()[0].frsno, 1);
    const std::vector<RestrRecord> after = All<RestrRecord>();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].rcsno, before[i].rcsno);
        EXPECT_EQ(after[i].rcnxt, before[i].rcnxt);
        EXPECT_EQ(0, std::memcmp(after[i].rcres, before[i].rcres, sizeof after[i].rcres));
    }
    // Another list: the chain is rebuilt, the old one deleted.
    ASSERT_EQ(Apply("ADD|FRQ|LFPO|LF|TOWER|118.70|R:090-270 BELOW 3000 ABOVE 1500 SOUTH OF TOWN"), kBatchDone);
    // The new chain has as many records as the old one, and none of the old chain is left.
    EXPECT_EQ(All<RestrRecord>().size(), (expected.size() + 7) / 8);
    EXPECT_EQ(All<FreqRecord>().size(), 1u);
    EXPECT_NE(All<FreqRecord>()[0].frsno, 1);

    // Without a chain and without a list: nothing to change.
    ASSERT_EQ(Apply("ADD|FRQ|LFPO|LF|ATIS|126.50"), kBatchDone);
    EXPECT_EQ(Apply("ADD|FRQ|LFPO|LF|ATIS|126.50"), kBatchOk);
    // M and the '*' decimal mark the frequency: another record.
    ASSERT_EQ(Apply("ADD|FRQ|LFPO|LF|GROUND|121.70|M"), kBatchDone);
    ASSERT_EQ(Apply("ADD|FRQ|LFPO|LF|GROUND|121.75*"), kBatchDone);
    freqs = All<FreqRecord>();
    ASSERT_EQ(freqs.size(), 4u);
    EXPECT_EQ(freqs[2].ftype, 3 | 128);
    EXPECT_EQ(freqs[3].ftype, 3 | 128);
    EXPECT_EQ(freqs[3].freq, 12175);

    // A delete written without M still finds the marked frequency; its chain goes with it.
    EXPECT_EQ(Apply("DEL|FRQ|LFPO|LF|GROUND|121.70"), kBatchDone);
    EXPECT_EQ(Apply("DEL|FRQ|LFPO|LF|TOWER|118.70"), kBatchDone);
    EXPECT_EQ(All<RestrRecord>().size(), 0u);
    EXPECT_EQ(Apply("DEL|FRQ|LFPO|LF|TOWER|118.70"), kBatchAbs);
}

TEST_F(BatchHandlers, UserWaypoints) {
    // The second argument becomes the waypoint's utime.
    ASSERT_EQ(Apply("ADD|USR|WP-01|N 51~30.123|W 000~10.456|a long comment that goes on beyond 31 characters",
                    5555),
              kBatchDone);
    auto usrs = All<UsrRecord>();
    ASSERT_EQ(usrs.size(), 1u);
    EXPECT_EQ(Ident(usrs[0].uident), "WP-01");
    EXPECT_EQ(usrs[0].ulat, DegreesToCircle(51 + 30.123 / 60, 26));
    // The comment is upper-cased and cut to 31 characters.
    EXPECT_STREQ(usrs[0].uname, "A LONG COMMENT THAT GOES ON BEY");
    EXPECT_EQ(usrs[0].utime, 5555);
    EXPECT_EQ(usrs[0].uicon, 0x120003);
    EXPECT_EQ(Apply("ADD|USR|WP-01|N 51~30.123|W 000~10.456|SHORT", 6666), kBatchModified);
    usrs = All<UsrRecord>();
    ASSERT_EQ(usrs.size(), 1u);
    EXPECT_STREQ(usrs[0].uname, "SHORT");
    EXPECT_EQ(usrs[0].utime, 6666);
    EXPECT_EQ(Apply("ADD|USR|TOOLONG8|N 51~30.123|W 000~10.456|X"), kBatchErrF3);
    EXPECT_EQ(Apply("DEL|USR|WP-01"), kBatchDone);
    EXPECT_EQ(Apply("DEL|USR|WP-01"), kBatchAbs);
}

TEST_F(BatchHandlers, DeletingAnAirportTakesEveryRecordOfIt) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    ASSERT_EQ(Apply("ADD|APT|LFPG|LF|PARIS|CHARLES DE GAULLE|N 49~00.600|E 002~32.900|392"), kBatchDone);
    // Two approaches and a local waypoint of each airport (LFPO 0, LFPG 1).
    for (int32_t n = 0; n < 4; ++n) {
        ApprRecord p{};
        p.psno = n;
        p.paptno = n % 2;
        p.pseq = n / 2;
        // The test writes approaches and local waypoints itself with dbif_add; paptno and laptno
        // give the airport as 0 for LFPO and 1 for LFPG.
        BatchUseFile<ApprRecord>();
        ASSERT_TRUE(dbif_add(p));
    }
    for (int32_t n = 0; n < 2; ++n) {
        LwptRecord l{};
        l.lsno = n;
        l.laptno = n;
        BatchUseFile<LwptRecord>();
        ASSERT_TRUE(dbif_add(l));
    }
    // The record files opened for these writes are closed before Apply.
    BatchCloseFiles();
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|11975|08-26|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|7875|02-20|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|RWY|LFPG|LF|13829|09L-27R|hard|ft lts|0"), kBatchDone);
    ASSERT_EQ(Apply("ADD|FRQ|LFPO|LF|TOWER|118.70|R:BELOW 3000"), kBatchDone);
    ASSERT_EQ(Apply("ADD|FRQ|LFPG|LF|TOWER|119.25|R:ABOVE 3000"), kBatchDone);

    // A DEL's city and facility must name this airport's own. LYON is an unknown name
    // (kBatchErrCty, kBatchErrFac), and CHARLES DE GAULLE is a known name of another airport
    // (kBatchErrNu).
    EXPECT_EQ(Apply("DEL|APT|LFPO|LF|LYON"), kBatchErrCty);
    EXPECT_EQ(Apply("DEL|APT|LFPO|LF|PARIS|LYON"), kBatchErrFac);
    EXPECT_EQ(Apply("DEL|APT|LFPO|LF|PARIS|CHARLES DE GAULLE"), kBatchErrNu);
    // PAR@IS matches once its '@' is dropped. The delete also takes LFPO's runways, its frequency
    // and restriction chain, its approaches and its local waypoint, and leaves LFPG's.
    EXPECT_EQ(Apply("DEL|APT|LFPO|LF|PAR@IS|ORLY"), kBatchDone);
    EXPECT_EQ(All<AptRecord>().size(), 1u);
    auto rwys = All<RwyRecord>();
    ASSERT_EQ(rwys.size(), 1u);
    EXPECT_EQ(rwys[0].raptno, 1);
    auto freqs = All<FreqRecord>();
    ASSERT_EQ(freqs.size(), 1u);
    EXPECT_EQ(freqs[0].faptno, 1);
    EXPECT_EQ(All<RestrRecord>().size(), 1u);
    const auto approaches = All<ApprRecord>();
    ASSERT_EQ(approaches.size(), 2u);
    EXPECT_EQ(approaches[0].paptno, 1);
    EXPECT_EQ(approaches[1].paptno, 1);
    const auto locals = All<LwptRecord>();
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_EQ(locals[0].laptno, 1);
    EXPECT_EQ(Apply("DEL|APT|LFPO|LF"), kBatchAbs);
}

TEST_F(BatchHandlers, DeletingNavaids) {
    ASSERT_EQ(Apply("ADD|NDB|OL|LF-FRANCE|ORLY|ORLY NDB|N 48~40.000|E 002~20.000|342.5"), kBatchDone);
    ASSERT_EQ(Apply("ADD|VOR|PGS|LF|PONTOISE|PONTOISE|N 49~05.000|E 002~02.000|117.70|VORDME"), kBatchDone);
    // PONTOISE is a known name, but not this NDB's facility.
    EXPECT_EQ(Apply("DEL|NDB|OL|LF|ORLY|PONTOISE"), kBatchErrNu);
    EXPECT_EQ(Apply("DEL|NDB|OL|LF|ORLY|ORLY NDB"), kBatchDone);
    // A VOR delete that gives only the city succeeds.
    EXPECT_EQ(Apply("DEL|VOR|PGS|LF|PONTOISE"), kBatchDone);
    EXPECT_EQ(All<NdbRecord>().size(), 0u);
    EXPECT_EQ(All<VorRecord>().size(), 0u);
}

// One line per result code that a line can fail with: each gives its code and changes nothing.
TEST_F(BatchHandlers, FailingLinesChangeNothing) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);  // LFPO keeps its "no runway yet" mark
    ASSERT_EQ(Apply("ADD|NDB|OL|LF|ORLY|ORLY NDB|N 48~40.000|E 002~20.000|342.5"), kBatchDone);
    struct Case {
        const char* line;
        int code;
    };
    // Each case fails at a different check: too few fields, an unknown command or record type, a
    // bad ident, an absent airport, an unknown country, city or facility, a position out of range,
    // a country text that names no country to add, a bad class, designator, lighting or surface, a
    // bad frequency type, height or frequency, and a bad picture.
    const Case cases[] = {
        {"DEL|NDB|OL|LF|ORLY|PARIS", kBatchErrNu},
        {"ADD|APT|LFPB|LF|PARIS|LE BOURGET|N 48~58.000|E 002~26.500", kBatchErrFc},
        {"ADD|INT|NEWNT|ED-GERMANY|N 50~00.000", kBatchErrFc},
        {"ADD|USR|NEW|N 50~00.000|E 002~00.000", kBatchErrFc},
        {"AD", kBatchErrFc},
        {"MOD|APT|LFPB|LF|PARIS|LE BOURGET|N 48~58.000|E 002~26.500|218", kBatchErrF1},
        {"ADD|RTE|R1|N 50~00.000|E 002~00.000|X", kBatchErrF2},
        {"ADD|HLP|LFPB|LF|PARIS|LE BOURGET|N 48~58.000|E 002~26.500|218", kBatchErrF2},
        {"ADD|APT|LFPBX|ED-GERMANY|NEWCITY|LE BOURGET|N 48~58.000|E 002~26.500|218", kBatchErrF3},
        {"ADD|INT|NEW-1|ED-GERMANY|N 50~00.000|E 002~00.000", kBatchErrF3},
        {"ADD|RWY|LFXX|LF|8000|02|hard|no lts|0", kBatchAbs},
        {"ADD|FRQ|LFXX|LF|TOWER|118.70|R:BELOW 3000", kBatchAbs},
        {"ADD|RWY|LFPO|ED|8000|02|hard|no lts|0", kBatchErrCid},
        {"DEL|APT|LFPO|ED", kBatchErrCid},
        {"DEL|APT|LFPO|LF|NEWCITY", kBatchErrCty},
        {"DEL|APT|LFPO|LF|PARIS|NEWCITY", kBatchErrFac},
        {"ADD|APT|LFPB|ED-GERMANY|NEWCITY|LE BOURGET|N 98~58.000|E 002~26.500|218", kBatchErrLat},
        {"ADD|VOR|NEW|ED-GERMANY|NEWCITY|NEWVOR|N 48~58.000|E 202~26.500|113.50", kBatchErrLng},
        {"ADD|USR|NEW|N 48~58.000|X|NEWCITY", kBatchErrLng},
        {"ADD|APT|LFPB|GERMANY|NEWCITY|LE BOURGET|N 48~58.000|E 002~26.500|218", kBatchErrCsp},
        {"ADD|INT|NEWNT|US-WASHINGTON-DC|N 38~00.000|W 077~00.000", kBatchErrCsp},
        {"ADD|VOR|NEW|ED-GERMANY|NEWCITY|NEWVOR|N 48~58.000|E 002~26.500|113.50|VOT", kBatchErrDme},
        {"ADD|RWY|LFPO|LF|8000|2|hard|no lts|0", kBatchErrRwy},
        {"ADD|RWY|LFPO|LF|8000|02|hard|unkn1|0", kBatchErrLit},
        {"ADD|RWY|LFPO|LF|8000|02|grass|no lts|0", kBatchErrSfc},
        {"ADD|FRQ|LFPO|LF|TWR|118.70", kBatchErrFrq},
        {"ADD|FRQ|LFPO|LF|TOWER|118.70|X", kBatchErrFrq},
        {"ADD|FRQ|LFPO|LF|TOWER|118.70|R:BELOW 99999", kBatchErrFrq},
        // Heights of more digits than any integer holds.
        {"ADD|FRQ|LFPO|LF|TOWER|118.70|R:BELOW 123456789012345678901", kBatchErrFrq},
        {"ADD|FRQ|LFPO|LF|TOWER|118.70|R:090-270 ABOVE 000000000000000000000000000000001000000 BELOW 1", kBatchErrFrq},
        {"ADD|NDB|NEW|ED-GERMANY|NEWCITY|NEWNDB|N 48~58.000|E 002~26.500|LOUD", kBatchErrFrq},
        // Frequencies an image cannot code.
        {"ADD|FRQ|LFPO|LF|TOWER|149.00", kBatchErrFrq},
        {"ADD|FRQ|LFPO|LF|TOWER|107.95|R:BELOW 3000", kBatchErrFrq},
        {"ADD|VOR|NEW|ED-GERMANY|NEWCITY|NEWVOR|N 48~58.000|E 002~26.500|120.80", kBatchErrFrq},
        {"ADD|VOR|NEW|ED-GERMANY|NEWCITY|NEWVOR|N 48~58.000|E 002~26.500|107.95|VORDME", kBatchErrFrq},
        {"ADD|NDB|NEW|ED-GERMANY|NEWCITY|NEWNDB|N 48~58.000|E 002~26.500|3276.8", kBatchErrFrq},
        {"ADD|NDB|OL|LF|ORLY|ORLY NDB|N 48~40.000|E 002~20.000|-1", kBatchErrFrq},
        {"ADD|RWY|LFPO|LF|8000|02|hard|no lts|<L+R> 0", kBatchBadPicture},
        {"ADD|RWY|LFPO|LF|8000|02|hard|no lts|1|N 48~42.900|E 002~22.000|N 98~44.000|E 002~23.000", kBatchErrLat},
    };
    const auto before = Snapshot();
    // Lines with new names such as NEWCITY must not take a name number before they fail.
    const int32_t nextBefore = next_[kFileNames];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Apply(c.line), c.code);
        // The whole database must equal the snapshot after each failure, not only the records of
        // the line's type.
        EXPECT_TRUE(Snapshot() == before);
    }
    EXPECT_EQ(next_[kFileNames], nextBefore);
}

// An airport holds as many runways and frequencies as an image can: the line that would add one
// more is refused, with its reason, while the airport's own can still be amended; the frequencies
// at the ends of what an image codes are taken.
TEST_F(BatchHandlers, WhatAnImageCannotHoldIsRefused) {
    ASSERT_EQ(Apply(kOrly), kBatchDone);
    // Designators are n-(18+other) for n from 1 to 18 and other from 0 to 5, skipping the
    // reciprocal n-(n+18): 01-18, 01-20 and so on up to 18-23, 103 in all, of which the first 80
    // are added.
    std::vector<std::string> designators;
    for (int n = 1; n <= 18; ++n) {
        for (int other = 0; other <= 5; ++other) {
            if (other != n) designators.push_back(StringFormatC("%02d-%02d", n, other + 18));
        }
    }
    for (size_t i = 0; i < 80; ++i) {
        ASSERT_EQ(Apply("ADD|RWY|LFPO|LF|5000X100|" + designators[i] + "|hard|no lts|0"), kBatchDone) << i;
        // Frequency i is 108 + i / 20 MHz plus (i % 20) * 5 hundredths: 108.00 for i 0, 108.95 for
        // 19 and 111.95 for 79, so all 80 differ.
        ASSERT_EQ(Apply(StringFormatC("ADD|FRQ|LFPO|LF|TOWER|%d.%02d", 108 + static_cast<int>(i) / 20,
                                      static_cast<int>(i) % 20 * 5)),
                  kBatchDone)
            << i;
    }
    const auto full = Snapshot();
    struct Case {
        const char* line;
        int code;
        const char* reason;
    };
    const Case refused[] = {
        {"ADD|RWY|LFPO|LF|5000X100|18-23|hard|no lts|0", kBatchErrRwy, "an image holds at most 80 runways of an airport"},
        {"ADD|FRQ|LFPO|LF|GROUND|121.90", kBatchErrFrq, "an image holds at most 80 frequencies of an airport"},
        {"ADD|FRQ|LFPO|LF|TOWER|148.96", kBatchErrFrq, "an image holds airport frequencies of 108.00 to 148.95 MHz"},
        {"ADD|VOR|NEW|LF|PARIS|NEW VOR|N 48~58.000|E 002~26.500|120.80", kBatchErrFrq,
         "an image holds VOR frequencies of 108.00 to 120.75 MHz"},
        {"ADD|NDB|NEW|LF|PARIS|NEW NDB|N 48~58.000|E 002~26.500|3276.8", kBatchErrFrq,
         "an image holds NDB frequencies of 0.0 to 3276.7 kHz"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.line);
        BatchLine line;
        ASSERT_TRUE(PrepareBatchLine(c.line, line));
        BatchSession session;
        std::string reason;
        // DispatchBatchLine is called directly to get the reason for the refusal; a fresh session
        // and the time 1000 are enough for these lines.
        EXPECT_EQ(DispatchBatchLine(line, next_, session, 1000, DefaultBatchHandlers(), &reason), c.code);
        // The dispatch leaves the record files open, and they are closed before the database is
        // compared.
        BatchCloseFiles();
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(Snapshot() == full);
    }
    // The airport's own runway and frequency are amended as before.
    EXPECT_EQ(Apply("ADD|RWY|LFPO|LF|6000X100|01-18|turf|no lts|0"), kBatchModified);
    // 108.00 is the first tower frequency. Adding a restriction to it gives kBatchDone, and both
    // counts stay at 80.
    EXPECT_EQ(Apply("ADD|FRQ|LFPO|LF|TOWER|108.00|R:BELOW 3000"), kBatchDone);
    EXPECT_EQ(All<RwyRecord>().size(), 80u);
    EXPECT_EQ(All<FreqRecord>().size(), 80u);
    // The ends of the codes.
    EXPECT_EQ(Apply("DEL|FRQ|LFPO|LF|TOWER|108.00"), kBatchDone);
    EXPECT_EQ(Apply("ADD|FRQ|LFPO|LF|TOWER|148.95"), kBatchDone);
    // 120.75 and 108.00 are the two ends of the VOR range, and 3276.7 is the top of the NDB range.
    EXPECT_EQ(Apply("ADD|VOR|NEW|LF|PARIS|NEW VOR|N 48~58.000|E 002~26.500|120.75"), kBatchDone);
    EXPECT_EQ(Apply("ADD|VOR|NEX|LF|PARIS|NEX VOR|N 48~58.000|E 002~26.500|108.00"), kBatchDone);
    EXPECT_EQ(Apply("ADD|NDB|NEW|LF|PARIS|NEW NDB|N 48~58.000|E 002~26.500|3276.7"), kBatchDone);
}

// A write that the database refuses ends the program (here: a serial number already in use).
TEST_F(BatchHandlers, ARefusedWriteEndsTheProgram) {
    ASSERT_EQ(Apply("ADD|USR|ONE|N 1~0.0|E 1~0.0|A"), kBatchDone);
    // Setting the next USR serial back to 0 makes the next add reuse ONE's number.
    next_[kFileUsr] = 0;
    try {
        Apply("ADD|USR|TWO|N 1~0.0|E 1~0.0|B");
        ADD_FAILURE() << "the program goes on";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, kExitFatal);
    }
    // The failed line left its record files open; only ONE is stored.
    BatchCloseFiles();
    EXPECT_EQ(All<UsrRecord>().size(), 1u);
}

}  // namespace
}  // namespace batchtest
