// The setup exchange of the view: the setup loop, the compile filters, the confirmation text,
// the "Are you SURE" question and the part-number pattern check.
#include "gen/shell/RunSetup.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Bits.h"
#include "gen/shell/AppImageFileUi.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/CGenSetupDlg.h"
#include "gen/shell/CGenView.h"
#include "common/COkGoDlg.h"
#include "gen/shell/CompileDialog.h"
#include "gen/shell/ControlFile.h"
#include "gen/image/Image.h"
#include "gen/image/ImageCheck.h"
#include "gen/image/ImageHalves.h"
#include "gen/image/ImageParams.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// Exact, case-sensitive suffix test. A text shorter than the tail gives false before any compare
// is made.
bool EndsWith(const std::string& text, const char* tail) {
    std::string t(tail);
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Shows the reason and counts the operation as not done. CannotOpen, by contrast, counts it as
// failed.
void Refuse(CGenApp& app, const std::string& text) {
    platform::ShowMessage(text);
    app.NoteOperationNotDone();
}

// An input that cannot be read: the operation fails.
void CannotOpen(CGenApp& app, const std::string& fileName, int err) {
    // The system's reason is appended to the message by WithReason, so the user sees why the open
    // failed and not only that it did.
    platform::ShowMessage(platform::WithReason("Cannot open " + fileName, err));
    app.NoteOperationFailed();
}

// Why an unattended Create Image must not write its image over the file (empty: it may). The
// file name a section carries over from one that read the file is an input, whatever it holds;
// an existing file that is not an image of the family is not the program's to replace. A file
// that could not be read to tell sets *readError to the system's reason.
std::string OverwriteRefusal(const CGenApp& app, const std::string& fileName, bool exists, int* readError) {
    // Only an unattended control run is checked here. An attended run asks "Are you SURE" in
    // RunSetup instead.
    const ControlRun& run = app.Control();
    if (!run.Unattended()) return "";
    // A name taken over from an earlier section has its mode in fileNameMode (negative when the
    // section names its own file). Any mode other than Create Image means that earlier section
    // read the file.
    const int namedBy = run.Current().fileNameMode;
    if (namedBy >= 0 && namedBy != kModeCreateImage) {
        return "No Filename= for the image: " + fileName + ", the input of an earlier section, is not overwritten";
    }
    // A file that does not exist yet may always be created.
    if (!exists) return "";
    const GenModel& model = app.Model();
    // The model's own family test is used when it has one. Otherwise the file is identified, and
    // its row kind must equal the model's code.
    if (model.isFamilyImage) {
        if (model.isFamilyImage(fileName, readError)) return "";
    } else {
        const ImageFileInfo info = IdentifyImageFile(fileName);
        *readError = info.readError;
        if (info.readError == 0 && info.row && info.row->kind == model.modelCode) return "";
    }
    // A read error is reported in place of the "not an image" text, since the file's kind could
    // not be told.
    if (*readError != 0) return platform::WithReason("Cannot read " + fileName, *readError);
    return fileName + " exists and is not an image of this unit family: it is not overwritten";
}

// The result goes through a 600-byte buffer, so longer texts are cut to 599 characters. The format
// must hold exactly one %s.
std::string Format(const char* format, const std::string& a) {
    char text[600];
    std::snprintf(text, sizeof text, format, a.c_str());
    return text;
}

// The twelve characters of a packed part number: 9 bytes reversed, 6 bits each, + 32.
std::string PartNumberChars(const uint8_t* packed) {
    // Nine bytes are 72 bits, exactly twelve 6-bit fields. Each field is 0..63, so the characters
    // run from space (0 + 32) to '_' (63 + 32). A field of 13 gives '-' (45), and a field of 16
    // gives '0' (48).
    uint8_t reversed[9];
    for (int i = 0; i < 9; ++i) reversed[i] = packed[8 - i];
    std::string chars(12, ' ');
    for (int k = 0; k < 12; ++k) chars[k] = static_cast<char>(GetBits(6 * k, 6, reversed) + 32);
    return chars;
}

// The default image-type check: the part number of the image header of the model's family.
bool DefaultImageTypeCheck(CGenView& view, const std::string&, int) {
    // Without image parameters or an open probe descriptor there is nothing to read, so the file
    // is accepted.
    const ImageParams* params = view.App().Model().imageParams;
    if (!params || view.probeFd < 0) return true;
    // The header is zeroed and at most 256 bytes are read from offset 0. A short file leaves the
    // remainder zero, but only the `got` bytes actually read are trusted below.
    uint8_t header[256] = {};
    size_t offset = params->partNumberOffset;
    long got = platform::ReadAt(view.probeFd, header, sizeof header, 0);
    // A failed read counts as a failure, not a refusal. EIO stands in when errno holds no reason.
    if (got < 0) {
        platform::ShowMessage(platform::WithReason("Cannot read " + view.fileName, errno != 0 ? errno : EIO));
        view.App().NoteOperationFailed();
        return false;
    }
    // The nine packed bytes must lie wholly inside what was read.
    if (offset + 9 > static_cast<size_t>(got)) {
        platform::ShowMessage(Format("%s is not an Orvanta Image file", view.fileName));
        return false;
    }
    std::string chars = PartNumberChars(header + offset);
    // Dashes at positions 3 and 9 are the quick sign of a part number. The full pattern is checked
    // next and may still ask the user.
    if (chars[3] != '-' || chars[9] != '-') {
        platform::ShowMessage(Format("%s is not an Orvanta Image file", view.fileName));
        return false;
    }
    return CheckPartNumberPattern(view, header, static_cast<size_t>(got), offset);
}

// Turns a container or a pair of region halves into a plain image of the family (a new ".img"
// file, which becomes the chosen file); a plain image is used as it is.
bool UsePlainImage(CGenApp& app, std::string& fileName) {
    // A model without image parameters has no halves or containers, so the chosen file is kept as
    // it is.
    const ImageParams* params = app.Model().imageParams;
    if (!params) return true;
    // The image listed last may be the ".img" file that a join rewrites.
    app.CloseImageFile();
    AppImageFileUi ui(app);
    Image image(*params);
    // The joined result's path replaces the caller's file name. RunSetup passes the view's
    // fileName, so the operation later opens the joined ".img" file.
    const JoinedImage joined = JoinImageHalves(fileName, app.Model().modelCode, ui, image);
    (void)image.Close();  // opened for reading only: nothing to commit
    if (!joined.open) return false;
    fileName = joined.path;
    return true;
}

}  // namespace

