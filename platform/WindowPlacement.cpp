/*
 * Window placements are stored as one comma-separated text of ten numbers under a fixed section
 * and value. Format and Parse convert between the struct and the text, and the read and save
 * helpers add the settings store. The frame-level helpers skip minimised frames and never store a
 * maximised placement.
 */
#include "platform/WindowPlacement.h"

#include <cstdio>

namespace platform {

std::string FormatWindowPlacement(const WindowPlacement& p) {
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minPosition.x,
                  p.minPosition.y, p.maxPosition.x, p.maxPosition.y, p.normal.left, p.normal.top,
                  p.normal.right, p.normal.bottom);
    // Ten values of at most eleven characters each, plus nine commas, stay well within 160 bytes.
    return text;
}

bool ParseWindowPlacement(const std::string& text, WindowPlacement& placement) {
    // Read into a local copy, so a partial match leaves the caller's placement unchanged. Any text
    // after the tenth number is ignored.
    WindowPlacement p;
    int n = std::sscanf(text.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &p.flags, &p.showCmd, &p.minPosition.x,
                        &p.minPosition.y, &p.maxPosition.x, &p.maxPosition.y, &p.normal.left, &p.normal.top,
                        &p.normal.right, &p.normal.bottom);
    if (n != 10) return false;
    placement = p;
    return true;
}

bool ReadWindowPlacement(const Settings& settings, WindowPlacement& placement) {
    auto value = settings.Find(kPlacementSection, kPlacementValue);
    return value && ParseWindowPlacement(*value, placement);
}

bool SaveWindowPos(Settings& settings, const WindowPlacement& placement) {
    // Flag 2 means maximised: such a placement is never written.
    if (placement.flags & 2) return false;
    return settings.WriteString(kPlacementSection, kPlacementValue, FormatWindowPlacement(placement));
}

void WriteWindowPlacement(const Frame& frame, Settings& settings) {
    if (frame.IsMinimized()) return;
    WindowPlacement placement;
    if (!frame.GetWindowPlacement(placement)) return;
    // Flags are reset here, so a maximised close reaches SaveWindowPos with flag 2 and writes
    // nothing.
    placement.flags = frame.IsMaximized() ? 2 : 0;
    // A window position not kept costs the user nothing but the next start's layout.
    (void)SaveWindowPos(settings, placement);
}

void RestoreWindowPlacement(Frame& frame, const Settings& settings) {
    WindowPlacement placement;
    if (ReadWindowPlacement(settings, placement)) frame.SetWindowPlacement(placement);
}

}  // namespace platform
