/*
 * Lists a data file's records as text lines, and saves or converts that listing. A file is read
 * whole, and its data section is found and classified. ListData then dispatches on the section's
 * kind to a lister. The lister's text flows through EmitText, which joins partial lines, and then
 * through EmitLine, which applies the filter and sends each line to the view or to a buffer. The
 * outputToFile_ flag picks that sink: WriteListingFile and ConvertToText set it around ListData,
 * and the buffer is flushed in chunks to a descriptor once one is set. Messages go to a sink when
 * one is set, else to a message box.
 */
#include "sidedata/obstacles/CTrevossaDoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/CLocale.h"
#include "platform/AtomicFile.h"
#include "platform/Command.h"
#include "platform/FileDialog.h"
#include "platform/FileKind.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "sidedata/obstacles/TrevossaDialogs.h"

namespace obstacles {

namespace {

// Only ASCII letters are lowered, so the result does not depend on the locale and bytes above 127
// are kept as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// Whether a file can be created in the path's folder (the folder exists and is writable).
// 0 when the file can be created, else the reason (an errno value).
int CannotCreateReason(const std::string& path) {
    std::string folder = platform::DirName(path);
    if (folder.empty()) folder = ".";
    if (!platform::IsDirectory(folder)) return platform::FileExists(folder) ? ENOTDIR : ENOENT;
    if (::access(folder.c_str(), W_OK) != 0) return errno;
    return platform::IsDirectory(path) ? EISDIR : 0;
}

// "Cannot open selected file X for writing: REASON".
std::string CannotWriteText(const std::string& path, int err) {
    // An err of 0 is reported as EIO, so the message always carries a reason.
    return platform::WithReason("Cannot open selected file " + path + " for writing", err != 0 ? err : EIO);
}

// "Cannot open selected file X for reading: REASON".
std::string CannotReadText(const std::string& path) {
    return platform::WithReadFailure("Cannot open selected file " + path + " for reading", path);
}

}  // namespace

// Batch format and purge start from the options; later toggles change only the document's own
// copies.
CTrevossaDoc::CTrevossaDoc(TrevossaOptions& options) : options_(options) {
    batchFormat = options.batchFormat;
    purge = options.purge;
    AddCommands();
}

CTrevossaDoc::~CTrevossaDoc() = default;

// The unattended run sets a sink that prints to standard error, so no box waits for a click there.
void CTrevossaDoc::Report(const char* text) {
    if (messageSink_) {
        messageSink_(text);
    } else {
        platform::ShowMessage(text);
    }
}

// Save As is enabled only while the view holds lines. GetLineCount reports 0 while output goes to
// a file.
void CTrevossaDoc::AddCommands() {
    auto& table = Commands();
    table.Add(platform::kCmdFileSaveAs, [this] { OnFileSaveAs(); },
              [this](platform::CommandState& s) { s.enabled = GetLineCount() > 0; });
    table.Add(kCmdBatchFormat, [this] { OnBatchFormat(); },
              [this](platform::CommandState& s) { s.checked = batchFormat; });
    table.Add(kCmdFilters, [this] { OnFilters(); });
    table.Add(kCmdProgramDefaults, [this] { OnProgramDefaults(); });
}

// With no file open, only the flag flips.
void CTrevossaDoc::OnBatchFormat() {
    batchFormat = !batchFormat;
    // The open file is listed again in the new format: the view shows what Save As writes.
    if (!open_) return;
    ClearLines();
    ListData();
    LinesChanged();
}

// ---- Output ------------------------------------------------------------------------------

bool CTrevossaDoc::PassesFilter(std::string_view line) const {
    if (filter.empty()) return true;
    if (filter == "pl|") return line.starts_with("PL|") || line.starts_with("cont|");
    return LowerCase(line).find(filter) != std::string::npos;
}

// Empty lines reach neither sink. In file mode each line gets CRLF, and the buffer is written out
// once it reaches kOutputChunk while a non-negative descriptor is set; with a negative one, every
// line stays in the buffer.
void CTrevossaDoc::EmitLine(std::string_view line) {
    if (line.empty() || !PassesFilter(line)) return;
    if (outputToFile_) {
        fileOutput_.append(line);
        fileOutput_ += "\r\n";
        if (outputFd_ >= 0 && fileOutput_.size() >= kOutputChunk) FlushOutput();
    } else {
        AddLine(line);
    }
}

// The text is expected to end in its newline. With nothing pending, that last character is cut and
// the rest goes out as one line; with a partial line pending, the text goes through EmitText so
// that it is joined to that line.
void CTrevossaDoc::EmitWholeLine(std::string_view text) {
    if (pending_.empty()) {
        EmitLine(text.substr(0, text.size() - 1));
    } else {
        EmitText(1, text);
    }
}

// A negative flag drops the partial line, 0 ignores the text, and a positive flag emits each
// complete line and keeps the rest in pending_. Example: with pending_ "ab", the text "c\nd\ne"
// emits "abc" and "d" and leaves "e" pending.
void CTrevossaDoc::EmitText(int flag, std::string_view text) {
    if (flag < 0) {
        pending_.clear();
        return;
    }
    if (flag == 0) return;
    for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n')) {
        if (pending_.empty()) {
            EmitLine(text.substr(0, nl));
        } else {
            pending_.append(text.substr(0, nl));
            EmitLine(pending_);
            pending_.clear();
        }
        text.remove_prefix(nl + 1);
    }
    pending_.append(text);
}