// ---- The setup loop ------------------------------------------------------------------------

void CGenView::RunSetup() {
    // Each pass of the loop takes one request, either from the current control section or from the
    // Setup dialog. The loop checks the request for its mode and returns only on Go or on a
    // cancelled dialog. Any refusal abandons the control run and goes round again.
    CGenDoc* doc = GetDoc();
    if (doc) doc->StartListing(nullptr, 0);
    CGenSetupDlg dialog(app_);
    dialog.listing = 0;
    ControlRun& run = app_.Control();
    for (;;) {
        // When no control section fills the dialog, the user is asked. Cancel ends the control run
        // and leaves the state as it was.
        if (!ApplyControlSection(app_, dialog)) {
            if (dialog.RunModal() != platform::kIdOk) {
                app_.AbandonControlRun();
                return;
            }
        }
        mode = dialog.mode;
        section = dialog.section;
        listing = dialog.listing != 0;
        // The title is cut to kSetupTitleLength, but an over-long file name is refused outright,
        // since a cut name would be a different file.
        title = dialog.title.substr(0, kSetupTitleLength);
        if (dialog.fileName.size() > kSetupFileNameLength) {
            Refuse(app_, "The file name is longer than 255 characters");
            app_.AbandonControlRun();
            continue;
        }
        fileName = dialog.fileName;

        // A folder is no file: it cannot be read, and it is not written over.
        bool exists = false;
        // EISDIR is the reason given when a folder is named. An empty name never reaches
        // CannotOpen, because each mode refuses it first.
        int openError = EISDIR;
        if (!fileName.empty() && !platform::IsDirectory(fileName)) {
            // probeFd stays open through the mode checks below, because DefaultImageTypeCheck
            // reads the header from it. It is closed once the pass's checks end.
            probeFd = platform::OpenFile(fileName, O_RDONLY, platform::Share::DenyNone);
            exists = probeFd >= 0;
            // errno is used only when the open failed (exists false). After a successful open it
            // is not read.
            openError = errno;
        }
        bool go = false;
        // A mode the model lacks is either confirmed and then ended at its first step by
        // RunModeStep, or refused, as the model chooses.
        if (!app_.Model().OffersMode(mode)) {
            // Without a driver the operation ends at its first step.
            if (app_.Model().otherModesDoneAtOnce) {
                go = ShowConfirmation(*this);
            } else {
                Refuse(app_, "This function not yet available");
            }
        } else {
            int readError = 0;
            switch (mode) {
            case kModeCreateImage:
                if (fileName.empty()) {
                    Refuse(app_, "You must choose a name for the image file");
                } else if (EndsWith(fileName, ".awp")) {
                    Refuse(app_, "Sorry, you cannot create a .awp file with Orvanta");
                } else if (const std::string why = OverwriteRefusal(app_, fileName, exists, &readError); !why.empty()) {
                    Refuse(app_, why);
                    // A file that could not even be read counts as failed as well as not done.
                    if (readError != 0) app_.NoteOperationFailed();
                } else if (exists && !run.Unattended() && !ConfirmAreYouSure("overwrite " + fileName)) {
                    app_.NoteOperationNotDone();
                } else if (AskCompileFilters(app_, mode)) {
                    go = ShowConfirmation(*this);
                } else {
                    app_.NoteOperationNotDone();
                }
                break;
            case kModeCreateIsam:
            case kModeList: {
                if (fileName.empty()) {
                    Refuse(app_, "You must choose an image file to supply the data");
                    break;
                }
                if (!exists) {
                    CannotOpen(app_, fileName, openError);
                    break;
                }
                const GenModel& model = app_.Model();
                bool accepted = model.checkImageType ? model.checkImageType(*this, fileName, model.modelCode)
                                                     : DefaultImageTypeCheck(*this, fileName, model.modelCode);
                if (!accepted) {
                    app_.NoteOperationNotDone();
                    break;
                }
                go = ShowConfirmation(*this);
                // The join runs only after the user says Go, so a cancelled request creates no
                // ".img" file.
                if (go && !UsePlainImage(app_, fileName)) {
                    go = false;
                    app_.NoteOperationNotDone();
                }
                break;
            }
            case kModeBatchUpdate:
                if (fileName.empty()) {
                    Refuse(app_, "You must choose a batch file to use");
                } else if (!exists) {
                    CannotOpen(app_, fileName, openError);
                } else {
                    go = ShowConfirmation(*this);
                }
                break;
            case kModeCompileSua:
            case kModeCompileTcc:
            case kModeCompileApr:
                if (fileName.empty()) {
                    Refuse(app_, "You must choose a text file to use");
                } else if (!exists) {
                    CannotOpen(app_, fileName, openError);
                } else if (AskCompileFilters(app_, mode)) {
                    go = ShowConfirmation(*this);
                } else {
                    app_.NoteOperationNotDone();
                }
                break;
            default:
                Refuse(app_, "This function not yet available");
                break;
            }
        }
        // The probe descriptor is closed on every path, whether Go or refused, so the next pass
        // starts with probeFd at -1.
        if (probeFd >= 0) platform::CloseQuietly(probeFd);
        probeFd = -1;
        if (go) {
            // The operation does not start here. On the next idle turn, OnIdle sees
            // kStateStartPending, sets the state to idle and calls StartOperation.
            app_.SetState(kStateStartPending);
            return;
        }
        app_.AbandonControlRun();
    }
}

