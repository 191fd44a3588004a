/*
 * Maps Save As choices to file names: the dialog's type table, the rows each listing kind offers,
 * substring flags read from a name, the refusals of names kept for other listings, and the type's
 * pattern added to a bare name. Every name check works on the base name of the normalized path, so
 * a folder's name never sets a flag. The row numbers of SaveAsRow index the table directly.
 */
#include "gen/listing/SaveAsFormat.h"

#include "gen/shell/OperationContext.h"
#include "platform/FileSystem.h"

// Entry i describes SaveAsRow i, so the entries must stay in the enum's order; WithTypePattern
// appends a pattern's text after its leading '*'.
const SaveAsType kSaveAsTypeTable[kSaveAsTypeCount] = {
    {"Text File [*.txt]", "*.txt"},
    {"Batch File [*bat.txt]", "*bat.txt"},
    {"Text Dump File [*txt.all]", "*txt.all"},
    {"Batch Dump [*bat.all]", "*bat.all"},
    {"SUA Dump [*sua.all]", "*sua.all"},
    {"FSS/TCC Dump [*tcc.all]", "*tcc.all"},
    {"Approach Dump [*apr.all]", "*apr.all"},
    {"SBS Waypoint File[*sbs.txt]", "*sbs.txt"},
    {"SBS Waypoint Dump[*sbs.all]", "*sbs.all"},
    {"SBS SUA Dump [*sbs.out]", "*sbs.out"},
    {"Airways Dump [*awy.all]", "*awy.all"},
    {"All Files [*.*]", "*.*"},
};

namespace {

bool Holds(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

// Relies on the APT, INT, NDB and VOR kinds being consecutive values.
bool PointKind(int kind) { return kind >= kListApts && kind <= kListVors; }

}  // namespace

// Kind-specific rows come first; Text and All Files end every list, so an unknown kind offers only
// those two.
std::vector<int> SaveAsTypesOffered(int kind) {
    std::vector<int> rows;
    if (PointKind(kind)) {
        rows = {kSaveBatch, kSaveTextDump, kSaveBatchDump, kSaveSbsFile, kSaveSbsDump};
    } else if (kind == kListSuas) {
        rows = {kSaveSuaDump, kSaveSbsSuaDump};
    } else if (kind == kListFss || kind == kListArtccs) {
        rows = {kSaveTccDump};
    } else if (kind == kListApproaches) {
        rows = {kSaveApproachDump};
    } else if (kind == kListAirways) {
        rows = {kSaveAirwayDump};
    }
    rows.push_back(kSaveText);
    rows.push_back(kSaveAllFiles);
    return rows;
}

SaveAsNameFlags SaveAsNameFlags::Of(const std::string& path) {
    const std::string name = platform::BaseName(platform::NormalizePath(path));
    SaveAsNameFlags f;
    f.bat = Holds(name, "bat.");
    f.sbs = Holds(name, "sbs.");
    f.txt = Holds(name, "txt.");
    f.all = Holds(name, ".all");
    f.out = Holds(name, ".out");
    return f;
}

// Each matching rule overwrites `message`, so the last match wins; only the airway rule returns at
// once. Example: for an SUA listing, "xsbs.all" has sbs without out, so the point-dump refusal is
// given, while "xsbs.out" matches no rule and gives "".
std::string SaveAsReservedMessage(int kind, const std::string& path) {
    const std::string name = platform::BaseName(platform::NormalizePath(path));
    const SaveAsNameFlags f = SaveAsNameFlags::Of(path);
    if (kind != kListAirways && Holds(name, "awy.")) return "Format reserved for Airway dumps";
    std::string message;
    if (!PointKind(kind)) {
        if (f.bat) message = kNotBatchConvertible;
        // "txt." is allowed for the airways listing, so it may use names such as *txt.all.
        if ((f.txt && kind != kListAirways) || (f.sbs && !f.out)) message = "Format reserved for APT/INT/NDB/VOR dumps";
    }
    if (kind != kListSuas && (Holds(name, "sua.") || (f.sbs && f.out))) message = "Format reserved for SUA dumps";
    if (kind != kListFss && kind != kListArtccs && Holds(name, "tcc.")) {
        message = "Format reserved for FSS or TCC dumps";
    }
    if (kind != kListApproaches && Holds(name, "apr.")) message = "Format reserved for Approach dumps";
    return message;
}

bool IsRegionFileName(const std::string& path) {
    const std::string name = platform::BaseName(platform::NormalizePath(path));
    // Searching from index 1 means a name that only begins with ".rg1" does not count.
    return name.size() > 1 && name.find(".rg1", 1) != std::string::npos;
}

std::string WithTypePattern(const std::string& path, int row) {
    // These two rows, and rows out of range, leave the path as typed.
    if (row < 0 || row >= kSaveAsTypeCount || row == kSaveSbsSuaDump || row == kSaveAllFiles) return path;
    const std::string name = platform::BaseName(platform::NormalizePath(path));
    // A '.' at index 0 still counts as no extension; an empty base name is left alone.
    if (name.empty() || name.find('.', 1) != std::string::npos) return path;
    // Example: "route" with the Batch File row becomes "routebat.txt".
    return path + (kSaveAsTypeTable[row].pattern + 1);
}
