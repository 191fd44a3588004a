/*
 * Turns the records the manager's list windows show into text lines. Each Format*Line function
 * clears the one shared listing line, Manager().line, and writes the current record of a
 * KestraneDb() file into it at fixed columns. The Put helpers return a column that callers use as
 * the start of the next field, so variable-width fields can follow one another. Name and country
 * lookups search the names and country files by number, which moves those objects' current
 * records; GetCountryText keeps its last hit and miss across calls. FormatAirportRow writes one
 * frequency and one runway of AirportRows() on the same line. The word and code helpers are shared
 * with other text forms.
 */
#include "manager/LineFormats.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/DateText.h"
#include "common/Frequency.h"
#include "common/IdentDigits.h"
#include "common/LatLonText.h"
#include "common/LetterText.h"
#include "common/SixBitCode.h"
#include "common/TextHelpers.h"
#include "manager/AirportChildren.h"
#include "manager/IndexByName.h"
#include "manager/KestraneDatabase.h"
#include "manager/ManagerSettings.h"
#include "manager/SymbolTable.h"

namespace {

// Indexed by the low four bits of ftype for records in the older form; kFreqTypes is indexed by
// bits 8 to 13 and covers only indexes 0 to 39 (see FreqTypeWord).
const char* const kLegacyFreqTypes[16] = {"ATIS", "TAXI", "Clrnce", "Ground", "Tower", "Unicom", "Multi", "Other",
                                          "Dep",  "App",  "Arr",    "ClassB", "TMA",   "CTA",    "ClassC", "TRSA"};
const char* const kFreqTypes[40] = {"ATIS",   "ASOS",   "AWOS",   "AWIS",   "AWIB",   "PreTax", "Clrnce", "Gate",
                                    "Ramp",   "Ground", "Tower",  "Unicom", "Multi",  "GndCom", "Info",   "Radio",
                                    "FSS",    "Dep",    "App",    "Arrivl", "Cls B",  "Trminl", "TMA",    "CTA",
                                    "Cls C",  "TRSA",   "Centre", "Contrl", "Heli",   "Radar",  "Airlft", "Direct",
                                    "Emergy", "Ops",    "PCL",    "R/CTAF", "M/CTAF", "U/CTAF", "F/CTAF", "T/CTAF"};
// Surfaces take rsl & 7 and lights take (rsl >> 3) & 7, so both eight-entry tables are always
// indexed within range.
const char* const kSurfaces[8] = {"hard", "turf", "sealed", "gravel", "dirt", "soft", "unkwn", "water"};
const char* const kLights[8] = {"no lts", "unkn1", "pc lts", "unkn3", "pt lts", "unkn5", "ft lts", "unkn7"};
// Indexed by (rw >> 5) & 3; entry 0 adds no letter to the runway number.
const char kRunwayLetters[4] = {0, 'C', 'L', 'R'};
// Class 0 is an empty word; VorClassCode and the 696 form's vtr both keep the class in bits 5 to
// 7.
const char* const kVorClasses[8] = {"", "VOR", "DME", "TACAN", "VORDME", "VORTAC", "ILSDME", "unknown"};
const char* const kVorLevels[3] = {"Low", "High", "Term"};
// Indexed by rttype; FormatRteLine checks that rttype is in the range 0 to 4 first.
const char* const kRoutePointTypes[5] = {"APT", "INT", "NDB", "VOR", "USR"};

// Every Put helper writes into this one line, so a format function's output stays there until the
// next Clear.
ListingLine& Line() { return Manager().line; }

// A fixed-width field up to its first NUL.
std::string Field(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// The attribute lets the compiler check the arguments against the format; vsnprintf cuts the text
// at 255 characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Returns whatever Append returns, which callers then pass on as the column of the next field.
int Put(int column, const std::string& text) { return Line().Append(column, text.c_str(), text.size()); }
int Put(int column, const char* text) { return Line().Append(column, text); }

int PutPiece(int column, const char* text, const char* end) {
    return Line().Append(column, text, static_cast<size_t>(end - text));
}

// "%3d.%02d" of a frequency in hundredths.
int PutHundredths(int column, int32_t value) {
    char text[32];
    char* end = numtext::PutSigned(text, value / 100, 3);
    *end++ = '.';
    return PutPiece(column, text, numtext::PutSigned(end, value % 100, 2, '0'));
}

int PutLatLon(int column, int32_t value, bool isLongitude) {
    char text[kLatLonTextSize];
    FormatLatLon(text, value, isLongitude, 1);
    return Put(column, text);
}

int PutCountryAfter(int column, int32_t country) { return Put(column + 1, GetCountryText(country)); }

// The record number from column 0 as "%4x" writes it.
void PutRecordNumber(int32_t number) {
    char text[8];
    Line().Append(0, text, static_cast<size_t>(numtext::PutHex(text, static_cast<uint32_t>(number), 4) - text));
}

}  // namespace

// Selects the nsno index, sets the key and searches; any nonzero Find result shows UNKNOWN. The
// IndexByName object is built once and selected again on every call.
std::string GetNameText(int32_t n) {
    // Names are numbered from 0 in both forms (the batch updates number them so): only a
    // negative number is no name.
    if (n < 0) return "UNSET";
    dfNAMES& names = *KestraneDb().names;
    static IndexByName byNumber("nsno");
    byNumber.Select(names);
    names.nsno = n;
    if (names.Find() != 0) return "UNKNOWN";
    return Field(names.nname, sizeof names.nname);
}

// Answers repeated lookups of the same country without searching again: held is the last csno
// found, and missed, missedIn and missedPath remember the last failed search.
std::string GetCountryText(int32_t n) {
    static int32_t held = INT32_MIN;    // the csno the object holds from the last lookup
    static int32_t missed = INT32_MIN;  // the csno the last lookup found no record for
    static const dfCOUNTRY* missedIn = nullptr;
    static std::string missedPath;
    dfCOUNTRY& country = *KestraneDb().country;
    // A miss stands while the open file's object still holds that failed search: a search for
    // another key moves csno, and an insert gives the object a current record.
    if (missed == n && missedIn == &country && country.csno == n && !country.HasCurrent() && country.IsOpen() &&
        country.Path() == missedPath)
        return "UNKNOWN-??";
    // Searches only when another number is asked for or the object's csno has moved since the last
    // hit.
    if (held != n || country.csno != n) {
        static IndexByName byNumber("csno");
        byNumber.Select(country);
        country.csno = n;
        // A failed search clears held so that the next call searches again; it records the miss
        // only while the file is open, so a failure on a closed file is not remembered.
        if (country.Find() != 0) {
            held = INT32_MIN;
            if (country.IsOpen()) {
                missed = n;
                missedIn = &country;
                missedPath = country.Path();
            }
            return "UNKNOWN-??";
        }
        held = n;
    }
    // A hit ends any remembered miss.
    missed = INT32_MIN;
    std::string name = Field(country.cname, sizeof country.cname);
    std::string id = Field(country.cid, sizeof country.cid);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!id.empty() && id.back() == ' ') id.pop_back();
    return name + "-" + id;
}

