/*
 * Saves the merged records in one of five formats. Each table entry ties a dialog index and a --to
 * KIND to an extension, a kind name, the detected kind, a version need and a writer.
 * SaveFlarmMemory appends a missing extension, refuses non-regular files and asks before
 * overwriting. It also asks for a missing version, formats the whole file into a string, and only
 * then replaces the file on disk.
 */
#include "sidedata/flarm/FlarmSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/FileKind.h"
#include "platform/FileSystem.h"
#include "sidedata/flarm/ButterflyFile.h"
#include "sidedata/flarm/DbTextFile.h"
#include "sidedata/flarm/FlarmMemory.h"
#include "sidedata/flarm/FlarmViewFile.h"
#include "sidedata/flarm/HexFlnFile.h"
#include "sidedata/flarm/ShiftedXmlFile.h"

namespace {

// Adapters that give the writers which ignore the path the table's signature. The DB text writer
// uses the path for its OGN filter.
int WriteButterfly(FlarmMemory& m, const std::string&, std::string& out) { return WriteButterflyFile(m, out); }
int WriteFlarmView(FlarmMemory& m, const std::string&, std::string& out) { return WriteFlarmViewFile(m, out); }
int WriteHexFln(FlarmMemory& m, const std::string&, std::string& out) { return WriteHexFlnFile(m, out); }
int WriteShiftedXml(FlarmMemory& m, const std::string&, std::string& out) { return WriteShiftedXmlFile(m, out); }

}  // namespace

// Dialog order: FlarmSaveTypeByOption returns entry index + 1, and SaveFlarmMemory takes typeIndex
// - 1.
const FlarmSaveType kFlarmSaveTypes[kFlarmSaveTypeCount] = {
    {"Butterfly [*.bfn]", "*.bfn", ".bfn", "Butterfly", "bfn", kKindButterfly, true, WriteButterfly},
    {"FlarmView [*.flx]", "*.flx", ".flx", "flarm.flx", "flx", kKindFlarmView, false, WriteFlarmView},
    {"WinPilot [*.fln]", "*.fln", ".fln", "hex fln", "winpilot", kKindHexFln, true, WriteHexFln},
    {"Naviter [*.fln]", "*.fln", ".fln", "xml+1 fln", "naviter", kKindShiftedXml, true, WriteShiftedXml},
    {"DB Text [*.txt]", "*.txt", ".txt", "db text", "dbtext", kKindDbText, false, WriteDbTextFile},
};

int FlarmSaveTypeByOption(const std::string& option) {
    for (int i = 0; i < kFlarmSaveTypeCount; ++i) {
        if (option == kFlarmSaveTypes[i].optionName) return i + 1;
    }
    return 0;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    if (platform::IsNonRegularFile(path)) {
        // Sets errno so the caller's strerror names the reason: EISDIR for a directory, EINVAL
        // otherwise.
        errno = platform::IsDirectory(path) ? EISDIR : EINVAL;
        return false;
    }
    platform::AtomicFile file;
    // The chain stops at the first failure: nothing is written after a failed Open, and Commit is
    // not reached after a failed Write.
    return file.Open(path, platform::AtomicFile::Start::Empty) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

FlarmSaveResult SaveFlarmMemory(FlarmMemory& memory, const std::string& chosen, int typeIndex,
                                const FlarmSaveHooks& hooks) {
    FlarmSaveResult result;
    result.path = chosen;
    if (typeIndex < 1 || typeIndex > kFlarmSaveTypeCount) {
        memory.List("Unknown file type");
        result.outcome = FlarmSaveOutcome::UnknownType;
        return result;
    }
    const FlarmSaveType& type = kFlarmSaveTypes[typeIndex - 1];
    std::string& path = result.path;
    std::string extension = type.extension;
    // Every extension has four characters and the test is case-sensitive: "out" becomes "out.txt"
    // and "out.txt" is kept, but "out.TXT" becomes "out.TXT.txt".
    if (path.size() < 4 || path.compare(path.size() - 4, 4, extension) != 0) path += extension;

    if (platform::IsNonRegularFile(path)) {
        memory.ListF("%s is not a regular file: it is not overwritten", path.c_str());
        result.outcome = FlarmSaveOutcome::OpenFailed;
        return result;
    }
    std::string existing;
    // When the file exists, the write goes to the path FileExists returned, and result.path
    // reports that path.
    if (platform::FileExists(path, &existing)) {
        char question[1100];
        std::snprintf(question, sizeof question, "Are you sure you want to overwrite %s ?", path.c_str());
        // With no hook, or a No answer, the result is NotWritten and nothing is listed or touched.
        if (!hooks.confirmOverwrite || !hooks.confirmOverwrite(question, path)) return result;
        path = existing;
    }
    memory.ListF("Writing a %s type file", type.kindName);
    // askVersion may fill memory.version; if it is still empty, the save returns NotWritten.
    if (type.needsVersion && memory.version.empty() && hooks.askVersion) hooks.askVersion();
    if (type.needsVersion && memory.version.empty()) return result;

    std::string bytes;
    // The record count comes from formatting the whole file in memory before the disk is touched.
    result.written = type.write(memory, path, bytes);
    if (!ReplaceFileContents(path, bytes)) {
        // EIO stands in when the failed step left errno at 0.
        memory.ListF("Unable to open %s: %s", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
        result.outcome = FlarmSaveOutcome::OpenFailed;
        // Nothing was saved, so the count is reset while the old file, if any, stays.
        result.written = 0;
        return result;
    }
    memory.ListF("Saved %d items as %s", result.written, path.c_str());
    memory.List("Writing Complete");
    memory.List("");
    result.outcome = FlarmSaveOutcome::Written;
    return result;
}
