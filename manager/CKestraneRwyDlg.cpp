/*
 * Moves one airport runway between its stored entry and the "Add or Change an Airport Runway"
 * dialog. FillRunwayDialog turns the entry's designator word, size, surface and lighting bits and
 * whichever threshold coding it holds into texts, rebuilding positions from offsets against the
 * airport's latitude and longitude, and records those texts in shown. OnInit puts the fields into
 * the controls, and OnOk reads them back and ends the dialog only when the validate callback, if
 * set, accepts. ValidateRunway checks only what differs from shown, then writes rw, size, surface,
 * lighting, bearing and picture words into the shared rwy3 object, in the 11-bit legacy coding or
 * the 16-bit 696 coding.
 */
#include "manager/CKestraneRwyDlg.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/GreatCircle.h"
#include "common/LatLonText.h"
#include "manager/AirportChildren.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "platform/MessageBox.h"

namespace {

using Self = CKestraneRwyDlg;

// Drops trailing spaces and any other bytes at or below ' ', so "27L \t" becomes "27L".
std::string TrimRight(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

void Fail(const char* text) { platform::ShowMessage(text); }

// Reads the low `bits` bits as a two's-complement number: with bits 11, 0x7FF gives -1 and 0x3FF
// gives 1023, because xor with the sign bit m followed by subtracting m maps 1024..2047 onto
// -1024..-1.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t m = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return static_cast<int32_t>((value ^ m) - m);
}

std::string Coordinate(int32_t value, bool isLongitude) {
    char text[kLatLonTextSize];
    FormatLatLon(text, value, isLongitude, 1);
    return text;
}

// A threshold text: empty (false, counted nowhere), or its offset from the airport.
enum class Read { Empty, Ok, Format, Range };
// Returns the threshold's distance from the airport in units of 2^shift, counted as origin minus
// the typed value. The subtraction is unsigned, so it wraps instead of overflowing, and the
// arithmetic right shift drops the low bits. Example: origin - value = 1280 with shift 7 gives 10.
// A result outside ±limit is Range, text over 39 characters is cut before parsing, and out is
// written only on Ok.
Read ReadOffset(const std::string& typed, int32_t origin, bool isLongitude, int shift, int32_t limit, int32_t* out) {
    std::string t = TrimRight(typed);
    if (t.empty()) return Read::Empty;
    char text[40];
    std::snprintf(text, sizeof text, "%s", t.c_str());
    int32_t value = 0;
    if (ParseLatLon(text, &value, isLongitude, false) != 0) return Read::Format;
    const int32_t offset =
        static_cast<int32_t>(static_cast<uint32_t>(origin) - static_cast<uint32_t>(value)) >> shift;
    if (offset < -limit || offset > limit) return Read::Range;
    *out = offset;
    return Read::Ok;
}

// Inverse of ReadOffset, wrapping in unsigned arithmetic: origin 1000000, offset 10 and shift 7
// give 1000000 - 1280 = 998720, so a rebuilt position lies a multiple of 2^shift from the origin.
int32_t FromOffset(int32_t origin, int32_t offset, int shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(origin) - (static_cast<uint32_t>(offset) << shift));
}

}  // namespace

CKestraneRwyDlg::CKestraneRwyDlg()
    : platform::Dialog(
          {kResourceId,
           "Add or Change an Airport Runway",
           // The airport's header as one line of text and the surface and lighting lists as drop
           // lists: the dialog stays short enough for a 768-pixel screen.
           {platform::StaticControl("", kHeader), platform::EditControl(kRunway, "Runway", 8),
            platform::EditControl(kLength, "Length", 6), platform::EditControl(kWidth, "Width", 6),
            platform::DropListControl(kSurface, "Surface",
                                      {"hard", "turf", "sealed", "gravel", "dirt", "soft", "unkwn", "water"}),
            platform::DropListControl(kLighting, "Lighting", {"no lts", "pc lts", "pt lts", "ft lts"}),
            platform::EditControl(kLatitude, "Runway Latitude", 20),
            platform::EditControl(kLongitude, "Runway Longitude", 20),
            platform::EditControl(kRecipLatitude, "Reciprocal Latitude", 20),
            platform::EditControl(kRecipLongitude, "Reciprocal Longitude", 20),
            platform::EditControl(kBearing, "True Bearing", 3),
            platform::DropListControl(kPattern, "R/W", {"L", "R", "N"}),
            platform::DropListControl(kRecip, "Recip", {"L", "R"}),
            platform::StaticControl("G90 and 92 only require bearing and the co-ordinates of the low end threshold. "
                                    "All other models require both thresholds, and the bearing is used to conrol the "
                                    "stripe on the icon."),
            platform::ButtonControl(platform::kIdOk, "OK", true), platform::ButtonControl(platform::kIdCancel, "Cancel")}}) {}