// Inserts c before the last two characters, or at the front when the text is shorter: "ABCDE" with
// a blank becomes "ABC DE".
void InsertBeforeLastTwo(std::string& text, char c) {
    text.insert(text.size() >= 2 ? text.size() - 2 : 0, 1, c);
}

// Shows first, or second when first is negative. Second follows in parentheses only when it is a
// name that differs from the one shown: first 3 with second 5 writes name 3 and then "(name 5)",
// or "(VRP name 5)" when vrp is set. First -1 with second 5 writes name 5 alone.
int FormatNameColumn(int column, int32_t first, int32_t second, bool blank, bool vrp) {
    const int32_t shown = first < 0 ? second : first;
    // No name (a negative number) shows nothing; name 0 is a name.
    std::string text = shown < 0 ? std::string() : GetNameText(shown);
    if (blank) InsertBeforeLastTwo(text, ' ');
    column = Put(column, text);
    if (second == shown || second < 0) return column;
    // The blank before "(" is left out when the first name is empty.
    if (!text.empty()) ++column;
    column = Put(column, "(");
    if (vrp) column = Put(column, "VRP ");
    column = Put(column, GetNameText(second));
    return Put(column, ")");
}

// The eight ident bytes are copied into a zeroed nine-byte buffer, so an ident that fills all
// eight bytes still ends in a NUL. The columns are: number at 0, ident at 5, latitude at 13 and
// longitude at 25.
void FormatRecordStart(int32_t number, const char* ident, int32_t latitude, int32_t longitude) {
    PutRecordNumber(number);
    char text[9] = {};
    std::memcpy(text, ident, 8);
    DecodeIdentDigits(text);
    Put(5, text);
    PutLatLon(13, latitude, false);
    PutLatLon(25, longitude, true);
}