// ---- Compile filters -----------------------------------------------------------------------

bool AskCompileFilters(CGenApp& app, int mode) {
    // A model with its own filter question replaces this one entirely, for every mode.
    if (app.Model().compileFilter) return app.Model().compileFilter(app, mode);
    // Only Create Image and the SUA and TCC compilers have filters. Every other mode passes at
    // once.
    if (mode != kModeCreateImage && mode != kModeCompileSua && mode != kModeCompileTcc) return true;
    GenSettings& s = app.Settings();
    const char* target = mode == kModeCreateImage ? "your new image"
                         : mode == kModeCompileSua ? "the NewSua.dat file"
                                                   : "the NewTcc.dat file";
    const char* extra = mode == kModeCompileSua ? " a max base altitude, and/or" : "";
    const char* what = mode == kModeCreateImage ? "Image Creation"
                       : mode == kModeCompileSua ? "SUA Compilation"
                                                 : "TCC Compilation";
    char text[300];
    std::snprintf(text, sizeof text,
                  "You may exclude data from %s by setting%s a \"required\" geographical rectangle.", target, extra);
    CompileDialog dialog;
    dialog.prompt = text;
    dialog.caption = std::string("Optional Filters for ") + what;
    // A maximum base of 0 leaves the field empty rather than showing "0".
    if (s.maxBase != 0) dialog.maxBase = std::to_string(s.maxBase);
    FormatRectangleTexts(s.limitRect, dialog.southWest, dialog.northEast, s);
    dialog.briefApts = s.briefApts;
    dialog.maxBaseEnabled = mode == kModeCompileSua;
    dialog.briefEnabled = mode == kModeCreateImage;

    ControlRun& run = app.Control();
    for (;;) {
        // On every pass of a control run, the section's values overwrite whatever the dialog
        // holds.
        if (run.Running()) {
            const ControlSection& section = run.Current();
            dialog.maxBase = section.maxBase;
            dialog.southWest = section.limitSW;
            dialog.northEast = section.limitNE;
            dialog.briefApts = section.briefApts != 0;
        }
        // An unattended run takes the section's values without showing the dialog.
        if (!run.Unattended() && dialog.RunModal() != platform::kIdOk) return false;
        // A text that is not a number gives 0, which passes the check. For example, 1200 is
        // accepted and 1250 is refused.
        s.maxBase = std::atoi(dialog.maxBase.c_str());
        if (s.maxBase % 100 != 0) {
            platform::ShowMessage("Maximum Base must be a multiple of 100");
            app.AbandonControlRun();
            continue;
        }
        // The flag is cleared first, so an error from an earlier pass does not refuse a corrected
        // rectangle.
        s.rectangleError = false;
        ParseFilterRectangle(s.limitRect, dialog.southWest, dialog.northEast, s);
        if (s.rectangleError) {
            app.AbandonControlRun();
            continue;
        }
        s.briefApts = dialog.briefApts;
        return true;
    }
}