// The partial line is dropped first, so the message starts a line of its own. The hex offset
// counts from the start of the file, not of the section. stopped_ stays set until the next
// ListData.
void CTrevossaDoc::EmitDamaged(size_t offset) {
    EmitText(-1, {});
    EmitText(1, StringFormatC("// Damaged record at %zx\n", section_.offset + offset));
    stopped_ = true;
}

int CTrevossaDoc::GetLineCount() const { return outputToFile_ ? 0 : LogDocument::GetLineCount(); }

// ---- The file ----------------------------------------------------------------------------

bool CTrevossaDoc::ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    if (fd < 0) return false;
    int64_t size = platform::FileSize(fd);
    bool ok = size >= 0 && !platform::IsDirectory(path);
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || platform::ReadAt(fd, bytes.data(), bytes.size(), 0) == static_cast<long>(size);
    }
    platform::CloseQuietly(fd);
    return ok;
}

// Resets all state of the open file. shrink_to_fit frees the file's bytes instead of only emptying
// them, and the pending partial line and the listed lines go too.
void CTrevossaDoc::CloseDataFile() {
    open_ = false;
    file_.clear();
    file_.shrink_to_fit();
    section_ = DataSection();
    data_ = Bytes();
    directory_.clear();
    purged_.clear();
    idents_.Clear();
    EmitText(-1, {});
    ClearLines();
}

// Any earlier file is closed first, so a failed open leaves no file open.
bool CTrevossaDoc::OpenDataFile(const std::string& path) {
    CloseDataFile();
    if (path.empty()) return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        Report(CannotReadText(path).c_str());
        return false;
    }
    return ListFileBytes(std::move(bytes));
}

// The file counts as open even when its kind is not one ListData handles; the result only says
// whether it is one. data_ covers just the section's bytes.
bool CTrevossaDoc::LoadFileBytes(std::vector<uint8_t> bytes) {
    file_ = std::move(bytes);
    open_ = true;
    section_ = FindDataSection(file_);
    section_.kind = ClassifyDataSection(file_, section_);
    data_ = Bytes(std::span<const uint8_t>(file_)).Sub(section_.offset, section_.length);
    return IsListedKind(section_.kind);
}

// On failure the message is reported and the file closed; the view is told of changed lines either
// way.
bool CTrevossaDoc::ListFileBytes(std::vector<uint8_t> bytes) {
    bool listed = LoadFileBytes(std::move(bytes)) && ListData();
    if (!listed) {
        Report(kNothingListedText);
        CloseDataFile();
    }
    LinesChanged();
    return listed;
}