// Fuel bits 16, 4 and 8 give J, A and M, always in that order.
std::string FormatFuelLetters(int32_t afuel) {
    std::string letters;
    if (afuel & 16) letters += 'J';
    if (afuel & 4) letters += 'A';
    if (afuel & 8) letters += 'M';
    return letters;
}

// The low end is rw & 31. The reciprocal is bits 8 to 12 when bit 7 is set, or else the same
// number, plus 18 in either case. For example, rw 9 with letter bits 2 (L) gives a reciprocal of
// 27, with the letter exchanged to R. A number of 0 shows "..", and bit 16 adds a T.
std::string FormatRunwayNumber(const RunwayEntry& e, bool reciprocal) {
    int n = e.rw & 31;
    if (reciprocal) {
        n = (e.rw & 0x80) ? (e.rw >> 8) & 31 : e.rw & 31;
        if (n != 0) n += 18;
    }
    if (n == 0) return "..";
    char digits[4];
    std::string text(digits, numtext::PutDigits(digits, static_cast<uint32_t>(n), 2));
    if (e.rw & 0x10000) text += 'T';
    int letter = (e.rw >> 5) & 3;
    if (reciprocal && letter >= 2) letter ^= 1;  // L and R exchanged
    if (kRunwayLetters[letter]) text += kRunwayLetters[letter];
    return text;
}

// The first byte holds the flags. Pieces follow it in this order: bearings (1), below (4), above
// (2), remote VOR (8), UNK20 (32) and text (16). A piece is read only when enough bytes remain for
// it. For example, flags 5 with bytes 10, 20 and a word of 5300 give "010-020 below 300 " in the
// list form and "010-020 BELOW 300" in the batch form.
std::string FormatRestriction(const uint8_t* s, size_t length, RestrictionForm form) {
    const bool batchForm = form != RestrictionForm::List;
    std::string text;
    if (length == 0) return text;
    // The list runs its pieces together with their own blanks; the batch form puts one blank
    // between items.
    auto add = [&](const std::string& listPiece, const std::string& batchPiece) {
        if (!batchForm) {
            text += listPiece;
            return;
        }
        if (!text.empty()) text += ' ';
        text += batchPiece;
    };
    const unsigned f = s[0];
    size_t p = 1;
    auto has = [&](size_t n) { return p + n <= length; };
    auto word = [&]() {
        const unsigned v = s[p] | (unsigned{s[p + 1]} << 8);
        p += 2;
        return v;
    };
    if ((f & 1) && has(2)) {
        // Flag bits 64 and 128 add 256 to the first and second bearing bytes before the mod 360,
        // so byte 44 with bit 64 set gives 300.
        const int b1 = (s[p] + ((f & 64) ? 256 : 0)) % 360;
        const int b2 = (s[p + 1] + ((f & 128) ? 256 : 0)) % 360;
        p += 2;
        add(Format("%03d-%03d ", b1, b2), Format("%03d-%03d", b1, b2));
    }
    if ((f & 4) && has(2)) {
        // Heights are stored plus 5000, so a stored 8500 shows as 3500.
        const unsigned v = word() - 5000u;
        add(Format("below %u ", v), Format("BELOW %u", v));
    }
    if ((f & 2) && has(2)) {
        const unsigned v = word() - 5000u;
        add(Format("above %u ", v), Format("ABOVE %u", v));
    }
    if ((f & 8) && has(3)) {
        char ident[5];
        // The restriction coder stores the packed ident with its first and third bytes exchanged.
        const uint8_t stored[3] = {s[p + 2], s[p + 1], s[p]};
        UnpackSixBitIdent(ident, batchForm ? stored : s + p);
        p += 3;
        // Three places, so that the reader's fourth character is a blank.
        add(Format(" remoteVOR %s ", ident), Format("REMOTEVOR %-3s", ident));
    }
    if (f & 32) add("UNK20 ", "UNK20");
    if ((f & 16) && has(1)) {
        // The text length is the byte's upper seven bits, capped at the bytes that remain.
        const size_t bytes = std::min<size_t>(s[p] >> 1, length - p);
        char letters[128];
        // In the list form the text may use only what is left of 128 characters after the pieces
        // before it, and at least one place.
        const size_t room = batchForm ? sizeof letters : (text.size() < 127 ? 128 - text.size() : 1);
        UnpackLetterText(s + p, bytes, letters, room, 7);
        // Only the 696 batch form puts the text in quotes.
        add(letters, form == RestrictionForm::Batch696 ? "\"" + std::string(letters) + "\"" : std::string(letters));
    }
    return text;
}

