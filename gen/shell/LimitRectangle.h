// Rectangles of the setup as corner texts, the "Using filters: " line that names the limit
// rectangle with the other filters, and whether a position lies inside it.
#pragma once

#include <cstdint>
#include <string>

struct GenSettings;
struct GeoRect;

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
