// Waypoints, routes and tracks of a unit reached as a drive, exchanged as GPX files in its
// "GPX" folder: read out of "Current.gpx", written as "Temp.gpx" (or "Temp1.gpx", ...) for the
// unit to take in.
#pragma once

#include <string>

// The element of a GPX file that a database is: 1 waypoints, 2 routes, 5 tracks.
struct GpxElement {
    const char* tag;   // "wpt"
    const char* name;  // "USR Waypoints", in messages
};
// Null for a database that has no GPX element.
const GpxElement* GpxElementOf(int database);

// The unit's Current.gpx reduced to its head and the chosen elements (children of the gpx root),
// closed by the root's end tag, each copied byte for byte. The head runs from the start of the
// file to the end of the root's last child before its first wpt, rte or trk (GPX 1.1: through
// "</metadata>"; GPX 1.0: its name, time, bounds, ...), or to the end of the root's start tag.
// False with the message when the file is not well-formed XML or not GPX.
bool ExtractGpxElements(const std::string& current, const GpxElement& element, std::string& out, std::string& error);

// Reads `current` and writes what ExtractGpxElements gives into `output` (replaced whole).
bool ReadDriveGpx(const std::string& current, const GpxElement& element, const std::string& output,
                  std::string& error);

// Writes the GPX file `input` (well-formed GPX holding at least one of the chosen elements) into
// `folder` beside its Current.gpx: the temporaries there that
// are older than Current.gpx are deleted first, then the file takes the first free name of
// "Temp.gpx", "Temp1.gpx", ...; the name written in `written`.
[[nodiscard]] bool WriteDriveGpx(const std::string& folder, const GpxElement& element, const std::string& input,
                   std::string& written, std::string& error);
