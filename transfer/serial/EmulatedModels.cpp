#include "transfer/serial/EmulatedModels.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "common/CLocale.h"

const EmulatedModel EmulatedModelTable[kEmulatedModels] = {
    {"95 AVD", "95AVD", 22, "AVD", 203, 22, nullptr, 4},
    {"90 / 95 XL", "90/95XL", 45, "90", 206, 18, nullptr, 4},
    {"89", "89", 39, "89", 202, 18, nullptr, 4},
    {"III Pilot", " III Pilot", 71, "3P", 206, 106, "D155", 4},
    {"195", "195", 48, "195", 202, 39, nullptr, 4},
    {"92 / 190", "92/190", 112, "92", 206, 18, nullptr, 4},
    {"295", "295", 128, "295", 221, 103, "D108", 20},
    {"196", "196", 145, "196", 202, 103, "D109", 20},
    {"296", "296", 260, "296", 490, 103, "D109", 52},
    {"96", "96", 364, "96", 220, 103, "D109", 52},
    {"96C", "96C", 365, "96C", 221, 140, "D109", 52},
    {"396", "396", 402, "396", 271, 140, "D110", 52},
    {"496", "496/495", 595, "496", 271, 140, "D110", 52},
};

namespace {

// Further texts of the larger models: their built-in maps and data.
constexpr const char* kBuiltInData[] = {
    "Basemap Americas 2.10", "Aviation Database Not Loaded", "Terrain Database 1.05",
    "Obstacle Database 2.20", "Marine Points 1.00", "Tides Database 1.30",
};

// Protocols of the units that send an array: link, commands, waypoints, routes, tracks,
// proximity, almanac and laps. "W" stands for the unit's waypoint layout, the one its GAR files
// hold; the old layout has no track header and no route links. Real-time position data is not
// offered: the emulated unit has no position to send.
constexpr const char* kOldProtocols[] = {"P000", "L001", "A010", "A100", "W",    "A200", "D201",
                                         "W",    "A300", "D300", "A500", "D500", "A906", "D906"};
constexpr const char* kNewProtocols[] = {"P000", "L001", "A010", "A100", "W",    "A201", "D202", "W",    "D210",
                                         "A301", "D310", "D301", "A400", "W",    "A500", "D501", "A906", "D906"};

void PutU16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// Adds a zero-ended text cut to the room left before `size`.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    const size_t room = size - out.size();
    const size_t n = std::min(text.size(), room - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> ProductDataPayload(int model) {
    const EmulatedModel& m = EmulatedModelTable[model];
    const size_t size = static_cast<size_t>(m.productDataSize);
    std::vector<uint8_t> out;
    PutU16(out, m.productId);
    PutU16(out, m.version);
    PutText(out, StringFormatC("GPS %s %d.%02d", m.word, m.version / 100, m.version % 100), size);
    for (size_t i = 0; out.size() + 8 <= size; i = (i + 1) % std::size(kBuiltInData)) PutText(out, kBuiltInData[i], size);
    // The last text is padded with blanks to the payload's size.
    while (out.size() < size) out.insert(out.end() - 1, ' ');
    return out;
}

std::vector<uint8_t> ProtocolArrayPayload(int model) {
    const char* const waypoints = EmulatedModelTable[model].waypointLayout;
    std::vector<uint8_t> out;
    if (waypoints == nullptr) return out;
    // D150 to D155 are the old fixed layouts, D108 to D110 the new ones.
    const bool old = std::atoi(waypoints + 1) >= 150;
    const std::span<const char* const> list = old ? std::span<const char* const>(kOldProtocols) : kNewProtocols;
    for (const char* entry : list) {
        if (entry[0] == 'W') entry = waypoints;
        out.push_back(static_cast<uint8_t>(entry[0]));
        PutU16(out, std::atoi(entry + 1));
    }
    return out;
}

uint32_t EmulatedSerialNumber(int model) { return 3300000000u + static_cast<uint32_t>(EmulatedModelTable[model].productId); }

std::vector<uint8_t> UnitIdPayload(int model) {
    const uint32_t serial = EmulatedSerialNumber(model);
    std::vector<uint8_t> out{static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8),
                             static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 24)};
    for (int i = 4; i < EmulatedModelTable[model].unitIdSize; ++i) out.push_back(static_cast<uint8_t>(i));
    return out;
}
