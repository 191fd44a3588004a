/*
 * Caches the database's country ids and name texts by number, plus one airport, for the lines of
 * one batch run. Begin must run first: it sets complete_, after which a miss in either map is
 * final and no database read follows. Before Begin, a miss reads the database and caches what it
 * finds, not-found answers included. Airport answers a repeated ident and country from the airport
 * it last held, and tracks the current APT record number.
 */
#include "gen/batch/BatchSession.h"

#include <cstring>

#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"

void BatchSession::Reset() {
    countries_.clear();
    names_.Clear();
    complete_ = false;
    ForgetAirport();
    // With -1, the next airport write searches the APT file first.
    currentAirport_ = -1;
}

void BatchSession::Begin() {
    Reset();
    CountryRecord country{};
    BatchUseFile<CountryRecord>();
    dbif_index<CountryRecord>("csno");
    if (dbif_first(country)) {
        // The cid is read up to its first NUL or its full size, so an id that fills the array is
        // not cut. Ids that are the same keep the last csno read.
        do countries_[std::string(country.cid, strnlen(country.cid, sizeof country.cid))] = country.csno;
        while (dbif_next(country));
    }
    NameRecord name{};
    BatchUseFile<NameRecord>();
    dbif_index<NameRecord>("nsno");
    if (dbif_first(name)) {
        do names_.Set(std::string_view(name.nname, strnlen(name.nname, sizeof name.nname)), name.nsno);
        while (dbif_next(name));
    }
    complete_ = true;
}

int32_t BatchSession::CountryOf(std::string_view field) {
    std::string id = CountryIdOf(field);
    auto it = countries_.find(id);
    if (it != countries_.end()) return it->second;
    if (complete_) return -1;
    int32_t csno = FindCountryId(field);
    // A -1 is cached too, so each missing country is read from the database only once.
    countries_.emplace(std::move(id), csno);
    return csno;
}

void BatchSession::NoteCountry(std::string_view field, int32_t csno) { countries_[CountryIdOf(field)] = csno; }

int32_t BatchSession::NameOf(const std::string& text) {
    // Unset name text gets kNameUnset without any lookup.
    if (IsUnsetName(text)) return kNameUnset;
    if (const int32_t* known = names_.Find(text)) return *known;
    if (complete_) return kNameAbsent;
    int32_t nsno = FindNameNumber(text);
    names_.Set(text, nsno);
    return nsno;
}

void BatchSession::NoteName(const std::string& text, int32_t nsno) { names_.Set(text, nsno); }

bool BatchSession::Airport(std::string_view ident, int32_t csno, AptRecord* out) {
    if (csno < 0) return false;
    char key[8] = {};
    // At most 7 characters are copied, so the 8th byte of the key stays zero.
    std::memcpy(key, ident.data(), ident.size() < 8 ? ident.size() : 7);
    if (hasAirport_ && airport_.acountry == csno && std::memcmp(airport_.aident, key, sizeof key) == 0) {
        *out = airport_;
        return true;
    }
    const bool found = FindAirport(ident, csno, out);
    // A miss clears the current record number but keeps the held airport.
    currentAirport_ = found ? out->asno : -1;
    if (found) NoteAirport(*out);
    return found;
}

void BatchSession::NoteAirport(const AptRecord& airport) {
    airport_ = airport;
    hasAirport_ = true;
}

void BatchSession::ForgetAirport() { hasAirport_ = false; }
