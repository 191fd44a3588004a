// The batch handlers whose rules differ in the 92/190 family: RWY lines of exactly 9 fields,
// user-waypoint idents of at most 6 characters, and frequency restrictions without "UNK20 ".
// A runway picture given as one hex word is the runway's diagram word in the 92/190 and the
// 90/95 XL family alike, as their listings and dumps show it.
#pragma once

#include <cstdint>
#include <string_view>

#include "gen/api/Batch.h"

constexpr size_t kUserIdentLimit92 = 6;

// A picture field of one hex word of 1 to 8 digits (not the framework's "0"): its value.
bool ReadPictureWord(std::string_view text, uint32_t* word);

// The framework's ADD RWY, except that a picture field of one hex word is stored as the
// runway's diagram word: rpic, with rflags -1 and rpicst 0.
int BatchAddRwyPictureWord(BatchContext& c);

int BatchAddUpdRWY92(BatchContext& c);
int BatchAddUpdUSR92(BatchContext& c);
int BatchAddUpdFRQ92(BatchContext& c);

// The framework's handlers with the three above in their places.
BatchHandlerTable BatchHandlers92();
// The framework's handlers with BatchAddRwyPictureWord for RWY (the 90/95 XL family).
BatchHandlerTable BatchHandlers90();
