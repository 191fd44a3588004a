/*
 * Fills the framework's GenModel for the Tessily generator of the 696 family: names and version,
 * control-file section keywords, section combo texts, extra command-line switches, and the hooks
 * for confirmation lines, the compile filter and the family-image test; then it installs each
 * operation. Switch values and the SUA compile's Maximum Base live in one function-static
 * Settings696 reached through TessilySettings(), which ApplySwitch696 and CompileFilter696 both
 * write. Create ISAM is handed the listing hook's shared state, so it takes the image that was
 * loaded when the operation opened it.
 */
#include "gen696/SuaKinds696.h"
#include "gen696/Tessily696.h"

#include <fcntl.h>

#include <cstdlib>

#include "common/CLocale.h"
#include "gen/api/App.h"
#include "gen/api/Batch.h"
#include "gen/api/Listing.h"
#include "gen/api/Model.h"
#include "gen696/Batch696.h"
#include "gen696/Comp696Dialog.h"
#include "gen696/CompileAirway696.h"
#include "gen696/CompileApproach696.h"
#include "gen696/CompileSua696.h"
#include "gen696/CreateImage696.h"
#include "gen696/CreateIsam696.h"
#include "gen696/Listing696.h"
#include "gen696/Settings696.h"
#include "gen696/SourceImage696.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

// Built on first use and kept for the life of the process; ApplySwitch696 and CompileFilter696
// change this same instance.
Settings696& TessilySettings() {
    static Settings696 settings;
    return settings;
}

namespace {


// Names for the listing confirmation, indexed by the operation's section number (0-11). Entry 0
// differs from the model's combo text "Image Title".
const char* const kListedSections[12] = {"Eprom Title", "Countries", "Names", "APTs",       "INTs",        "NDBs",
                                         "VORs",        "SUAs",      "FSSs",  "ARTCCs",     "Approaches",  "Airways"};

std::string Format(const char* format, const std::string& value) { return StringFormatC(format, value.c_str()); }

// The confirmation lines that differ from the framework's: no title line for Create Image, the
// airways section, the SUA+ files and the airway compiler.
bool Confirmation696(CGenView& view, int mode) {
    // A view without a document still gets its true or false answer; add then drops the lines, but
    // the choice of who writes them is unchanged.
    CGenDoc* doc = DocumentOf(view);
    auto add = [doc](const std::string& line) {
        if (doc) doc->AddLine(line);
    };
    CGenApp& app = AppOf(view);
    const std::string& fileName = OperationFileOf(view);
    std::string filters;
    switch (mode) {
    case kModeCreateImage:
        add("You have chosen to create a new Binary Image File");
        add(Format("'%s' from the ISAM database.", fileName));
        // The filter line is added only when FormatFiltersText reports a positive count for this
        // mode.
        if (FormatFiltersText(filters, mode, SettingsOf(app)) > 0) add(filters);
        break;
    case kModeList: {
        const int section = OperationSectionOf(view);
        // A section outside 0-11 is listed under entry 0, so kListedSections is never indexed out
        // of range; section 12, for example, gives "Eprom Title".
        const int s = section >= 0 && section < 12 ? section : 0;
        add(std::string("The '") + kListedSections[s] + "' section of file '" + fileName + "' will be listed");
        break;
    }
    case kModeCompileSua:
        // Unattended runs name SUA+.dat; interactive ones name NewSUA+.dat.
        add(std::string("You have chosen to create file \"") +
            (ControlOf(app).Unattended() ? "SUA+.dat" : "NewSUA+.dat") + "\"");
        if (FormatFiltersText(filters, mode, SettingsOf(app)) > 0) add(filters);
        add(Format("from the text file '%s'", fileName));
        break;
    case kModeCompileAwy:
        add("You have chosen to re-create the ISAM airways files");
        add(Format("from the text file '%s'", fileName));
        break;
    default:
        // Create ISAM, Batch Update and CompileAPR: the framework's lines.
        return false;
    }
    // true: the lines above stand in place of the framework's.
    return true;
}

// Runs before a compile. Every mode except SUA compile only sets briefApts and goes ahead. SUA
// compile asks for Maximum Base, seeded with the last accepted value unless that is 0, and stores
// the result in both setting sets.
bool CompileFilter696(CGenApp& app, int mode) {
    GenSettings& s = SettingsOf(app);
    if (mode != kModeCompileSua) {
        s.briefApts = true;
        return true;
    }
    Settings696& t = TessilySettings();
    Comp696Dialog dialog;
    if (t.maxBase != 0) dialog.maxBase = std::to_string(t.maxBase);
    ControlRun& run = ControlOf(app);
    for (;;) {
        const bool unattended = run.Unattended();
        // During a control-file run, the current entry's value replaces the dialog's text on each
        // pass. An unattended run therefore never edits the value.
        if (run.Running()) dialog.maxBase = run.Current().maxBase;
        // Cancel stops the operation; unattended runs never show the dialog.
        if (!unattended && dialog.RunModal() != platform::kIdOk) return false;
        const int value = std::atoi(dialog.maxBase.c_str());
        // Read as an integer by atoi: 300 passes, while 250 leaves 50 and is refused.
        if (value % 100 != 0) {
            if (unattended) {
                // The file's value cannot be corrected: the operation is not started.
                if (CGenDoc* doc = ViewDocumentOf(app)) {
                    doc->AddLine("Maximum Base must be a multiple of 100");
                }
                return false;
            }
            platform::ShowMessage("Maximum Base must be a multiple of 100");
            // Interactive: the dialog opens again holding the text just entered, unless a running
            // control file resets it.
            continue;
        }
        t.maxBase = value;
        s.maxBase = value;
        return true;
    }
}

}  // namespace

