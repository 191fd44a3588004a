// The generator's process-wide settings: set by the command line, the control file, the menus
// and the dialogs; read by the operations. One instance, held by the application object. The
// rectangles of the setup as corner texts, and whether a position lies inside the limit rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "gen/image/DebugBits.h"

// A geographical rectangle as two corners; a corner whose two values are both 0 is not set.
// Positions are 32-bit angles in which 2^31 is 180 degrees.
struct GeoRect {
    int32_t swLat = 0;
    int32_t swLon = 0;
    int32_t neLat = 0;
    int32_t neLon = 0;

    bool SwSet() const { return swLat != 0 || swLon != 0; }
    bool NeSet() const { return neLat != 0 || neLon != 0; }
    void Clear() { *this = GeoRect(); }
    friend bool operator==(const GeoRect&, const GeoRect&) = default;
};

// Text limits of the settings (characters).
constexpr size_t kCountryFilterLength = 2;
constexpr size_t kNameFilterLength = 31;
constexpr size_t kIcaoFilterLength = 31;
constexpr size_t kDefaultTitleLength = 124;
constexpr size_t kOperationTitleMin = 20;

inline constexpr const char* kDefaultImageTitle = "Created by Orvanta and ........";

struct GenSettings {
    uint32_t debugLevel = 0;
    uint32_t extraDebugLevel = 0;
    int recordNumbers = 0;          // View > Record Numbers, -r (non-zero: on)
    bool optimise = true;           // -R clears
    bool optimiseCountries = false;
    bool briefApts = true;
    int32_t maxBase = 0;            // feet, 0 none

    std::string countryFilter;      // at most 2 characters
    std::string nameFilter;         // at most 31
    std::string icaoFilter;         // at most 31
    GeoRect filterRect;             // listings
    GeoRect limitRect;              // Create Image and the airspace compilers

    int nameFormSwitch = 0;         // count of -P (batch forms of Save As)
    int trainingSwitch = 0;         // -NOTRAINING
    int unknownAirportSwitch = 0;   // -a
    int gridSwitch = 0;             // -f
    int rawReferenceSwitch = 0;     // -p

    std::string defaultTitle = kDefaultImageTitle;    // -T, at most 124 characters
    std::string operationTitle = std::string(kOperationTitleMin, ' ');  // SetOperationTitle
    bool listing = false;           // the setup's "Listing" check box

    // The shared error flag of the rectangle parser: callers clear it before a parse and read
    // it afterwards.
    bool rectangleError = false;

    // Setters that cut a text to its limit.
    void SetCountryFilter(const std::string& text) { countryFilter = text.substr(0, kCountryFilterLength); }
    void SetNameFilter(const std::string& text) { nameFilter = text.substr(0, kNameFilterLength); }
    void SetIcaoFilter(const std::string& text) { icaoFilter = text.substr(0, kIcaoFilterLength); }
    void SetDefaultTitle(const std::string& text) { defaultTitle = text.substr(0, kDefaultTitleLength); }
};

// Rectangles of the setup as corner texts, the "Using filters: " line that names the limit
// rectangle with the other filters, and whether a position lies inside it.

// Parses two corner texts into a rectangle; errors are shown and set settings.rectangleError
// (which the caller clears first).
void ParseFilterRectangle(GeoRect& rect, const std::string& swText, const std::string& neText,
                          GenSettings& settings);
// Corner texts of a rectangle; a corner that is not set leaves its text as it was.
void FormatRectangleTexts(const GeoRect& rect, std::string& swText, std::string& neText,
                          const GenSettings& settings);
// One corner text: "%c%02d%02d%02d %c%03d%02d%02d" (raw "[%08x] " values at debug bit 4).
std::string FormatCornerText(int32_t latitude, int32_t longitude, bool raw);
// The "Using filters: " line over the limit rectangle; returns the number of filters named.
int FormatFiltersText(std::string& buffer, int mode, const GenSettings& settings);
// True when the position lies inside the limit rectangle (wrapping longitudes).
bool InsideLimitBox(int32_t latitude, int32_t longitude, const GeoRect& limit);
bool InsideLimitBox(int32_t latitude, int32_t longitude);
