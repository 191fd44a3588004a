/*
 * Saves the listing the document shows into a file, in the form its name selects. SaveListingAs
 * first refuses or diverts names (region files from the title listing, reserved names, kinds
 * without a batch form). OpenSaveFile then settles what happens to an existing file, ModesFor
 * turns the name's flags and the settings into SaveAsModes, and DumpAllRecords or WriteShownLines
 * writes the lines. The file takes the name's place only through Commit. OnFileSaveAs feeds the
 * dialog's choice into the same path, and InstallSaveAs wires both entries into a model.
 */
#include "gen/listing/SaveAs.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/CLocale.h"
#include "common/LineWriter.h"
#include "gen/shell/AppImageFileUi.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "gen/listing/FullDump.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/RegionFiles.h"
#include "gen/listing/SaveAsFormat.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// Shows the message and gives it as the refusal.
GenResult Refused(std::string message) {
    platform::ShowMessage(message);
    return GenResult::Data(std::move(message));
}

// Opens the file for writing at its end: a new file, or a copy of the existing one that the
// question (or the control file) chooses to keep or empty; it takes the name's place only when
// written whole. A refusal without text when the question was cancelled.
GenResult OpenSaveFile(const std::string& path, ExistingFile existing, platform::AtomicFile& file) {
    platform::AtomicFile::Start start = platform::AtomicFile::Start::Empty;
    if (platform::FileExists(path)) {
        if (existing == ExistingFile::Ask) {
            const int answer =
                platform::ShowMessage(kFileExistsQuestion, {platform::Buttons::YesNoCancel, platform::Icon::Question});
            // Cancel gives a refusal with no text and shows nothing, so callers stop without a
            // second message.
            if (answer == platform::kIdCancel) return GenResult::Data({});
            // Yes means overwrite and No means append, as the question's text says.
            existing = answer == platform::kIdYes ? ExistingFile::Overwrite : ExistingFile::Append;
        }
        // Append starts from a copy of the old file; a file that does not exist yet always starts
        // empty, whatever `existing` says.
        if (existing != ExistingFile::Overwrite) start = platform::AtomicFile::Start::CopyOfOld;
    }
    if (!file.Open(path, start, platform::Share::DenyWrite)) {
        // errno may be 0 after a failed open; EIO is used then, so the message always carries a
        // reason.
        return Refused(platform::WithReason(StringFormatC("The file \"%s\" could not be opened", path.c_str()),
                                            errno != 0 ? errno : EIO));
    }
    return GenResult::Ok();
}

SaveAsModes ModesFor(const CGenApp& app, int kind, const SaveAsNameFlags& flags) {
    SaveAsModes modes;
    modes.shownKind = kind;
    modes.batch = flags.BatchForm();
    modes.sbs = flags.sbs;
    modes.longSbs = app.Settings().nameFormSwitch > 0;
    // Flag 1 marks the batch form; the debug level's raw-coordinates bit is added only for a dump
    // name.
    modes.dumpFlag = modes.batch ? 1 : 0;
    modes.keepOtherEnd = app.Model().batchKeepsOtherRunwayEnd;
    if (flags.Dump()) modes.dumpFlag |= app.Settings().debugLevel & kDebugRawCoordinates;
    return modes;
}

}  // namespace

GenResult WriteShownLines(CGenDoc& doc, OperationContext& context, const SaveAsModes& modes, LineWriter& out) {
    // Every listed line, not only those the view can hold.
    const int count = doc.ListedLineCount();
    bool ok = true;
    // For plain text, or for a listing of kind 0 even when batch was asked, the lines are written
    // as shown, with empty ones left out.
    if (!modes.batch || doc.ShownKind() == 0) {
        for (int i = 0; i < count && ok; ++i) {
            const std::string& text = doc.ListedLine(i);
            if (!text.empty()) ok = out.WriteLine(text);
        }
        return FlushedLines(out, ok);
    }
    // There is one entry per listed line: a record number to format again, or a negative value for
    // a line taken as shown.
    const std::vector<int32_t>& index = doc.ListingIndex();
    ListingRequest request;
    request.kind = modes.shownKind;
    request.dump = true;
    request.decimal = modes.sbs;
    const GenModel* model = context.app ? &context.app->Model() : nullptr;
    ListingLineToBatch convert(modes.ConvertForm(), modes.keepOtherEnd);
    // A model with its own dump formatter replaces ListSection, and then no record names are
    // collected.
    const bool ownDump = model && model->listDumpLine;
    std::string line;
    DetailLineParts parts;
    RecordNames names;
    // Batch text takes a record's names from its formatting, not from the line.
    RecordNames* const kept =
        !ownDump && convert.GetForm() == ListingLineToBatch::Form::Batch ? &names : nullptr;
    for (int i = 0; i < count && ok; ++i) {
        const int32_t entry = index[static_cast<size_t>(i)];
        if (entry == kListingNoItems) {
            // A listing of no records has no batch or SBS form: the file stays empty.
            continue;
        }
        if (entry < 0) {
            line = doc.ListedLine(i);
        } else {
            // Formats record `entry` again in dump form. The same closure is passed to
            // FormatLineToConvert and to ConvertFormattedLine.
            const auto format = [&](std::string& text, DetailLineParts* lineParts) {
                if (ownDump) {
                    model->listDumpLine(context, request.kind, entry, request.decimal, text);
                } else {
                    ListSection(context, request, entry, text, lineParts, kept);
                }
            };
            FormatLineToConvert(request.kind, convert, format, line, parts);
            if (IsRawByteLine(line)) continue;
            // The names are handed over only when the formatter marked them given for this line;
            // otherwise the converter reads them from the line.
            convert.SetRecordNames(kept && kept->given ? kept : nullptr);
            ok = ConvertFormattedLine(context, request.kind, convert, format, line, parts, out);
        }
        // A line converted to "" writes nothing.
        if (ok && !line.empty()) ok = out.WriteLine(line);
    }
    return FlushedLines(out, ok);
}