// Indexed by batch result code: 0 is "(DONE)", 19 is "(OK)", and 21, the last of the 22 texts, is
// "INTERNAL ERROR".
const std::vector<std::string>& BatchResultTexts696() {
    static const std::vector<std::string> texts = {
        "(DONE)",  "(ABS)",   "(MODIFIED)", "ERR-NU",  "ERR-FC",  "ERR-F1",  "ERR-F2",  "ERR-F3",
        "ERR-CID", "ERR-CTY", "ERR-FAC",    "ERR-LAT", "ERR_LNG", "ERR-CSP", "ERR-VOR", "ERR-RWY",
        "ERR-LIT", "ERR-SFC", "ERR-FRQ",    "(OK)",    "ERR-PIC", "INTERNAL ERROR"};
    return texts;
}

// Searches both columns of the 16 rows of kSuaKinds696. A match in column 0 gives 32 + row; a
// match in column 1 gives 64 + row, so row 2 found in column 1 gives 66. The first row that
// matches in either column wins, and no match gives 0.
int SuaKindCode696(const std::string& name) {
    for (int row = 0; row < 16; ++row) {
        if (name == kSuaKinds696[row][0]) return 32 + row;
        if (name == kSuaKinds696[row][1]) return 64 + row;
    }
    return 0;
}

// Returns true for each of its six switches, whether or not the value changed anything. -NCD and
// -X count their uses rather than set a flag.
bool ApplySwitch696(const std::string& name, const std::string& value) {
    Settings696& s = TessilySettings();
    if (name == "-ATL") {
        s.areaCode = 19;
    } else if (name == "-AMR") {
        s.areaCode = 17;
    } else if (name == "-PAC") {
        s.areaCode = 20;
    } else if (name == "-NCD") {
        ++s.keepHeaderDates;
    } else if (name == "-X") {
        ++s.invertFilters;
    } else if (name == "-SUAT") {
        // Only the first -SUAT with a value sets the kind. An unknown name still marks the kind as
        // chosen, with code 0, and every later -SUAT is then ignored.
        if (!value.empty() && !s.suaKindChosen) {
            s.suaKindChosen = true;
            s.suaKind = SuaKindCode696(value);
        }
    } else {
        return false;
    }
    return true;
}


void InstallTessily(GenModel& model) {
    model.name = "Tessily";
    model.version = kTessilyVersion;
    model.programFile = "tessily";
    model.summary =
        "Builds database images of the 696 family from the aeronautical database in db50 and its section files, "
        "reads images back into it, applies batch updates, compiles airspace, airway and approach text and lists "
        "images.";
    model.modeKeywords[kModeCompileAwy] = "CompileAWY";
    // Control-file section keywords mapped to section numbers; sections 1 and 2 have no keyword.
    model.controlSections = {{"TIT", 0}, {"APT", 3}, {"INT", 4}, {"NDB", 5}, {"VOR", 6}, {"SUA", 7},
                             {"FSS", 8}, {"TCC", 9}, {"APR", 10}, {"AWY", 11}};
    model.sectionComboTexts = {"Image Title", "Countries", "Names",  "APTs",       "INTs",      "NDBs",
                               "VORs",        "SUAs",      "FSSs",   "ARTCCs",     "Approaches", "Airways"};
    model.confirmation = Confirmation696;
    model.compileFilter = CompileFilter696;
    model.ignoredSwitches = {"-NOTRAINING", "-P"};
    using platform::SwitchValue;
    model.extraSwitches = {
        {"-ATL", SwitchValue::None, "", "area code 19 in the image header"},
        {"-AMR", SwitchValue::None, "", "area code 17 in the image header"},
        {"-PAC", SwitchValue::None, "", "area code 20 in the image header"},
        {"-NCD", SwitchValue::None, "", "keep the header's dates"},
        {"-X", SwitchValue::None, "", "invert the listing filters"},
        {"-SUAT", SwitchValue::Rest, "KIND", "SUA listing: only that kind (the last switch)"},
    };
    // ApplySwitch696's result is dropped here.
    model.onExtraSwitch = [](CGenApp&, const platform::SwitchUse& use) {
        ApplySwitch696(use.decl->name, use.value);
    };
    // Every file passes the image-type check; telling the family's images from other files is left
    // to isFamilyImage.
    model.checkImageType = [](CGenView&, const std::string&, int) { return true; };
    model.isFamilyImage = [](const std::string& path, int* readError) {
        const int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
        // If the open fails, the hook returns false without writing *readError.
        if (fd < 0) return false;
        // Its layout tells the family: a file whose seal is damaged is still the family's image.
        SourceImage696 image;
        image.SkipSealCheck();
        // With the seal check skipped, Load does not read the seal and keeps no copy of the file,
        // so this test needs no pass over a large file's contents.
        const bool sound = image.Load(fd, path).ok();   // only whether the file is one of the family's
        *readError = image.ReadError();
        // Closed on both outcomes; the image object holds the descriptor number only.
        platform::CloseQuietly(fd);
        return sound;
    };
    InstallBatchUpdate(model, BatchHandlers696());
    InstallCreateImage696(model);
    // Create ISAM takes the image the listing hook loaded when the operation opened it: it is
    // read once.
    const std::shared_ptr<const ListingState696> listing = InstallListing696(model);
    // The lambda holds the listing state by shared_ptr, so that state outlives this function. It
    // returns the source loaded for the operation's image descriptor.
    InstallCreateIsam696(model, [listing](const OperationContext& c) { return LoadedSource696(*listing, c.imageFd); });
    InstallCompileSua696(model);
    InstallCompileAirway696(model);
    InstallCompileApproach696(model);
    InstallSaveAs(model);
}