// Shows the member values set before the dialog runs (by FillRunwayDialog on change); the header
// is trimmed for its single static line.
bool CKestraneRwyDlg::OnInit() {
    SetItemText(kHeader, TrimRight(header));
    SetItemText(kRunway, runway);
    SetItemText(kLength, length);
    SetItemText(kWidth, width);
    SetCurSel(kSurface, surface);
    SetCurSel(kLighting, lighting);
    SetItemText(kLatitude, latitude);
    SetItemText(kLongitude, longitude);
    SetItemText(kRecipLatitude, recipLatitude);
    SetItemText(kRecipLongitude, recipLongitude);
    SetItemText(kBearing, bearing);
    SetCurSel(kPattern, pattern);
    SetCurSel(kRecip, recip);
    return true;
}

void CKestraneRwyDlg::OnOk() {
    runway = GetItemText(kRunway);
    length = GetItemText(kLength);
    width = GetItemText(kWidth);
    surface = GetCurSel(kSurface);
    lighting = GetCurSel(kLighting);
    latitude = GetItemText(kLatitude);
    longitude = GetItemText(kLongitude);
    recipLatitude = GetItemText(kRecipLatitude);
    recipLongitude = GetItemText(kRecipLongitude);
    bearing = GetItemText(kBearing);
    pattern = GetCurSel(kPattern);
    recip = GetCurSel(kRecip);
    // Without a validate callback any input closes the dialog; a refused one leaves it open, with
    // the members already updated from the controls.
    if (!validate || validate()) End(platform::kIdOk);
}

// Builds the rw word: bits 0-4 hold the number, bits 5-6 the letter (C 1, L 2, R 3), bit 7 marks a
// given reciprocal, and bits 8-12 hold that reciprocal minus 18. Example: "09L" gives 9 + 64 = 73;
// "09-26" gives 9 | 128 | (8 << 8) = 2185, while "09-27" stays 9. Only the leading digits count
// for the number (atoi).
int ParseRwWord(const std::string& typed, int32_t* out) {
    std::string text = TrimRight(typed);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int number = std::atoi(text.c_str());
    const size_t dash = text.find('-');
    int recip = 0;
    // With a dash the two-digit check is skipped; without one the text must start with two digits,
    // so "9" alone is refused.
    if (dash != std::string::npos) {
        recip = std::atoi(text.c_str() + dash + 1);
    } else if (text.size() < 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
               !std::isdigit(static_cast<unsigned char>(text[1]))) {
        return 1;
    }
    // A reciprocal above 36 would reach the 'T' bit.
    if (number > 18 || number < 0 || (dash != std::string::npos && (recip < 19 || recip > 36))) return 1;
    // The third character picks the letter; after a dash, text[2] may be '-' or a digit and is
    // then ignored.
    int32_t value = number;
    const char third = text.size() > 2 ? text[2] : '\0';
    if (third == 'C') value += 32;
    else if (third == 'L') value += 64;
    else if (third == 'R') value += 96;
    else if (third != '\0' && third != ' ' && dash == std::string::npos) return 1;
    // The reciprocal is kept only when it is not the runway's own (as the batch update reads it).
    if (dash != std::string::npos && recip != value + 18) value |= 128 | ((recip - 18) << 8);
    if (value == 128) return 1;
    *out = value;
    return 0;
}

