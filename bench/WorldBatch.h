// A synthetic world-size batch file: airports with two runways and three frequencies each,
// intersections, NDBs and VORs in 200 countries, with random idents (a fixed seed, so every run
// makes the same file). At scale 1.0 it adds about 505,000 records in 377,000 lines; a scale
// cuts every kind of line in proportion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace bench {

struct WorldBatch {
    std::string text;
    int lines = 0;
    int records = 0;   // the records the lines add, countries and names included
};

inline WorldBatch MakeWorldBatch(double scale) {
    constexpr int kCountries = 200;
    const int airports = int(25000 * scale);
    const int intersections = int(200000 * scale);
    const int ndbs = int(15000 * scale);
    const int vors = int(12000 * scale);

    WorldBatch out;
    std::mt19937 random(20261212);
    auto below = [&](int n) { return int(random() % uint32_t(n)); };
    // An ident of `length` letters not used before with the same country.
    std::set<std::pair<std::string, int>> used;
    auto ident = [&](int length, int country) {
        for (;;) {
            std::string id;
            for (int i = 0; i < length; ++i) id += char('A' + below(26));
            if (used.emplace(id, country).second) return id;
        }
    };
    auto coordinate = [&](bool longitude) {
        const int whole = below(longitude ? 180 : 80);
        const char hemisphere = longitude ? (below(2) ? 'W' : 'E') : (below(2) ? 'S' : 'N');
        char text[32];
        std::snprintf(text, sizeof text, longitude ? "%c %03d~%06.3f" : "%c %02d~%06.3f", hemisphere, whole,
                      below(60000) / 1000.0);
        return std::string(text);
    };
    bool countrySeen[kCountries] = {};
    auto country = [&](int c) {
        if (!countrySeen[c]) ++out.records;
        countrySeen[c] = true;
        const std::string code{char('A' + c / 26), char('A' + c % 26)};
        return code + "-COUNTRY " + code;
    };
    auto add = [&](const std::string& line, int records) {
        out.text += line;
        out.text += "\r\n";
        ++out.lines;
        out.records += records;
    };
    // City and facility names are new for every airport and navaid: two name records each.
    for (int a = 0; a < airports; ++a) {
        const int c = below(kCountries);
        const std::string place = "|" + ident(4, c) + "|" + country(c);
        add("ADD|APT" + place + "|CITY " + std::to_string(a) + "|FIELD " + std::to_string(a) + "|" +
                coordinate(false) + "|" + coordinate(true) + "|" + std::to_string(below(9000)) + "|JA",
            3);
        add("ADD|RWY" + place + "|8000X150|09-27|hard|ft lts|0", 1);
        add("ADD|RWY" + place + "|5000X100|04L-22R|turf|pc lts|0", 1);
        add("ADD|FRQ" + place + "|TOWER|118.70|R:090-270 BELOW 3000", 2);
        add("ADD|FRQ" + place + "|GROUND|121.90", 1);
        add("ADD|FRQ" + place + "|ATIS|127.25|M", 1);
    }
    for (int i = 0; i < intersections; ++i) {
        const int c = below(kCountries);
        add("ADD|INT|" + ident(5, c) + "|" + country(c) + "|" + coordinate(false) + "|" + coordinate(true), 1);
    }
    auto navaid = [&](int n, const char* type, int length, auto tail) {
        for (int i = 0; i < n; ++i) {
            const int c = below(kCountries);
            add(std::string("ADD|") + type + "|" + ident(length, c) + "|" + country(c) + "|CITY N" +
                    std::to_string(i) + "|" + type + " " + std::to_string(i) + "|" + coordinate(false) + "|" +
                    coordinate(true) + "|" + tail(),
                3);
        }
    };
    navaid(ndbs, "NDB", 3, [&] { return std::to_string(200 + below(300)) + ".0"; });
    navaid(vors, "VOR", 3, [&] { return std::to_string(108 + below(10)) + ".20|VORDME|HIGH"; });
    return out;
}

}  // namespace bench