// Each mask keeps the code within its table; VorLevelWord gives an empty word for any code outside
// 0 to 2.
const char* SurfaceWord(int code) { return kSurfaces[code & 7]; }
const char* LightingWord(int code) { return kLights[code & 7]; }
const char* VorClassWord(int code) { return kVorClasses[code & 7]; }
const char* VorLevelWord(int code) { return code >= 0 && code < 3 ? kVorLevels[code] : ""; }

// The upper 24 bits are the symbol code and the low byte is the display mode. A code with no
// symbol name is shown as hex, and display modes other than 0, 1, 4 and 5 add no word.
std::string FormatIconText(int32_t icon) {
    const uint32_t code = static_cast<uint32_t>(icon) >> 8;
    const int display = icon & 0xFF;
    const char* name = SymbolName(code);
    if (!name) return Format("icon=0x%04x", code);
    const char* word = "";
    if (display == 0 || display == 1) word = "(Symb only)";
    else if (display == 4 || display == 5) word = "(Symb & Cmnt)";
    return Format("\"%s\" %s", name, word);
}

// Builds, from an older-form vdme, the code layout that the 696 form keeps in vtr: class times 32,
// level times 8, plus 4 for the WX bit. For example, bit 4 set with d = 0x21 gives class 2 (DME)
// and level 1, that is 72.
int32_t VorClassCode(int32_t vdme) {
    const int d = (vdme >> 8) & 0xFF;
    const int level = d & 3;
    int c;
    if ((vdme & 4) && (vdme & 0x2000)) c = 2;
    else if (vdme & 4) c = 4;
    else if ((d & 160) == 128) c = 5;
    else if ((d & 160) < 160) c = 1;
    else c = 3;
    return c * 32 + level * 8 + ((d & 64) ? 4 : 0);
}

// Returns the position of code in kCodes; any code not listed gives 7, the position of "Other"
// among the older types.
int FreqTypeIndex(int code) {
    static const int kCodes[16] = {0, 5, 6, 7, 10, 11, 12, 62, 17, 18, 19, 20, 22, 23, 24, 25};
    for (int i = 0; i < 16; ++i) {
        if (kCodes[i] == code) return i;
    }
    return 7;
}

std::string FreqTypeWord(int32_t ftype, bool olderForm) {
    if (olderForm) return kLegacyFreqTypes[ftype & 15];
    const int index = (ftype >> 8) & 63;
    return index < 40 ? kFreqTypes[index] : Format("Type%d", index);
}

// Clears the line and writes only this fixed text.
void FormatMaximumLine() {
    Line().Clear();
    Put(0, "       Maximum listable lines");
}