// Lists the same kinds that ListData's switch handles.
bool IsListedKind(int kind) {
    return kind == kKindObstacles || kind == kKindFixedObstacles || kind == kKindVrp || kind == kKindAirSports ||
           kind == kKindAopa || kind == kKindVrp79;
}

// The partial line is cleared before and after the listing, so a fragment left without a newline
// at the end is dropped. stopped_ is reset for each new pass.
bool CTrevossaDoc::ListData() {
    stopped_ = false;
    EmitText(-1, {});
    switch (section_.kind) {
    case kKindObstacles:
        ListObstacleFile();
        break;
    case kKindFixedObstacles:
        ListFixedObstacleFile();
        break;
    case kKindVrp:
    case kKindAirSports:
    case kKindAopa:
    case kKindVrp79:
        ListSectionData();
        break;
    default:
        return false;
    }
    EmitText(-1, {});
    return true;
}

// ---- Output to a file --------------------------------------------------------------------

std::string CTrevossaDoc::ConvertToText() {
    // While the flag is set, lines go to fileOutput_ instead of the view, so the view keeps its
    // own lines.
    outputToFile_ = true;
    fileOutput_.clear();
    ListData();
    outputToFile_ = false;
    return std::move(fileOutput_);
}

// An EINTR write is retried. A write of 0 bytes counts as an EIO failure. After a failure no
// further write is tried, but the buffer is still cleared, so later lines are dropped instead of
// piling up.
void CTrevossaDoc::FlushOutput() {
    for (size_t done = 0; !outputFailed_ && done < fileOutput_.size();) {
        const ssize_t n = ::write(outputFd_, fileOutput_.data() + done, fileOutput_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outputFailed_ = true;
            outputError_ = n < 0 ? errno : EIO;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    fileOutput_.clear();
}

bool CTrevossaDoc::WriteListingFile(const std::string& path) {
    // A file is written under a temporary name beside the target, synced, and takes its name
    // only when finished; "-" is standard output.
    const bool toStandardOutput = path == kStandardOutputPath;
    platform::AtomicFile file;
    if (!toStandardOutput && !file.Open(path, platform::AtomicFile::Start::Empty, platform::Share::DenyWrite)) {
        return false;
    }
    outputFd_ = toStandardOutput ? STDOUT_FILENO : file.Descriptor();
    outputFailed_ = false;
    outputError_ = 0;
    fileOutput_.clear();
    // Leaves room above kOutputChunk, because the flush happens only after a line has pushed the
    // buffer to that size or past it.
    fileOutput_.reserve(kOutputChunk + 4096);
    outputToFile_ = true;
    ListData();
    outputToFile_ = false;
    // Writes whatever is left below kOutputChunk.
    FlushOutput();
    outputFd_ = -1;
    // Assigning a fresh string frees the reserved capacity, which clear() would keep.
    fileOutput_ = std::string();
    // A failed write returns before Commit, so the target keeps its old contents.
    if (outputFailed_) return false;
    if (!toStandardOutput && !file.Commit()) {
        // errno after Commit becomes the reason in the caller's message.
        outputError_ = errno;
        return false;
    }
    return true;
}

// Standard output and paths that IsNonRegularFile does not flag are accepted; anything it flags is
// reported and left alone.
bool CTrevossaDoc::RefusesTarget(const std::string& path) {
    if (path == kStandardOutputPath || !platform::IsNonRegularFile(path)) return false;
    Report(StringFormatC("%s is not a regular file: it is not overwritten", path.c_str()).c_str());
    return true;
}

// The target is checked before the input is read, so an unwritable target ends the run at once. An
// existing file is replaced only after the listing has been written in full. Every failure returns
// kExitFailed.
int CTrevossaDoc::RunUnattended(const std::string& inputPath, const std::string& outputPath) {
    const bool toStandardOutput = outputPath == kStandardOutputPath;
    if (RefusesTarget(outputPath)) return kExitFailed;
    if (const int reason = toStandardOutput ? 0 : CannotCreateReason(outputPath); reason != 0) {
        Report(CannotWriteText(outputPath, reason).c_str());
        return kExitFailed;
    }
    CloseDataFile();
    // Standard output carries the converted lines alone.
    if (!toStandardOutput) AddLine(kAutoStartText);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(inputPath, bytes)) {
        Report(CannotReadText(inputPath).c_str());
        return kExitFailed;
    }
    if (!LoadFileBytes(std::move(bytes))) {
        Report(kNothingListedText);
        CloseDataFile();
        return kExitFailed;
    }
    if (!WriteListingFile(outputPath)) {
        // A reader of standard output that went away ends the output, never the run's success.
        if (toStandardOutput && outputError_ == EPIPE) return kExitDone;
        const int err = outputError_ != 0 ? outputError_ : EIO;
        Report((toStandardOutput ? platform::WithReason("cannot write to standard output", err)
                                 : CannotWriteText(outputPath, err)).c_str());
        return kExitFailed;
    }
    if (!toStandardOutput) AddLine(kAutoCompleteText);
    return kExitDone;
}

bool CTrevossaDoc::SaveListingAs(const std::string& chosen) {
    std::string path = chosen;
    std::string base = platform::BaseName(path);
    // "out" becomes "out.txt". ".hidden" becomes ".hidden.txt", because a dot in the first place
    // does not count. "a.csv" is kept as it is.
    if (base.find('.', 1) == std::string::npos) path += ".txt";
    // Only an open file of a listed kind can be saved, and air-sports and AOPA listings cannot be
    // saved in batch format.
    int kind = open_ ? section_.kind : kKindNone;
    switch (kind) {
    case kKindObstacles:
    case kKindFixedObstacles:
    case kKindVrp:
    case kKindVrp79:
        break;
    case kKindAirSports:
    case kKindAopa:
        if (batchFormat) {
            Report(kNoBatchFormatText);
            return false;
        }
        break;
    default:
        Report(kCannotSaveText);
        return false;
    }
    if (RefusesTarget(path)) return false;
    // The folder is checked before any temporary file is made.
    if (const int reason = CannotCreateReason(path); reason != 0) {
        Report(platform::WithReason(StringFormatC("The file %s could not be opened", path.c_str()), reason).c_str());
        return false;
    }
    // The wait cursor shows until this function returns.
    platform::WaitCursor wait;
    bool wrote = WriteListingFile(path);
    if (!wrote) {
        Report(platform::WithReason(StringFormatC("The file %s could not be written", path.c_str()),
                                    outputError_ != 0 ? outputError_ : EIO).c_str());
    }
    return wrote;
}

void CTrevossaDoc::OnFileSaveAs() {
    platform::FileDialogRequest request;
    request.save = true;
    request.filters = {{"Text File [*.txt]", "*.txt"}};
    request.defaultExtension = "txt";
    if (!platform::RunFileDialog(request)) return;
    SaveListingAs(request.fileName);
}

// Cancel leaves both settings unchanged. The filter is lowered here so that PassesFilter can
// compare it with a lowered line.
void CTrevossaDoc::OnFilters() {
    CFilterDLG dialog;
    dialog.filter = filter;
    dialog.minAgl = minAgl;
    if (dialog.RunModal() != platform::kIdOk) return;
    minAgl = dialog.minAgl;
    filter = LowerCase(dialog.filter);
}

void CTrevossaDoc::OnProgramDefaults() {
    CTrevossaDefaults dialog;
    dialog.country = country;
    dialog.units = heightUnits == HeightUnits::Metres ? "Metres" : "Feet";
    if (dialog.RunModal() != platform::kIdOk) return;
    country = dialog.country;
    // Any units text other than "Metres" gives feet.
    heightUnits = dialog.units == "Metres" ? HeightUnits::Metres : HeightUnits::Feet;
}

// ---- Positions ---------------------------------------------------------------------------

std::string CTrevossaDoc::FormatPosition(int32_t value, bool isLongitude, PositionEnd end) const {
    std::string text;
    // With bit 16 of the debug level set, the stored value is shown raw instead of formatted.
    if (DebugLevel() & 16) {
        AppendRawPosition(text, value);
    } else {
        AppendPosition(text, value, isLongitude, end);
    }
    return text;
}

}  // namespace obstacles
