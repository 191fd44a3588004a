// The idents of one imported file's user waypoints. A waypoint's ident is its name cut to the
// ident's width; when an earlier waypoint of the file with another name has taken that ident, the
// later one keeps the ident's head with its tail replaced by the lowest number 1, 2, ... that no
// waypoint of the file has as ident (WAYPOINT1 is WAYPOIN, WAYPOINT2 then WAYPOI1). Waypoints of
// one name are one waypoint, the later amending the earlier. A waypoint whose name is blank has no
// ident: it is left out, and counted.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class ImportIdents {
public:
    explicit ImportIdents(size_t width) : width_(width) {}

    // First every name of the file, so that no numbered ident takes one a later name cuts to.
    void Reserve(const std::string& name);
    // Then, in file order, each waypoint's ident (empty for a name that is blank).
    std::string Take(const std::string& name);
    // The messages naming the waypoints that were given a numbered ident, and counting those left
    // out for a blank name, when there are any.
    void Report() const;

private:
    std::string Cut(const std::string& name) const;

    size_t width_;
    std::set<std::string> reserved_;
    std::map<std::string, std::string> owner_;  // ident -> the name that took it
    std::vector<std::string> renamed_;          // "WAYPOINT2 as WAYPOI1 (WAYPOIN is WAYPOINT1)"
    int blank_ = 0;
};
