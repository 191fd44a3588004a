// The helpers of the setup exchange: compile filters, confirmation text, rectangles and the limit
// box (GenSettings.h), the "Are you SURE" question and the part-number pattern check.
#pragma once

#include <cstdint>
#include <string>

#include "gen/shell/GenSettings.h"

struct GenSettings;
struct GeoRect;
class CGenApp;
class CGenView;

// The compile dialog step for modes 0, 4 and 5 (others: true at once); true to go on.
bool AskCompileFilters(CGenApp& app, int mode);
// Writes the confirmation lines; true for GO.
bool ShowConfirmation(CGenView& view);
// "Are you SURE you want to " + text: true on Yes.
bool ConfirmAreYouSure(const std::string& text);
// Checks the packed part number of an image header at offset; stores its two numbers in the
// view. header holds at least offset + 9 bytes.
bool CheckPartNumberPattern(CGenView& view, const uint8_t* header, size_t size, size_t offset);
