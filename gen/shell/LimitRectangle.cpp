
/*
 * Converts the setup's corner texts to and from rectangles of 32-bit angles, builds the "Using
 * filters: " line from the limit rectangle and mode, and tests positions against that rectangle.
 * Parse errors go to a message box and to settings.rectangleError, which the caller clears and
 * reads; the one-argument InsideLimitBox reads the current application's settings.
 */
#include <cstdio>
#include <vector>

#include "common/CoordinateFormat.h"
#include "common/CoordinateParse.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"
#include "gen/shell/RunSetup.h"
#include "platform/MessageBox.h"

namespace {

// Parses "latitude longitude"; false on any error.
bool ParseCorner(const std::string& text, int32_t& latitude, int32_t& longitude) {
    // ParseCoordinate takes a char pointer to a null-terminated text and returns where parsing
    // stopped, so the text is copied with a terminator added.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    CoordinateParseStatus status;
    char* next = ParseCoordinate(buffer.data(), &latitude, 32, false, status);
    // The longitude is parsed only if the latitude was, starting where the latitude ended.
    if (status.error == 0) ParseCoordinate(next, &longitude, 32, true, status);
    return status.error == 0;
}

}  // namespace

std::string FormatCornerText(int32_t latitude, int32_t longitude, bool raw) {
    char lat[kCoordinateTextSize];
    char lon[kCoordinateTextSize];
    FormatCoordinate(lat, latitude, false, kNotationCompact, raw);
    FormatCoordinate(lon, longitude, true, kNotationCompact, raw);
    return std::string(lat) + " " + lon;
}

void FormatRectangleTexts(const GeoRect& rect, std::string& swText, std::string& neText, const GenSettings& settings) {
    // Debug bit kDebugKeepWorkFiles switches the corner texts to the raw form.
    bool raw = (settings.debugLevel & kDebugKeepWorkFiles) != 0;
    if (rect.SwSet()) swText = FormatCornerText(rect.swLat, rect.swLon, raw);
    if (rect.NeSet()) neText = FormatCornerText(rect.neLat, rect.neLon, raw);
}

void ParseFilterRectangle(GeoRect& rect, const std::string& swText, const std::string& neText, GenSettings& settings) {
    // Cleared first, so a failed parse can leave the rectangle empty or with just one corner set,
    // e.g. a valid SW text and a bad NE text.
    rect.Clear();
    GeoRect parsed;
    bool haveSw = false;
    bool haveNe = false;
    if (!swText.empty()) {
        if (!ParseCorner(swText, parsed.swLat, parsed.swLon)) {
            platform::ShowMessage("Error in SW Co-ordinates");
            settings.rectangleError = true;
            return;
        }
        rect.swLat = parsed.swLat;
        rect.swLon = parsed.swLon;
        haveSw = true;
    }
    if (!neText.empty()) {
        if (!ParseCorner(neText, parsed.neLat, parsed.neLon)) {
            platform::ShowMessage("Error in NE Co-ordinates");
            settings.rectangleError = true;
            return;
        }
        rect.neLat = parsed.neLat;
        rect.neLon = parsed.neLon;
        haveNe = true;
    }
    if (haveSw != haveNe) {
        platform::ShowMessage("You must enter both corners of your rectangle");
        settings.rectangleError = true;
        return;
    }
    // Equal latitudes are refused too; longitudes are not compared here, since InsideLimitBox
    // treats them as wrapping.
    if (haveSw && rect.swLat >= rect.neLat) {
        platform::ShowMessage("The SW latitude must be South of the NW Latitude");
        settings.rectangleError = true;
    }
}

int FormatFiltersText(std::string& buffer, int mode, const GenSettings& settings) {
    const GeoRect& r = settings.limitRect;
    bool raw = (settings.debugLevel & kDebugKeepWorkFiles) != 0;
    int count = 0;
    buffer = "Using filters: ";
    if (r.SwSet()) {
        buffer += " SW = " + FormatCornerText(r.swLat, r.swLon, raw);
        ++count;
    }
    if (r.NeSet()) {
        // The separator is ',' after a filter already named, else ' ', giving "Using filters:  SW
        // = ..., NE = ...".
        buffer += count ? ',' : ' ';
        buffer += " NE = " + FormatCornerText(r.neLat, r.neLon, raw);
        ++count;
    }
    if (mode == kModeCompileSua && settings.maxBase != 0) {
        char text[40];
        std::snprintf(text, sizeof text, "%c MAXBASE = %d", count ? ',' : ' ', settings.maxBase);
        buffer += text;
        ++count;
    }
    // The brief-APTs note is added without counting as a filter.
    if (mode == kModeCreateImage && (r.SwSet() || r.NeSet()) && settings.briefApts) {
        buffer += ", Brief APTs included";
    }
    return count;
}

bool InsideLimitBox(int32_t latitude, int32_t longitude, const GeoRect& limit) {
    auto diff = [](int32_t a, int32_t b) {
        // Wrapping difference: with swLon = 2^31-1, a longitude of -2^31 gives diff = 1, so it
        // lies east of the corner.
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    if (limit.SwSet() && (latitude < limit.swLat || diff(longitude, limit.swLon) < 0)) return false;
    if (!limit.NeSet()) return true;
    // Equal values on either corner count as inside; diff of 1 or more lies east of NE.
    if (latitude > limit.neLat || diff(longitude, limit.neLon) >= 1) return false;
    return true;
}

bool InsideLimitBox(int32_t latitude, int32_t longitude) {
    CGenApp* app = CGenApp::Current();
    // Without a current application every position counts as inside.
    return !app || InsideLimitBox(latitude, longitude, app->Settings().limitRect);
}