// ---- Confirmation --------------------------------------------------------------------------

bool ShowConfirmation(CGenView& view) {
    CGenApp& app = view.App();
    CGenDoc* doc = view.GetDoc();
    auto add = [doc](const std::string& line) {
        if (doc) doc->AddLine(line);
    };
    const GenModel& model = app.Model();
    const ControlRun& run = app.Control();
    add("");
    add(" ************* " + model.name + " " + model.version + " *************");
    add("");
    std::string filters;
    // A model confirmation that returns true has written its own lines, and the standard texts
    // below are skipped.
    if (!(model.confirmation && model.confirmation(view, view.mode))) {
        switch (view.mode) {
        case kModeCreateImage:
            add("You have chosen to create a new Binary Image File");
            add(Format("'%s' from the ISAM database.", view.fileName));
            if (FormatFiltersText(filters, view.mode, app.Settings()) > 0) add(filters);
            add("The title page of the new image will read \"" + view.title + "\"");
            break;
        case kModeCreateIsam:
            add("You have chosen to create a new ISAM Database");
            add(Format("from the binary image file '%s'", view.fileName));
            break;
        case kModeBatchUpdate:
            add("You have chosen to update the ISAM Database");
            add(Format("from the batch update file '%s'", view.fileName));
            break;
        case kModeList: {
            // The section indexes kSectionConfirmTexts. Anything outside 0..10 falls back to entry
            // 0.
            int s = view.section >= 0 && view.section < 11 ? view.section : 0;
            add(std::string("The '") + kSectionConfirmTexts[s] + "' section of file '" + view.fileName +
                "' will be listed");
            break;
        }
        case kModeCompileSua:
        case kModeCompileTcc: {
            bool sua = view.mode == kModeCompileSua;
            // Inside a control run the compiler writes SUA or tcc; otherwise it writes NewSUA or
            // NewTcc.
            std::string name = run.Running() ? (sua ? "SUA" : "tcc") : (sua ? "NewSUA" : "NewTcc");
            add("You have chosen to create file \"" + name + ".dat\"");
            if (FormatFiltersText(filters, view.mode, app.Settings()) > 0) add(filters);
            add(Format("from the text file '%s'", view.fileName));
            break;
        }
        case kModeCompileApr:
            add("You have chosen to update the ISAM approach files");
            add(Format("from the text file '%s'", view.fileName));
            break;
        default:
            break;
        }
    }
    // An unattended run confirms by itself, after writing the same lines to the document.
    if (run.Unattended()) {
        add("");
        return true;
    }
    add("CLICK THE 'GO' BUTTON WHEN READY");
    add("");
    COkGoDlg dialog(132, "Confirm Operation Details",
                    "Please check the requested operation details in the main window. ");
    // Any answer but OK cancels, ends the control run and counts the operation as not done.
    if (dialog.RunModal() == platform::kIdOk) return true;
    app.AbandonControlRun();
    app.NoteOperationNotDone();
    return false;
}

