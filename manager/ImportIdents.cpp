/*
 * Gives each waypoint of one imported file its user-waypoint ident. Reserve runs over the whole
 * file first and records every name's cut ident and its last place. Take then runs in file order
 * and gives a name its cut ident when Holder finds that ident free; otherwise it gives the first
 * numbered ident Holder allows. The owner_ and given_ maps make a repeated name get the ident it
 * got before. Holder checks, in order, the file's own owners, then the reserved cuts (numbered
 * idents only), then the database through stored_. Report afterwards shows the blank count and the
 * renamed list.
 */
#include "manager/ImportIdents.h"

#include <cstdlib>

#include "dblib/dfUSR.h"
#include "manager/ImportRecords.h"
#include "platform/MessageBox.h"

namespace {

// Two places this close are one: a position written to a file and read back moves by less.
constexpr int64_t kSamePlace = 0x100;

// Both coordinates must differ by at most kSamePlace circle units: 1000 and 1256 are one place,
// 1000 and 1257 are not. Widening to int64_t keeps the difference of two extreme int32 values from
// overflowing.
bool SamePlace(const ImportIdents::Place& a, const ImportIdents::Place& b) {
    return std::llabs(int64_t{a.first} - b.first) <= kSamePlace && std::llabs(int64_t{a.second} - b.second) <= kSamePlace;
}

}  // namespace

// ImportText at width_ stops at a NUL, turns control characters into blanks and trims trailing
// blanks, so a blank name cuts to an empty ident.
std::string ImportIdents::Cut(const std::string& name) const { return ImportText(name, width_); }

// reserved_ holds the cut ident, but places_ is keyed by the uncut name. A later Reserve of the
// same name overwrites the place, so the last place the file gives wins.
void ImportIdents::Reserve(const std::string& name, Place place) {
    reserved_.insert(Cut(name));
    places_[name] = place;
}

// A plain cut ident is always in reserved_, because its own name reserved it. The reserved_ check
// therefore applies only to numbered candidates, where it keeps WAYPOIN1 from taking an ident that
// a later name such as WAYPOIN1 cuts to.
std::string ImportIdents::Holder(const std::string& ident, const std::string& name, bool numbered) const {
    const auto owner = owner_.find(ident);
    if (owner != owner_.end()) return owner->second == name ? std::string() : owner->second;
    if (numbered && reserved_.count(ident)) return "a name of the file";
    if (!stored_) return {};
    const std::optional<Place> stored = stored_(ident);
    if (!stored) return {};
    // The name is the stored ident itself, or this waypoint was stored here before.
    if (ImportText(name, std::string::npos) == ident) return {};
    const auto place = places_.find(name);
    if (place != places_.end() && SamePlace(place->second, *stored)) return {};
    return "a stored waypoint";
}

std::string ImportIdents::Take(const std::string& name) {
    const std::string ident = Cut(name);
    // Blank names are counted before the given_ lookup, so each occurrence counts, repeats
    // included.
    if (ident.empty()) {
        ++blank_;
        return ident;
    }
    const auto given = given_.find(name);
    if (given != given_.end()) return given->second;
    const std::string holder = Holder(ident, name, false);
    if (holder.empty()) {
        owner_[ident] = name;
        given_[name] = ident;
        return ident;
    }
    // The numbered ident keeps the ident's head of width_ minus the number's digits, re-cut so a
    // trailing blank goes. With width 7, "ABCDE X" and n = 1 gives head "ABCDE " trimmed to
    // "ABCDE", so the result is "ABCDE1", which is 6 characters.
    for (unsigned n = 1;; ++n) {
        const std::string number = std::to_string(n);
        // The search stops once the number fills the whole width (n = 1000000 for width 7). The
        // cut ident is then returned without being recorded in owner_ or given_.
        if (number.size() >= width_) break;
        const std::string numbered = ImportText(ident.substr(0, width_ - number.size()), width_) + number;
        if (!Holder(numbered, name, true).empty()) continue;
        owner_[numbered] = name;
        given_[name] = numbered;
        renamed_.push_back(name + " as " + numbered + " (" + ident + " is " + holder + ")");
        return numbered;
    }
    return ident;
}

void ImportIdents::Report() const {
    if (blank_ == 1) platform::ShowMessage("1 waypoint had no ident and was left out");
    else if (blank_ > 1) platform::ShowMessage(std::to_string(blank_) + " waypoints had no ident and were left out");
    if (renamed_.empty()) return;
    ShowNameList(renamed_.size() == 1
                     ? std::string("1 waypoint's name cut to an ident another waypoint has; it was stored as:")
                     : std::to_string(renamed_.size()) +
                           " waypoints' names cut to an ident another waypoint has; they were stored as:",
                 renamed_);
}

// The lambda holds usr by reference, so usr must outlive the ImportIdents that uses it. Each
// lookup reselects the uident index and overwrites the record buffer, which moves the file's
// current record.
ImportIdents::StoredPlace StoredUserWaypoints(dfUSR& usr) {
    return [&usr](const std::string& ident) -> std::optional<ImportIdents::Place> {
        usr.SelectIndex("uident");
        SetField(usr.uident, ident);
        if (usr.Find() != 0) return std::nullopt;
        return ImportIdents::Place{usr.ulat, usr.ulong};
    };
}