// Reverses ValidateRunway's storing. The dialog gets texts plus the held length, width and rw word
// that untouched fields keep, and the texts are recorded in shown at the end so that later edits
// are found by comparison.
void FillRunwayDialog(CKestraneRwyDlg& d, const RunwayEntry& e, int32_t lat0, int32_t lon0) {
    // rw 0 shows "00". A reciprocal of 0 in bits 8-12 shows as "-..", any other as that value plus
    // 18.
    d.runway = e.rw == 0 ? "00" : FormatRunwayNumber(e, false);
    if (e.rw != 0 && (e.rw & 128)) {
        const int r = (e.rw >> 8) & 31;
        d.runway += r == 0 ? "-.." : "-" + std::to_string(r + 18);
    }
    d.length = std::to_string(e.rlen);
    d.width = std::to_string(e.rwidth);
    d.heldLength = e.rlen;
    d.heldWidth = e.rwidth;
    d.heldRw = e.rw;
    char text[16];
    // A non-negative rflags holds the bearing in its low byte. A negative one marks the
    // single-threshold legacy picture, whose bearing sits in rpic bits 23-31. With neither, the
    // box stays empty.
    if (e.rflags >= 0) std::snprintf(text, sizeof text, "%03d", e.rflags & 255);
    else if (e.rpic != 0) std::snprintf(text, sizeof text, "%03d", (static_cast<uint32_t>(e.rpic) >> 23) & 0x1FF);
    else text[0] = '\0';
    d.bearing = text;
    // Surface is rsl bits 0-2 and lighting bits 4-5, the positions ValidateRunway writes as
    // lighting * 16 | surface.
    d.surface = e.rsl & 7;
    d.lighting = (e.rsl >> 4) & 3;
    // rpic bit 7 marks recorded traffic patterns: bit 6 then picks L (row 0) over R, and bit 30
    // picks L for the reciprocal. Without bit 7 the pattern row is N.
    d.pattern = (e.rpic & 128) ? ((e.rpic & 64) ? 0 : 1) : 2;
    d.recip = (e.rpic & (1 << 30)) ? 0 : 1;
    const auto pic = static_cast<uint32_t>(e.rpic);
    const auto st = static_cast<uint32_t>(e.rpicst);
    int32_t dLat = 0, dLon = 0, rLat = 0, rLon = 0;
    int shift = 11;
    bool reciprocal = true;
    if (e.rnpic != 0 || e.rnpic2 != 0) {
        // The 16-bit offsets, the finer form, wherever the record holds them (a 696 runway of
        // the batch update may hold no other); its traffic patterns are rpicfl's bits 0 and 1.
        shift = 7;
        // The high halves keep their sign through the arithmetic right shift, the low halves
        // through the int16_t cast.
        dLat = e.rnpic >> 16;
        dLon = static_cast<int16_t>(e.rnpic & 0xFFFF);
        rLat = e.rnpic2 >> 16;
        rLon = static_cast<int16_t>(e.rnpic2 & 0xFFFF);
        // A negative rpicfl leaves the pattern rows taken from rpic.
        if (e.rpicfl >= 0) {
            d.pattern = (e.rpicfl & 1) ? 0 : 1;
            d.recip = (e.rpicfl & 2) ? 0 : 1;
        }
    } else if (e.rpicst == 0 && e.rpic == 0) {
        // With no picture words, the threshold texts stay as the caller left them.
        d.shown = d.Current();
        return;
    } else if (e.rflags < 0) {
        // Single-threshold legacy form: rpic bits 0-10 are the latitude offset and bits 11-22 the
        // longitude offset, with no reciprocal.
        dLat = SignExtend(pic, 11);
        dLon = SignExtend(pic >> 11, 12);
        reciprocal = false;
    } else {
        // Two-threshold legacy form: the latitude offset is split into its low 5 bits in rpicst
        // bits 11-15 and its high 6 bits in rpic bits 0-5. Longitude is rpicst bits 0-10, and the
        // reciprocal is rpic bits 19-29 and 8-18.
        dLat = SignExtend(((st >> 11) & 31) | ((pic & 63) << 5), 11);
        dLon = SignExtend(st, 11);
        rLat = SignExtend(pic >> 19, 11);
        rLon = SignExtend(pic >> 8, 11);
    }
    // Positions are rebuilt at the coding's precision, so a threshold typed earlier may show
    // rounded.
    d.latitude = Coordinate(FromOffset(lat0, dLat, shift), false);
    d.longitude = Coordinate(FromOffset(lon0, dLon, shift), true);
    if (reciprocal) {
        d.recipLatitude = Coordinate(FromOffset(lat0, rLat, shift), false);
        d.recipLongitude = Coordinate(FromOffset(lon0, rLon, shift), true);
    }
    d.shown = d.Current();
}