// ---- Questions and checks ------------------------------------------------------------------

bool ConfirmAreYouSure(const std::string& text) {
    // Only an explicit Yes counts as consent. No, or closing the box, gives false.
    return platform::ShowMessage("Are you SURE you want to " + text,
                                 {platform::Buttons::YesNo, platform::Icon::Question}) == platform::kIdYes;
}

bool CheckPartNumberPattern(CGenView& view, const uint8_t* header, size_t size, size_t offset) {
    // The nine packed bytes must lie within the header, or the pattern cannot be read.
    if (offset + 9 > size) return false;
    std::string text = PartNumberChars(header + offset);
    const char* chars = text.c_str();
    // In the pattern, 'x' wants a digit and 'X' a digit or the letter X. Every other character
    // must match exactly, so "006-D1234-0X" fits.
    static const char kPattern[] = "006-Dxxxx-XX";
    bool match = true;
    // The loop stops at the first character that does not fit.
    for (int k = 0; k < 12 && match; ++k) {
        char c = chars[k];
        char p = kPattern[k];
        if (p == 'x') match = c >= '0' && c <= '9';
        else if (p == 'X') match = (c >= '0' && c <= '9') || c == 'X';
        else match = c == p;
    }
    if (!match) {
        // Without its dashes this is no part number, and it is refused without asking. A number
        // with dashes that breaks the pattern goes to the user.
        if (chars[3] != '-' || chars[9] != '-') return false;
        char text[120];
        std::snprintf(text, sizeof text, "Image File has unrecognised part number '%s'\n - Do you want to continue ?",
                      chars);
        if (platform::ShowMessage(text, {platform::Buttons::YesNo, platform::Icon::Question}) != platform::kIdYes)
            return false;
    }
    // atoi reads digits up to the next non-digit. From "006-D1234-0X" this gives 1234 from
    // position 5 and 0 from position 10. An accepted unrecognised number may yield 0 for either
    // field.
    view.partNumbers[0] = std::atoi(chars + 5);
    view.partNumbers[1] = std::atoi(chars + 10);
    return true;
}