// Columns are: height at 38, fuel letters at 45, names at 50, then the kind, UTC offset and
// country, each one blank after the field before it.
void FormatAirportLine() {
    const dfAPTS& a = *KestraneDb().apts;
    Line().Clear();
    FormatRecordStart(a.asno, a.aident, a.alat, a.along);
    char height[24];   // wider than any height with its mark: the compiler then sees every fill fit
    char* end = numtext::PutSigned(height, a.aheight, 5);
    *end++ = '\'';
    PutPiece(38, height, end);
    Put(45, FormatFuelLetters(a.afuel));
    // The older form keeps the city's '@' mark in bit 8 and has no heliport bit.
    const bool olderForm = a.a212025 == -1;
    int column = FormatNameColumn(50, a.acity, a.afacil, (a.afuel & (olderForm ? 256 : 32)) != 0, false);
    // The kind is two bits in the older form and three in the newer one: 1 shows MIL, 2 PRV and
    // any other nonzero value HEL.
    const int kind = (a.afuel >> 6) & (olderForm ? 3 : 7);
    if (kind != 0) column = Put(column + 1, kind == 1 ? "[MIL]" : kind == 2 ? "[PRV]" : "[HEL]");
    // Shown only in the newer form when autc & 63 is not 31. The offset is 12 minus autc & 31, so
    // 17 gives -5, and bit 32 adds "+DST".
    if (a.a212025 != -1 && (a.autc & 63) != 31) {
        char utc[16] = "UTC";
        char* end = numtext::PutInteger(utc + 3, 12 - (a.autc & 31), {.precision = 1, .plus = true});
        if (a.autc & 32) end = numtext::PutLeft(end, "+DST", 0);
        column = PutPiece(column + 1, utc, end);
    }
    PutCountryAfter(column, a.acountry);
}

