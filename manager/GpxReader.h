// Reading user waypoints and routes from GPX 1.0 and 1.1 files, as XML (common/XmlReader): wpt
// and rte children of the gpx root, rtept children of rte, and their name, desc and sym children.
// Positions are taken from the lat and lon attributes; a point whose position does not parse or
// lies outside +-90/+-180 is left out and counted. A file that is not well-formed XML, or whose
// root is not gpx, is refused with a message and changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

class dfUSR;
class dfRTE;
class ImportRouteNumbers;

// Each wpt with a name becomes a user waypoint (ident: the name cut to 7 characters, numbered by
// the rule of ImportIdents where an earlier waypoint of the file took it; name: the description's
// first 31; symbol from sym with display byte 4; time word `now`), amending a known ident.
// Returns the number of points left out for their position.
int ReadGpxWaypoints(std::string_view text, dfUSR& usr, int32_t& highest, uint32_t now);
// Each rte becomes a new route: a title record (its name, else empty) and its rtept as user
// waypoints in order, past order 19 left out. Returns the number of points left out for their
// position. The routes still need renumbering.
int ReadGpxRoutes(std::string_view text, dfRTE& rte, int32_t& highest, ImportRouteNumbers& numbers);

// "%d GPX points had no valid position" when any were left out; an unattended run then ends
// with status 4.
void ReportGpxPointsLeftOut(int count);