// Checks run in order and stop at the first failure, shown in a box. All writes to rwy3 come after
// the last check, so a refusal leaves it unchanged. On add there is no shown, so every field is
// checked.
bool ValidateRunway(CKestraneRwyDlg& d, int32_t lat0, int32_t lon0, bool warn) {
    dfRWY3& r = *KestraneDb().rwy3;
    const bool legacy = Manager().Legacy();
    if (d.surface < 0 || d.surface > 7) {
        Fail("You must choose one of the 8 surface types");
        return false;
    }
    if (d.lighting < 0 || d.lighting > 3) {
        Fail("You must choose one of the 4 lighting types");
        return false;
    }
    using F = CKestraneRwyDlg::Fields;
    const F now = d.Current();
    // True only when shown exists and every named field equals its shown value; on add it is
    // always false.
    const auto kept = [&](auto F::*... fields) { return d.shown && ((now.*fields == (*d.shown).*fields) && ...); };
    int32_t rw = d.heldRw;
    // An untouched designator keeps heldRw even where ParseRwWord would refuse its text, as with
    // the "-.." form.
    if (!kept(&F::runway) && ParseRwWord(d.runway, &rw) != 0) {
        Fail("Runway must be two digits (00-18), optionally followed by R, L, or C");
        return false;
    }
    auto digits = [](const std::string& t) {
        const std::string s = TrimRight(t);
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    const bool lengthKept = kept(&F::length);
    if (!lengthKept && !digits(d.length)) {
        Fail("Only digits allowed in Length field");
        return false;
    }
    // The minimum length is waived for designator 00, and for a runway whose length and designator
    // were both left as stored.
    const long length = lengthKept ? d.heldLength : std::atol(d.length.c_str());
    if (rw != 0 && length < 100 && !(lengthKept && kept(&F::runway))) {
        Fail("Runway length must be > 100");
        return false;
    }
    // A length equal to the held one passes the legacy grid, so a stored 3709 ft runway can be
    // saved again even when its text was retyped.
    if (legacy && length % 100 != 0 && length != d.heldLength) {
        Fail("Runway length must be a multiple of 100");
        return false;
    }
    const bool widthKept = kept(&F::width);
    if (!widthKept && !digits(d.width)) {
        Fail("Only digits allowed in Width field");
        return false;
    }
    // Designator 00 forces width 0 when the width was changed, though its text must still be
    // digits.
    const long width = widthKept ? d.heldWidth : rw == 0 ? 0 : std::atol(d.width.c_str());
    if (legacy && width % 5 != 0 && width != d.heldWidth) {
        Fail("Runway width must be a multiple of 5");
        return false;
    }
    // The picture: the thresholds, the bearing and the traffic patterns, kept or made anew together.
    const bool pictureKept = kept(&F::latitude, &F::longitude, &F::recipLatitude, &F::recipLongitude, &F::bearing,
                                  &F::pattern, &F::recip);
    const bool surfaceKept = kept(&F::surface, &F::lighting);
    // With thresholds, bearing and patterns untouched, the picture words and rflags are not
    // written, so a coding the dialog cannot show survives. Only a changed surface or lighting
    // rewrites rsl: it clears bits 0-2 and 4-5 (mask 0x37) and keeps the rest.
    if (pictureKept) {
        r.rw = rw;
        r.rlen = static_cast<int32_t>(length);
        r.rwidth = static_cast<int32_t>(width);
        if (!surfaceKept) r.rsl = (r.rsl & ~0x37) | d.lighting * 16 | d.surface;
        return true;
    }
    int32_t bearing = -1;
    const std::string b = TrimRight(d.bearing);
    if (!b.empty()) {
        char* end = nullptr;
        const long typed = std::strtol(b.c_str(), &end, 10);
        // The whole text must be a number from 0 to 185; an empty bearing stays -1.
        if (end == b.c_str() || *end != '\0' || typed < 0 || typed > 185) {
            Fail("Bearing is max 185 degrees");
            return false;
        }
        bearing = static_cast<int32_t>(typed);
    }
    // Legacy offsets are 11-bit signed values in units of 2^11, 696 offsets 16-bit in units of
    // 2^7; the limits keep them symmetric inside those widths.
    const int shift = legacy ? 11 : 7;
    const int32_t limit = legacy ? 1023 : 32767;
    int32_t dLat = 0, dLon = 0, rLat = 0, rLon = 0;
    int runwayCount = 0, recipCount = 0;
    const struct {
        const std::string& text;
        int32_t origin;
        bool isLongitude;
        int32_t* out;
        int* count;
        const char* format;
        const char* range;
    } fields[] = {
        {d.latitude, lat0, false, &dLat, &runwayCount, "Error in format of Runway Latitude", "Runway Latitude out of range"},
        {d.longitude, lon0, true, &dLon, &runwayCount, "Error in format of Runway Longitude", "Runway Longitude out of range"},
        {d.recipLatitude, lat0, false, &rLat, &recipCount, "Error in format of Reciprocal Latitude",
         "Reciprocal Latitude out of range"},
        {d.recipLongitude, lon0, true, &rLon, &recipCount, "Error in format of Reciprocal Longitude",
         "Reciprocal Longitude out of range"},
    };
    // Each pair counts 0, 1 or 2 filled texts. An empty text is neither an error nor counted, and
    // the first bad text stops the loop.
    for (const auto& f : fields) {
        const Read result = ReadOffset(f.text, f.origin, f.isLongitude, shift, limit, f.out);
        if (result == Read::Format) {
            Fail(CoordinateFormatError(f.format, f.isLongitude).c_str());
            return false;
        }
        if (result == Read::Range) {
            Fail(f.range);
            return false;
        }
        if (result == Read::Ok) ++*f.count;
    }
    if (runwayCount % 2) {
        Fail("Only one Runway co-ordinate entered");
        return false;
    }
    if (recipCount % 2) {
        Fail("Only one Reciprocal co-ordinate entered");
        return false;
    }
    // Any threshold needs a bearing, and a reciprocal alone is refused, but a bearing with no
    // thresholds is accepted.
    if ((runwayCount || recipCount) && bearing < 0) {
        Fail("Bearing required if thresholds given");
        return false;
    }
    if (recipCount && !runwayCount) {
        Fail("Runway threshold required if reciprocal entered");
        return false;
    }
    if (runwayCount && recipCount) {
        if (warn) {
            int32_t between = 0;
            const int32_t feet = GreatCircleDistBearing(FromOffset(lat0, dLat, shift), FromOffset(lon0, dLon, shift),
                                                        FromOffset(lat0, rLat, shift), FromOffset(lon0, rLon, shift),
                                                        &between);
            char text[128];
            // These are warnings only: with thresholds 3400 ft apart and a length of 3000, the
            // message shows but the runway is still stored.
            if (std::labs(feet - length) > 300) {
                std::snprintf(text, sizeof text, "WARNING: Distance between thresholds is %ld feet, length is set to %d",
                              static_cast<long>(feet), static_cast<int>(length));
                platform::ShowMessage(text);
            }
            if (std::abs(between - bearing) > 10) {
                std::snprintf(text, sizeof text, "WARNING: Bearing between thresholds is %d degrees, true bearing is set to %d",
                              between, bearing);
                platform::ShowMessage(text);
            }
        }
    } else if (!legacy && runwayCount) {
        Fail("Both thresholds required");
        return false;
    }

    r.rw = rw;
    r.rlen = static_cast<int32_t>(length);
    r.rwidth = static_cast<int32_t>(width);
    // An untouched surface keeps rsl but drops bit 6, the picture mark that is set again at the
    // end; a changed surface replaces all of rsl.
    r.rsl = surfaceKept ? r.rsl & ~64 : d.lighting * 16 | d.surface;
    // All picture words start at zero, so the coding written below is the only one the record
    // holds.
    r.rpicst = 0;
    r.rpic = 0;
    r.rnpic = 0;
    r.rnpic2 = 0;
    if (bearing >= 0) {
        if (legacy) {
            if (runwayCount && recipCount) {
                // Two-threshold legacy coding, the layout FillRunwayDialog decodes. rpicst takes
                // the latitude offset's low 5 bits and the longitude offset; rpic takes the
                // reciprocal in bits 8-29 and the latitude's high 6 bits in bits 0-5.
                r.rpicst = ((dLat & 31) << 11) | (dLon & 0x7FF);
                r.rpic = static_cast<int32_t>(((static_cast<uint32_t>(rLat & 0x7FF) << 11 | (rLon & 0x7FF)) << 8) |
                                              ((dLat >> 5) & 63));
                // Bits 31 and 7 mark recorded patterns; row N leaves all pattern bits clear.
                if (d.pattern != 2) {
                    uint32_t p = static_cast<uint32_t>(r.rpic) | 0x80000080u;
                    if (d.pattern == 0) p |= 64;
                    if (d.recip == 0) p |= 1u << 30;
                    r.rpic = static_cast<int32_t>(p);
                }
            } else if (runwayCount) {
                // Single-threshold coding: latitude in bits 0-10, longitude in bits 11-22, bearing
                // from bit 23 (bearing 90 becomes 90 << 23). rflags then gets -1, which
                // FillRunwayDialog reads as this form.
                r.rpic = static_cast<int32_t>(((static_cast<uint32_t>(dLon & 0xFFF) | static_cast<uint32_t>(bearing) << 12)
                                               << 11) |
                                              static_cast<uint32_t>(dLat & 0x7FF));
                bearing = -1;
            }
        } else {
            // The traffic-pattern marks are the picture's; the other bits stay as the record
            // has them, as the batch update keeps them.
            r.rpicfl &= ~3;
            if (runwayCount) {
                r.rnpic = static_cast<int32_t>((static_cast<uint32_t>(dLon) & 0xFFFF) | static_cast<uint32_t>(dLat) << 16);
                r.rnpic2 = static_cast<int32_t>((static_cast<uint32_t>(rLon) & 0xFFFF) | static_cast<uint32_t>(rLat) << 16);
                if (d.pattern == 0) r.rpicfl |= 1;
                if (d.recip == 0) r.rpicfl |= 2;
                const auto np = static_cast<uint32_t>(r.rnpic);
                const auto np2 = static_cast<uint32_t>(r.rnpic2);
                // The legacy words are derived from the fine offsets by dropping their 4 low bits
                // (units of 2^7 to 2^11), so a fine latitude offset of 160 becomes 10. a holds
                // that coarse latitude at bits 11-21: its low 5 bits go into rpicst beside the
                // coarse longitude, and its high 6 into rpic bits 0-5.
                const uint32_t a = (np >> 9) & 0x3FF800;
                r.rpicst = static_cast<int32_t>((((np >> 4) & 0x7FF) + a) & 0xFFFF);
                // The coarse reciprocal latitude lands in bits 19-29 and its longitude in bits
                // 8-18, with bits 31 and 7 set as in the patterned legacy form.
                uint32_t p = (a >> 16) | ((np2 >> 1) & 0x3FF80000) | ((np2 & 0x7FF0) << 4) | 0x80000080u;
                if (r.rpicfl & 1) p |= 64;
                if (r.rpicfl & 2) p |= 1u << 30;
                r.rpic = static_cast<int32_t>(p);
            }
        }
    }
    // -1 when there is no bearing, or when the single-threshold coding holds it.
    r.rflags = bearing;
    // The batch update marks a runway with a picture in rsl bit 6.
    if (r.rpicst != 0 || r.rpic != 0 || r.rnpic != 0 || r.rnpic2 != 0) r.rsl |= 64;
    return true;
}