// Rows count from 1. The line is cleared before the range check, so a row outside 1 to kEntries
// leaves it empty. The frequency part is written when fsno is not -1, and the runway part when
// rsno is not -1.
void FormatAirportRow(int row) {
    const AirportChildren& c = AirportRows();
    const bool legacyDb = Manager().Legacy();
    Line().Clear();
    if (row < 1 || row > AirportChildren::kEntries) return;
    const FrequencyEntry& f = c.frequencies[row - 1];
    if (f.fsno != -1) {
        const bool olderForm = f.f431 == -1;
        Put(14, FreqTypeWord(f.ftype, olderForm));
        PutHundredths(22, f.freq);
        if (!legacyDb) {
            // Outside the legacy database, column 28 holds a 5 or a 0, so the ftype mark moves to
            // column 29 there.
            const int second = f.freq % 10;
            const bool five = second == 2 || second == 7 || (!olderForm && (f.f431 & 32));
            Put(28, five ? "5" : "0");
        }
        if (f.ftype & 128) Put(legacyDb ? 28 : 29, "*");
        // A star at column 20 marks a frequency that has a restriction longer than its first byte.
        if (f.restriction.size() > 1) Put(20, "*");
        // A chain without parts (the 696 batch update gives a TX or RX mark one) shows the mark.
        if (f.restriction.size() > 2 && f.restriction[1] != 0) {
            Put(30, FormatRestriction(f.restriction.data() + 1, f.restriction.size() - 1, RestrictionForm::List));
        } else if (!olderForm) {
            // In the newer form without a restriction chain, bits 21 and 22 of f431 give TX for 1
            // and RX for 2 or 3.
            const int trx = (f.f431 >> 21) & 3;
            if (trx == 1) Put(30, "TX");
            else if (trx >= 2) Put(30, "RX");
        }
    }
    const RunwayEntry& r = c.runways[row - 1];
    if (r.rsno != -1) {
        if (r.rw != 0) {
            const std::string low = FormatRunwayNumber(r, false);
            // A two-character low end starts at 51 and a three-character one at 50, so in both
            // cases the dash falls in column 53.
            int column = Put(low.size() >= 3 ? 50 : 51, low);
            column = Put(column, "-");
            Put(column, FormatRunwayNumber(r, true));
        } else {
            Put(50, " ..-.. ");
        }
        const char* surface = kSurfaces[r.rsl & 7];
        const char* lights = kLights[(r.rsl >> 3) & 7];
        char size[64];
        // Length, then x and width when the width is nonzero, then a mark, the surface padded to
        // six places and the lights, all as one piece from column 58.
        char* end = numtext::PutSigned(size, r.rlen, 5);
        if (r.rwidth != 0) {
            *end++ = 'x';
            end = numtext::PutSigned(end, r.rwidth, 3);
        }
        *end++ = '\'';
        *end++ = ' ';
        end = numtext::PutLeft(end, surface, 6);
        *end++ = ' ';
        PutPiece(58, size, numtext::PutLeft(end, lights, 6));
        const bool bytes = Manager().pictureBytes;
        std::string picture;
        // With negative rflags only rpic counts: eight hex digits when pictureBytes is set, or
        // else "p". With other rflags the line shows hex words when pictureBytes is set, or else
        // L/R letters when rpic has bit 128, or "b" when both picture words are zero.
        if (r.rflags < 0) {
            if (r.rpic != 0) {
                char text[16];
                picture = bytes ? std::string(text, numtext::PutHex(text, static_cast<uint32_t>(r.rpic), 8, '0')) : "p";
            }
        } else {
            // "%02x %04x %08x" or "%02x %08x %08x"
            auto hex = [&r] {
                char text[32];
                char* end = numtext::PutHex(text, static_cast<uint32_t>(r.rflags & 255), 2, '0');
                *end++ = ' ';
                end = r.rpicfl < 0 ? numtext::PutHex(end, static_cast<uint32_t>(r.rpicst), 4, '0')
                                   : numtext::PutHex(end, static_cast<uint32_t>(r.rnpic), 8, '0');
                *end++ = ' ';
                end = numtext::PutHex(end, static_cast<uint32_t>(r.rpicfl < 0 ? r.rpic : r.rnpic2), 8, '0');
                return std::string(text, end);
            };
            if (r.rpicst != 0 || r.rpic != 0) {
                if (bytes) picture = hex();
                else if (r.rpic & 128)
                    picture = Format("%c-%c", (r.rpic & 64) ? 'L' : 'R', (r.rpic & 0x40000000) ? 'L' : 'R');
            } else {
                picture = bytes ? hex() : "b";
            }
        }
        // Any picture text goes in parentheses at column 83.
        if (!picture.empty()) Put(83, "(" + picture + ")");
    }
}

// Names are written only when iflags is not -1; otherwise the country follows column 38. Bit 256
// of iflags adds the VRP mark.
void FormatIntLine() {
    const dfINTS& i = *KestraneDb().ints;
    Line().Clear();
    FormatRecordStart(i.isno, i.iident, i.ilat, i.ilong);
    int column = 38;
    if (i.iflags != -1) column = FormatNameColumn(39, i.iname, i.iparent, false, (i.iflags & 256) != 0);
    PutCountryAfter(column, i.icountry);
}

// Columns are: frequency at 39, an L at 45 from bcompat bit 4, and names at 48, with bcompat bit 1
// inserting a blank into the name.
void FormatNdbLine() {
    const dfNDBS& b = *KestraneDb().ndbs;
    Line().Clear();
    FormatRecordStart(b.bsno, b.bident, b.blat, b.blong);
    char frequency[kFrequencyTextSize];
    FormatFrequency(frequency, b.bfreq, 10);
    Put(39, frequency);
    if (b.bcompat & 4) Put(45, "L");
    const int column = FormatNameColumn(48, b.bcity, b.bfacil, (b.bcompat & 1) != 0, false);
    PutCountryAfter(column, b.bcountry);
}

