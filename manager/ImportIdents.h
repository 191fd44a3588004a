// The idents of one imported file's user waypoints. A waypoint's ident is its name cut to the
// ident's width. When that ident is taken by another waypoint, of the file (an earlier one of
// another name) or of the database (one stored under it that is not this waypoint), the waypoint
// keeps the ident's head with its tail replaced by the lowest number 1, 2, ... that is free (no
// name of the file cuts to it, no other waypoint holds it): WAYPOINT1 is WAYPOIN, WAYPOINT2 then
// WAYPOI1. A stored waypoint is this waypoint when the name is its ident uncut, or when it lies
// where the file leaves the name. Waypoints of one name are one waypoint, the later amending the
// earlier. A waypoint whose name is blank has no ident: it is left out, and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class dfUSR;

class ImportIdents {
public:
    // Latitude and longitude in circle units.
    using Place = std::pair<int32_t, int32_t>;
    // The place of the waypoint the database holds under an ident, when it holds one.
    using StoredPlace = std::function<std::optional<Place>(const std::string& ident)>;

    // Without `stored`, only the file's own waypoints take idents.
    explicit ImportIdents(size_t width, StoredPlace stored = {}) : width_(width), stored_(std::move(stored)) {}

    // First every waypoint of the file, so that no numbered ident takes one a later name cuts
    // to, and each name's place is the last the file gives it.
    void Reserve(const std::string& name, Place place = {});
    // Then, in file order, each waypoint's ident (empty for a name that is blank).
    std::string Take(const std::string& name);
    // The messages naming the waypoints that were given a numbered ident, and counting those left
    // out for a blank name, when there are any.
    void Report() const;

private:
    std::string Cut(const std::string& name) const;
    // Who holds `ident` other than `name`: the other name of the file, "a stored waypoint", or
    // empty when it is free for `name`.
    std::string Holder(const std::string& ident, const std::string& name, bool numbered) const;

    size_t width_;
    StoredPlace stored_;
    std::set<std::string> reserved_;
    std::map<std::string, Place> places_;       // name -> where the file leaves it
    std::map<std::string, std::string> owner_;  // ident -> the name that took it
    std::map<std::string, std::string> given_;  // name -> its ident
    std::vector<std::string> renamed_;          // "WAYPOINT2 as WAYPOI1 (WAYPOIN is WAYPOINT1)"
    int blank_ = 0;
};

// The place of the user waypoint stored under an ident (user-waypoint file open), for
// ImportIdents.
ImportIdents::StoredPlace StoredUserWaypoints(dfUSR& usr);