GenResult SaveListingAs(CGenApp& app, const std::string& userPath, ExistingFile existing) {
    CGenDoc* doc = app.Document();
    const std::string path = platform::NormalizePath(userPath);
    // No document or an empty path ends the save with a textless refusal, as a cancelled question
    // does.
    if (!doc || path.empty()) return GenResult::Data({});
    const int kind = doc->ShownKind();
    OperationContext& context = app.Context();

    // On the title listing, a region file name builds region files instead of a listing file.
    if (kind == kListTitle && IsRegionFileName(path)) {
        AppImageFileUi ui(app);
        if (MakeRegionFiles(path, context.imageName, app.Model().modelCode, ui)) return GenResult::Ok();
        return GenResult::Data({});   // the refusal or failure has been shown
    }
    if (std::string refusal = SaveAsReservedMessage(kind, path); !refusal.empty()) return Refused(std::move(refusal));
    const SaveAsNameFlags named = SaveAsNameFlags::Of(path);
    const GenModel& model = app.Model();
    // A batch name (not a dump) is refused before any file is touched when the model says the kind
    // has no batch form. A model without that check lets every kind through.
    if (named.BatchForm() && !named.Dump() && model.listingHasBatchForm && !model.listingHasBatchForm(kind)) {
        return Refused(kNotBatchConvertible);
    }
    platform::AtomicFile file;
    if (GenResult opened = OpenSaveFile(path, existing, file); !opened) return opened;

    const SaveAsNameFlags flags = SaveAsNameFlags::Of(path);
    const SaveAsModes modes = ModesFor(app, kind, flags);
    GenResult written;
    {
        LineWriter out(file.Descriptor());
        written = flags.Dump() ? DumpAllRecords(context, modes, out) : WriteShownLines(*doc, context, modes, out);
    }
    // A failed commit turns a complete write into a refusal carrying the system's text, or EIO's
    // text when no errno was kept.
    if (written && !file.Commit()) {
        written = GenResult::Data(std::strerror(file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO));
    }
    file.Abandon();
    if (!written) {
        return Refused(
            StringFormatC("The file \"%s\" could not be written (%s)", path.c_str(), written.text.c_str()));
    }
    doc->AddLine(StringFormatC("Saved As \"%s\"", path.c_str()));
    return GenResult::Ok();
}

void OnFileSaveAs(CGenApp& app) {
    CGenDoc* doc = app.Document();
    if (!doc || doc->GetLineCount() == 0) return;
    const std::vector<int> rows = SaveAsTypesOffered(doc->ShownKind());
    platform::FileDialogRequest request;
    request.save = true;
    request.overwritePrompt = false;
    for (int row : rows) request.filters.push_back({kSaveAsTypeTable[row].filter, kSaveAsTypeTable[row].pattern});
    // Filter indices are 1-based; the first offered type is preselected.
    request.filterIndex = 1;
    if (!platform::RunFileDialog(request)) return;
    const size_t chosen = request.filterIndex >= 1 ? static_cast<size_t>(request.filterIndex - 1) : 0;
    // An index outside the offered rows falls back to the all-files row.
    const int row = chosen < rows.size() ? rows[chosen] : kSaveAllFiles;
    // A save that fails has shown its message; nothing else follows from it here.
    (void)SaveListingAs(app, WithTypePattern(request.fileName, row), ExistingFile::Ask);
}

void InstallSaveAs(GenModel& model) {
    if (!model.saveAsCommand) model.saveAsCommand = [](CGenApp& app) { OnFileSaveAs(app); };
    if (!model.saveAs) {
        // The control-file save never asks: `append` picks Append or Overwrite, and a context
        // without an app reports failure.
        model.saveAs = [](OperationContext& context, const std::string& name, bool append) {
            return context.app &&
                   SaveListingAs(*context.app, name, append ? ExistingFile::Append : ExistingFile::Overwrite).ok();
        };
    }
}