void FormatVorLine() {
    const dfVORS& v = *KestraneDb().vors;
    Line().Clear();
    FormatRecordStart(v.vsno, v.vident, v.vlat, v.vlong);
    PutHundredths(39, v.vfreq);
    // The 696 form takes its WX mark, class and level from vtr; the older form takes them from the
    // byte in bits 8 to 15 of vdme.
    const bool form696 = v.v221817 != -1;
    if (form696) {
        if (v.vtr & 4) Put(46, "WX");
        Put(49, kVorClasses[(v.vtr >> 5) & 7]);
        const int level = (v.vtr >> 3) & 3;
        if (level < 3) Put(56, kVorLevels[level]);
    } else {
        const int d = (v.vdme >> 8) & 0xFF;
        if (d & 64) Put(46, "WX");
        const char* c;
        if (v.vdme & 4) c = (d & 32) ? "DME" : "VORDME";
        else if ((d & 160) == 128) c = "VORTAC";
        else if ((d & 160) < 160) c = "VOR";
        else c = "TACAN";
        Put(49, c);
        if ((d & 3) < 3) Put(56, kVorLevels[d & 3]);
    }
    int column = FormatNameColumn(61, v.vcity, v.vfacil, (v.vdme & 1) != 0, false);
    if (form696) {
        char mag[16] = "[";
        // The low byte of vmag is read as signed, so 0xFB is -5.
        char* end = numtext::PutInteger(mag + 1, static_cast<int8_t>(v.vmag & 0xFF), {.precision = 2, .plus = true});
        *end++ = ']';
        column = PutPiece(column + 1, mag, end);
    }
    PutCountryAfter(column, v.vcountry);
}

void FormatUsrLine() {
    const dfUSR& u = *KestraneDb().usr;
    Line().Clear();
    FormatRecordStart(u.usno, u.uident, u.ulat, u.ulong);
    // The field after the name starts at column 60, or one blank after a name that reaches past
    // it.
    int column = Put(38, Field(u.uname, sizeof u.uname));
    column = column >= 60 ? column + 1 : 60;
    // The icon text needs a nonempty ident and the icons setting; otherwise the line shows the
    // time, and only when utime is not negative.
    if (u.uident[0] != '\0' && Manager().icons) {
        Put(column, FormatIconText(u.uicon));
    } else if (u.utime >= 0) {
        char text[kUnitTimeTextSize];
        FormatUnitTime(text, u.utime);
        Put(column, text);
    }
}

void FormatRteLine() {
    const dfRTE& r = *KestraneDb().rte;
    Line().Clear();
    PutRecordNumber(r.rtsno);
    const std::string name1 = Field(r.rtname1, sizeof r.rtname1);
    // Order 0 is the route's header line; every other order is one point of the route.
    if (r.rtorder == 0) {
        Line().Format(5, "Route #%d %s", r.rtno, name1.c_str());
        return;
    }
    Line().Format(6, "%02d", r.rtorder);
    if (r.rtorder > 1) Line().Format(9, "%03d/%d", r.rtbearing, r.rtrange);
    if (r.rttype >= 0 && r.rttype <= 4) Put(19, kRoutePointTypes[r.rttype]);
    Put(24, Field(r.rtident, sizeof r.rtident));
    PutLatLon(32, r.rtlat, false);
    PutLatLon(44, r.rtlong, true);
    int column;
    // Types 4 and above show name1. The others show name2 up to '@', then the two characters after
    // the '@', and then name1 in parentheses when it differs from the part before the '@'.
    if (r.rttype >= 4) {
        column = Put(57, name1);
    } else {
        const std::string name2 = Field(r.rtname2, sizeof r.rtname2);
        const size_t at = name2.find('@');
        const std::string before = name2.substr(0, at);
        column = Put(57, before);
        if (at != std::string::npos) column = Put(column + 1, name2.substr(at + 1, 2));
        if (name1 != before) column = Put(column + 1, "(" + name1 + ")");
    }
    // The count goes at column 85, or one blank after a longer field.
    Put(column >= 85 ? column + 1 : 85, Field(r.rtcnt, sizeof r.rtcnt));
}

// Appends example inputs in the form of latitude or longitude to the message.
std::string CoordinateFormatError(const char* message, bool isLongitude) {
    return std::string(message) +
           (isLongitude ? " (as W122;30.500, W 122#30.5 or W1223000)" : " (as N47;30.500, N 47#30.5 or N473000)");
}
