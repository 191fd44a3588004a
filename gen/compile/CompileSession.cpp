/*
 * Holds the state of one airspace compilation, a CompileSession kept in OperationContext::state,
 * and carries it from the opening of the source to the output file. OpenCompileSource installs a
 * new session, opens the source and starts a database transaction when none is active.
 * OpenCompileTempFiles then creates the eight buffered work files. Records are read with
 * ReadSourceLine, ReadCompileLine and CompileRecordLines, and CompileGridStep is called once per
 * grid cell until it ends the operation. FinishCompilation commits the changes, copies a header
 * and chosen work files into the output file and closes the work files. EndCompileSession closes
 * files, commits and drops the session. Error texts, bound checks and name, airport and country
 * lookups serve the record compilers.
 */
#include "gen/compile/CompileSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "common/IdentDigits.h"
#include "common/LineReader.h"
#include "common/TextHelpers.h"
#include "dblib/DbDir.h"
#include "dblib/Transaction.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"
#include "gen/compile/CompileGrid.h"
#include "gen/image/AirspaceFile.h"
#include "gen/image/AirspaceRelocation.h"
#include "gen/image/ImageParams.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// ReadSourceLine passes this to LineReader::Next as the most characters it reads of one line.
constexpr size_t kLineLimit = 159;     // characters of one source line read
// ReadCompileLine skips any line shorter than this after its comment is removed, and returns null
// for it.
constexpr size_t kShortestLine = 6;
// A work file writes its buffer once it reaches 64 KiB; CopyTo also copies flushed bytes in pieces
// of this size.
constexpr size_t kFlushBytes = 1 << 16;

// Indexed like CompileSession::files, so each index (kWorkR, kWorkG and the rest) names one of
// these files.
const char* const kWorkFileNames[kWorkFileCount] = {
    "SUAatmp.bin", "SUAbtmp.bin", "SUAmtmp.bin", "SUAgtmp.bin",
    "SUArtmp.bin", "TCCxtmp.bin", "TCCytmp.bin", "TCCztmp.bin",
};

struct ErrorText {
    int code;
    const char* text;
};
const ErrorText kErrorTexts[] = {
    {1, "Line not of recognised format"},
    {2, "Curly brackets absent or do not match"},
    {3, "Priority field absent"},
    {4, "Airspace type unknown"},
    {5, "' to ' absent in height range"},
    {6, "{APT ID} absent"},
    {7, "Cannot find APT in ISAM database"},
    {8, "SUA(a/b) line not found"},
    {9, "Vertex out of sequence"},
    {10, "Matching square bracket absent"},
    {11, "Co-ordinate format incorrect"},
    {12, "Arc description format incorrect"},
    {13, "Circle description format incorrect"},
    {14, "Height header format incorrect, or not vertex 1"},
    {15, "Height header out of permissable range"},
    {16, "Vertexes too far apart"},
    {17, "Not enough vertexes found"},
    {18, "Vertex 1 would be confused with a height header"},
    {19, "Too many vertexes"},
    {20, "Vertex 0 is not the most southerly (and westerly) point"},
    {21, "Area does not close"},
    {22, "SUA(a) not allowed after SUA(b) - please re-order"},
    {23, "Value too large for its field"},
    {24, "Compiled file too large for its format"},
    {30, "Frequencies expected"},
    {40, "Approach ID not present in apid section"},
    {41, "Unknown Country"},
    {42, "This APT is not in this Country"},
    {43, "Cannot find the specified waypoint"},
    {44, "Last Approach was incomplete"},
    {45, "Local NDB has no frequency"},
    {46, "Approach waypoint has unknown type"},
    {47, "Too many waypoints in approach (max 4)"},
    {48, "The compilation produced no data"},
    {49, "The wapoint could not be found in the ISAM database"},
    {50, "The ILS navaid runway could not be found"},
    {51, "Bracket mismatch"},
    {52, "Approach type unknown"},
    {53, "Type/posn digits absent"},
    {54, "Flag value absent"},
    {55, "Line too long or too many fields"},
    {56, "Too many flag sections"},
    {57, "ISAM APTs must be in order, please CreateImage and re-CreateISAM"},
    {58, "Hold parameters absent"},
    {59, "Runway has no threshold co-ordinates"},
    {60, "Illegal flag value"},
    {61, "Cannot open rwyextras file for update"},
    {62, "Seconds not allowed if local waypoint"},
    {63, "Approach waypoints must be nav, faf, map (0,5,7) in that order"},
};

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

void TrimTrailingWhite(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

}  // namespace

// Searches the table in order; a code it does not contain yields "unknown error".
const char* CompileErrorMessage(int code) {
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == code) return e.text;
    }
    return "unknown error";
}

// Error 23 with a message such as "name number 70000 is beyond the limit 65534".
GenResult FieldTooLarge(const std::string& what, long long value, long long limit) {
    return GenResult::Compile(kErrFieldValue,
                              StringFormatC("%s %lld is beyond the limit %lld", what.c_str(), value, limit));
}

// Error 24, with a message of the same form as FieldTooLarge.
GenResult FileTooLarge(const std::string& what, long long value, long long limit) {
    return GenResult::Compile(kErrFileTooLarge,
                              StringFormatC("%s %lld is beyond the limit %lld", what.c_str(), value, limit));
}

// ---- Work files ----------------------------------------------------------------------------

bool WorkFile::Create(const std::string& path) {
    // Opens the spelling that platform::SpellingsInFolder gives for the file's name in its folder,
    // in place of the path as written.
    return CreateAsSpelt(platform::SpellingsInFolder(platform::DirName(path), {platform::BaseName(path)})[0]);
}

bool WorkFile::CreateAsSpelt(const std::string& path) {
    // Any file already open is closed and deleted before this one is opened.
    Close(false);
    path_ = path;
    // A file left by an earlier run is cut to nothing; a new one is made without the truncation,
    // which would make the file system write its bytes out when it is closed.
    fd_ = platform::OpenFileAsSpelt(path, O_RDWR | O_CREAT | O_EXCL, platform::Share::DenyNone, 0666);
    if (fd_ < 0 && errno == EEXIST) {
        fd_ = platform::OpenFileAsSpelt(path, O_RDWR | O_CREAT | O_TRUNC, platform::Share::DenyNone, 0666);
    }
    // The byte counters and the buffer start again for the new file, and failed_ is set only when
    // the open failed.
    size_ = flushed_ = 0;
    buffer_.clear();
    failed_ = fd_ < 0;
    return fd_ >= 0;
}

// Writes the buffer at offset flushed_, the end of what was already written. flushed_ moves
// forward even when the write falls short, with failed_ set, so later offsets stay in line with
// size_.
void WorkFile::Flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    if (platform::WriteAt(fd_, buffer_.data(), buffer_.size(), static_cast<int64_t>(flushed_)) !=
        static_cast<long>(buffer_.size())) {
        failed_ = true;
    }
    flushed_ += buffer_.size();
    buffer_.clear();
}

void WorkFile::Close(bool keep) {
    if (fd_ < 0) return;
    // The bytes of a file that is deleted are never written.
    if (keep) {
        Flush();
        // Read back whole by CopyTo, which fails on any byte missing.
        platform::CloseQuietly(fd_);
    } else {
        (void)platform::CloseAndDeleteFile(fd_, path_);  // a work file dropped: one left stays unused
    }
    fd_ = -1;
}

// Bytes are only buffered; size_ counts every byte appended, flushed or not.
void WorkFile::Append(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + n);
    size_ += n;
    if (buffer_.size() >= kFlushBytes) Flush();
}

// Overwrites n bytes at `offset`, which must lie below size_. Bytes still in the buffer are
// changed in memory, and flushed ones are written to the file one byte at a time.
void WorkFile::Patch(uint64_t offset, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (n == 0) return;
    if (offset >= flushed_) {  // still buffered: the usual case of the last record's bytes
        // This fast path assumes the whole range lies in the buffer, which holds because the
        // buffer ends at size_.
        std::memcpy(buffer_.data() + (offset - flushed_), p, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = offset + i;
        if (at >= flushed_) {
            buffer_[at - flushed_] = p[i];
        } else if (fd_ >= 0 && platform::WriteAt(fd_, p + i, 1, static_cast<int64_t>(at)) != 1) {
            failed_ = true;
        }
    }
}

// The reading counterpart of Patch. A byte that cannot be read from the file is returned as 0 and
// sets failed_.
void WorkFile::Read(uint64_t offset, void* data, size_t n) {
    auto* p = static_cast<uint8_t*>(data);
    if (n == 0) return;
    if (offset >= flushed_) {
        std::memcpy(p, buffer_.data() + (offset - flushed_), n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = offset + i;
        if (at >= flushed_) {
            p[i] = buffer_[at - flushed_];
        } else if (fd_ < 0 || platform::ReadAt(fd_, p + i, 1, static_cast<int64_t>(at)) != 1) {
            p[i] = 0;
            failed_ = true;
        }
    }
}

// Appends the whole file to descriptor `fd` at offset `at` and moves `at` past it, so several
// files can be copied one after another. It stops at the first error and returns false.
bool WorkFile::CopyTo(int fd, uint64_t& at) {
    // The flushed bytes come from the file, the rest straight from the buffer.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kFlushBytes, flushed_)));
    for (uint64_t from = 0; from < flushed_ && !failed_;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), flushed_ - from));
        if (platform::ReadAt(fd_, piece.data(), n, static_cast<int64_t>(from)) != static_cast<long>(n) ||
            platform::WriteAt(fd, piece.data(), n, static_cast<int64_t>(at)) != static_cast<long>(n)) {
            failed_ = true;
        }
        from += n;
        at += n;
    }
    if (!failed_ && !buffer_.empty()) {
        if (platform::WriteAt(fd, buffer_.data(), buffer_.size(), static_cast<int64_t>(at)) !=
            static_cast<long>(buffer_.size())) {
            failed_ = true;
        }
        at += buffer_.size();
    }
    return !failed_;
}

// ---- Session -------------------------------------------------------------------------------

CompileSession::CompileSession() = default;
// Everything that owns resources is released here: the database changes are committed, the work
// files are closed and deleted, and the source is closed.
CompileSession::~CompileSession() {
    // A session dropped on any path keeps what its compilation changed, as one commit.
    if (transaction && dbtx::Active()) dbtx::Commit();
    for (WorkFile& f : files) f.Close(false);
    source.reset();
    if (sourceFd >= 0) platform::CloseQuietly(sourceFd);
}


namespace {

// The running compilation's session, null when there is none. The session class is final, so
// comparing the exact type is enough (a cast's walk of the class tree ran on every line).
CompileSession* Running(const OperationContext& c) {
    OperationState* state = c.state.get();
    // The exact-type test returns null for any other OperationState, including a type derived from
    // CompileSession.
    return state && typeid(*state) == typeid(CompileSession) ? static_cast<CompileSession*>(state) : nullptr;
}

}  // namespace

// Returns the running session, or installs an empty one in c.state, replacing whatever state was
// there.
CompileSession& Session(OperationContext& c) {
    if (CompileSession* s = Running(c)) return *s;
    auto made = std::make_unique<CompileSession>();
    CompileSession& s = *made;
    c.state = std::move(made);
    return s;
}

bool OpenCompileSource(OperationContext& c, const std::string& fileName) {
    // A new session always replaces c.state, even when a compilation is already running.
    auto made = std::make_unique<CompileSession>();
    CompileSession& s = *made;
    c.state = std::move(made);
    if (c.app && c.app->Model().compileErrorFrame) s.errorFrame = c.app->Model().compileErrorFrame;
    s.sourceFd = platform::OpenFile(fileName, O_RDONLY, platform::Share::DenyNone);
    if (s.sourceFd < 0) {
        // errno is saved before the state is reset and the application is told, since either step
        // may change it.
        const int err = errno;
        c.state.reset();
        if (c.app) c.app->NoteOperationNotDone();
        platform::ShowMessage(platform::WithReason("Cannot open " + fileName, err));
        return false;
    }
    s.source = std::make_unique<LineReader>(LineReader::FromDescriptor(s.sourceFd));
    // The compilation's changes of the database are one transaction: a run cut off anywhere
    // leaves the database as it was, its journal played back at the next start.
    s.transaction = !dbtx::Active();
    if (s.transaction) dbtx::Begin(GetDbDir().empty() ? std::string(".") : GetDbDir());
    if (c.model && c.model->imageParams) {
        const AirspaceLayouts& layouts = AirspaceLayoutsOf(*c.model->imageParams);
        s.layoutA = layouts.suaA;
        s.layoutB = layouts.suaB;
        s.nameBits = c.model->imageParams->nameOffsetBits;
        // The 20-bit name layout is the one treated as tagged.
        s.tagged = s.nameBits == 20;
        s.suaTypesB = c.model->imageParams->suaTypesB;
        s.suaNoAirport = c.model->imageParams->suaNoAirport;
    }
    return true;
}

void OpenCompileTempFiles(OperationContext& c) {
    CompileSession& s = Session(c);
    // Clears the counters and tables of any earlier compilation in the same session, so the
    // session can be used again.
    s.error = kErrNone;
    s.recordState = 0;
    s.compiled = s.filtered = s.fssCompiled = 0;
    s.cell = 0;
    s.line.clear();
    s.boxes.clear();
    s.boxes.shrink_to_fit();
    // The working folder is read once for the spellings of all eight.
    const std::vector<std::string> paths =
        platform::SpellingsInFolder("", std::vector<std::string>(kWorkFileNames, kWorkFileNames + kWorkFileCount));
    for (int i = 0; i < kWorkFileCount; ++i) {
        if (!s.files[i].CreateAsSpelt(paths[static_cast<size_t>(i)])) {
            // On a failure, the work files already made are closed and deleted before the program
            // error is raised.
            for (WorkFile& f : s.files) f.Close(false);
            if (c.app) c.app->SetState(kStateIdle);
            ProgramError("Failed to open/create temporary files");
        }
    }
    s.filesOpen = true;
    // The record files are opened when first used: the next name number when a name is added.
    s.nameSerialKnown = false;
}

void CloseCompileTempFiles(OperationContext& c) {
    CompileSession* running = Running(c);
    if (!running) return;
    CompileSession& s = *running;
    // The work files are kept on disk only when the kDebugKeepWorkFiles bit is set in the debug
    // level; otherwise they are deleted.
    const bool keep = c.settings && (c.settings->debugLevel & kDebugKeepWorkFiles) != 0;
    for (WorkFile& f : s.files) f.Close(keep);
    s.filesOpen = false;
    s.source.reset();
    if (s.sourceFd >= 0) platform::CloseQuietly(s.sourceFd);
    s.sourceFd = -1;
}

// The flag is cleared before the commit, so a later call or the destructor does not commit a
// second time.
void CommitCompileChanges(OperationContext& c) {
    if (!Running(c)) return;
    CompileSession& s = Session(c);
    if (!s.transaction) return;
    s.transaction = false;
    dbtx::Commit();
}

// Closes work files and batch files, then commits, then drops the session. By the time the
// destructor runs there is nothing left for it to commit or close.
void EndCompileSession(OperationContext& c) {
    if (!Running(c)) return;
    CloseCompileTempFiles(c);
    BatchCloseFiles();
    CommitCompileChanges(c);
    c.state.reset();
}

// ---- Lines ---------------------------------------------------------------------------------

bool ReadSourceLine(CompileSession& s) {
    s.haveLine = false;
    if (!s.source || s.sourceEnded) return false;
    // Reads up to kLineLimit characters into s.raw. The end of the source and a read error are
    // treated alike and end reading for good.
    const LineReader::Result r = s.source->Next(s.raw, kLineLimit);
    if (r == LineReader::Result::End || r == LineReader::Result::Error) {
        s.sourceEnded = true;
        return false;
    }
    s.haveLine = true;
    return true;
}

// Without an application, the folder is "db50".
std::string CompileFolder(const OperationContext& c) { return c.app ? c.app->GetDbFolder() : std::string("db50"); }

void ShowCompileProgress(OperationContext& c, std::string_view text, int number) {
    // Once per record and per grid cell: made without the printf machinery.
    char line[64];
    // At most 52 characters of text are kept, leaving 12 for the number: a sign and up to 10
    // digits. For example, "Compiling record " and 42 give "Compiling record 42".
    const size_t n = std::min(text.size(), sizeof line - 12);
    std::memcpy(line, text.data(), n);
    char* at = line + n;
    at = numtext::PutSigned(at, number);
    c.ReplaceLastLine(std::string_view(line, static_cast<size_t>(at - line)));
}

char* ReadCompileLine(OperationContext& c) {
    CompileSession& s = Session(c);
    std::string& l = s.line;
    l = s.raw;
    // The line ends at its first carriage return, or at its first line feed when it has none.
    size_t cut = l.find('\r');
    if (cut == std::string::npos) cut = l.find('\n');
    if (cut != std::string::npos) l.resize(cut);
    // Only the first '/' is checked; if a second '/' follows it, the rest of the line is a comment
    // and is dropped, along with the blanks before it.
    const size_t slash = l.find('/');
    if (slash != std::string::npos && slash + 1 < l.size() && l[slash + 1] == '/') {
        l.resize(slash);
        TrimTrailingWhite(l);
    }
    if (l.size() < kShortestLine) return nullptr;
    const bool listing = c.settings && c.settings->listing;
    if (!listing) {
        // The same progress line again changes nothing: it is written once per record.
        const size_t lines = c.doc ? c.doc->Lines().size() : 0;
        // ReplaceLastLine overwrites the document's last line. The progress line is rewritten when
        // the step changes or when other lines have been added since it was last shown.
        if (s.progressStep != static_cast<int64_t>(c.step) || s.progressLines != lines) {
            ShowCompileProgress(c, "Compiling record ", static_cast<int>(c.step));
            s.progressStep = c.step;
            s.progressLines = c.doc ? c.doc->Lines().size() : 0;
        }
    } else {
        // In listing mode each line is echoed with the count of records compiled so far, in
        // hexadecimal and at least 3 characters wide, in place of the progress line.
        c.AddLine(StringFormatC("%3x:%s", s.fssMode ? s.fssCompiled : s.compiled, l.c_str()));
    }
    // Points into s.line, so the text it returns is only valid until the next line is read.
    char* p = l.data();
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool IsFilteredOut(OperationContext& c, int32_t lowerFeet, int32_t north, int32_t east, int32_t south,
                   int32_t west) {
    if (!c.settings) return false;
    const GenSettings& g = *c.settings;
    const GeoRect& r = g.limitRect;
    // A maxBase of 0 turns off the height filter.
    bool drop = g.maxBase != 0 && lowerFeet > g.maxBase;
    if (!drop && r.SwSet()) {
        // The record is dropped when it lies wholly south of the south-west corner or wholly west
        // of it. The longitude test subtracts with wrap-around, so an east edge 1 unit west of
        // swLon gives -1 and drops the record.
        drop = north < r.swLat || static_cast<int32_t>(static_cast<uint32_t>(east) - static_cast<uint32_t>(r.swLon)) < 0;
    }
    if (!drop && r.NeSet()) {
        // In the same way, the record is dropped when it lies wholly north or wholly east of the
        // north-east corner.
        drop = south > r.neLat ||
               static_cast<int32_t>(static_cast<uint32_t>(west) - static_cast<uint32_t>(r.neLon)) >= 1;
    }
    if (!drop) return false;
    CompileSession& s = Session(c);
    ++s.filtered;
    if (g.listing) c.AddLine("The above record was filtered out");
    return true;
}

void CompileErrorText(OperationContext& c) {
    CompileSession& s = Session(c);
    // Without a listing, the failing record's first line has not been shown yet, so it is printed
    // before the message.
    if (!(c.settings && c.settings->listing)) c.AddLine(s.recordStart);
    // errorFrame is a format with one %s, which receives the text of s.error.
    const std::string framed = StringFormatC(s.errorFrame, CompileErrorMessage(s.error));
    c.AddLine(framed);
    if (!s.detail.empty()) c.AddLine(s.detail);
    platform::ReportDiagnostic(s.detail.empty() ? framed : framed + " " + s.detail);
    c.failed = true;
    if (c.app) c.app->AbandonControlRun();
    // Closing the source makes ReadSourceLine return false from now on, so no further records are
    // read.
    s.source.reset();
    if (s.sourceFd >= 0) platform::CloseQuietly(s.sourceFd);
    s.sourceFd = -1;
}

// Dispatches each line of the current record. It stops before the first line of the next record,
// but only once recordState is non-zero. That line stays in s.raw with haveLine still set, ready
// for the next call.
GenResult CompileRecordLines(OperationContext& c, const std::function<GenResult(char* line)>& dispatch,
                             const std::function<bool(const char* line)>& startsRecord) {
    CompileSession& s = Session(c);
    while (s.haveLine) {
        if (char* line = ReadCompileLine(c)) {
            // A failure is stored in the session through Note and handed back to the caller, so
            // the lines after it are not read.
            if (GenResult r = dispatch(line); !r) return s.Note(r);
        }
        if (!ReadSourceLine(s)) break;
        const char* next = s.raw.c_str();
        while (*next == ' ' || *next == '\t') ++next;
        if (s.recordState != 0 && startsRecord(next)) break;
    }
    return GenResult::Ok();
}

bool EndCompileOperation(OperationContext& c) {
    EndCompileSession(c);
    return true;
}

// Runs the shared grid step with AddCell of the given builder as the way to build a cell.
bool CompileGridStep(OperationContext& c, GridBuilder& grid, int cells, const GridSummary& summary, bool empty,
                     const std::function<GenResult()>& write) {
    CompileSession& s = Session(c);
    return CompileGridStep(c, [&](int cell) { return grid.AddCell(c, s, cell); }, cells, summary, empty, write);
}

// Builds one cell per call and returns false while cells remain. It returns true once the
// operation has ended, which happens after the last cell is written, after any error, or at once
// when there is no data.
bool CompileGridStep(OperationContext& c, const std::function<GenResult(int cell)>& addCell, int cells,
                     const GridSummary& summary, bool empty, const std::function<GenResult()>& write) {
    CompileSession& s = Session(c);
    if (!s.gridStarted) {
        s.gridStarted = true;
        // The summary is printed once, on the first call; an empty compilation is then reported as
        // error 48.
        c.AddLine(summary());
        if (empty) {
            s.Note(GenResult::Compile(kErrNoData));
            CompileErrorText(c);
            return EndCompileOperation(c);
        }
        c.AddLine("");
    }
    ShowCompileProgress(c, "Creating Grid Index ", s.cell);
    if (!s.Note(addCell(s.cell))) {
        CompileErrorText(c);
        return EndCompileOperation(c);
    }
    if (++s.cell < cells) return false;
    // The compiled-box table is not needed after the last cell, so its memory is freed before the
    // output is written.
    s.boxes.clear();
    s.boxes.shrink_to_fit();
    if (!s.Note(write())) CompileErrorText(c);
    return EndCompileOperation(c);
}

// `open` must point at '('. The result is the ')' that closes it, counting nested pairs, or null
// when the text ends first.
const char* MatchingParen(const char* open) {
    int depth = 0;
    for (const char* q = open; *q; ++q) {
        if (*q == '(') ++depth;
        if (*q == ')' && --depth == 0) return q;
    }
    return nullptr;
}

// Trims blanks and tabs from both ends of [from, to).
std::string TrimmedText(const char* from, const char* to) {
    while (to > from && (to[-1] == ' ' || to[-1] == '\t')) --to;
    while (from < to && (*from == ' ' || *from == '\t')) ++from;
    return std::string(from, static_cast<size_t>(to - from));
}

GenResult ReadCoordinatePair(CompileSession& s, char*& text, int32_t* lat, int32_t* lon, int bits) {
    // The error flag is cleared once, before both calls, so an error in either the latitude or the
    // longitude fails the pair; `text` is left after the longitude.
    s.coordinates.error = 0;
    text = ParseCoordinate(text, lat, bits, false, s.coordinates);
    text = ParseCoordinate(text, lon, bits, true, s.coordinates);
    return s.coordinates.error ? GenResult::Compile(kErrCoordinate) : GenResult::Ok();
}

GenResult CompiledNameNumber(OperationContext& c, CompileSession& s, const std::string& text, uint32_t* out) {
    const int32_t n = GetNameNumber(c, text);
    // An unset name is stored as all ones.
    if (n < 0) {
        *out = 0xFFFFFFFFu;
        return GenResult::Ok();
    }
    // With 20 name bits the limit is 1048574. The number 0xFFFF is also refused, and the limit
    // reported for it is 0xFFFE.
    const long long limit = static_cast<long long>((1u << s.nameBits) - 2);
    if (n > limit || n == 0xFFFF) return FieldTooLarge("name number", n, n == 0xFFFF ? 0xFFFE : limit);
    *out = static_cast<uint32_t>(n);
    return GenResult::Ok();
}

// The low 16 bits are stored least significant byte first at lowByte, and the remaining nameBits -
// 16 bits go to highBit. With 20 bits, 0x12345 is stored as bytes 0x45 and 0x23, with high bits
// 0x1.
void PutNameNumber(const CompileSession& s, const AirspaceNameSlot& slot, uint8_t* record, uint32_t number) {
    record[slot.lowByte] = static_cast<uint8_t>(number);
    record[slot.lowByte + 1] = static_cast<uint8_t>(number >> 8);
    PutBits(slot.highBit, s.nameBits - 16, record, number >> 16);
}

// ---- Output --------------------------------------------------------------------------------

void FinishCompilation(OperationContext& c, const std::string& header, const std::vector<int>& tables,
                       const std::string& newName, const std::string& finalName, const std::string& folder) {
    const std::string newPath = JoinPath(folder, newName);
    CompileSession& s = Session(c);
    // The names the new file refers to are in the database before it is.
    CommitCompileChanges(c);
    // Written under a temporary name beside it, and put in its place only when complete.
    platform::AtomicFile out;
    bool written = out.Open(newPath, platform::AtomicFile::Start::Empty, platform::Share::DenyNone);
    if (written) {
        uint64_t at = header.size();
        written = out.WriteAt(header.data(), header.size(), 0);
        // The tables are copied in the order given, straight after the header; `at` carries the
        // end of each table on to the next.
        for (int t : tables) written = written && s.files[t].CopyTo(out.Descriptor(), at);
        written = written && out.Commit();
        // The error is taken before Abandon runs, so the message below reports the failure itself.
        const int error = out.ErrorNumber() != 0 ? out.ErrorNumber() : errno;
        out.Abandon();
        errno = error;
    }
    // The work files are closed only after CopyTo has read them.
    CloseCompileTempFiles(c);
    if (!written) {
        c.AddLine(StringFormatC("Cannot write \"%s\" in directory \"%s\": %s", newName.c_str(), folder.c_str(),
                                std::strerror(errno)));
        c.failed = true;
        if (c.app) c.app->AbandonControlRun();
        return;
    }
    // Complete only once the new file is in place: a replacement that fails is the failure said.
    const bool running = c.app && c.app->Control().Running();
    if (running && !platform::ReplaceFile(newPath, JoinPath(folder, finalName))) {
        c.AddLine(StringFormatC("The file \"%s\" in directory \"%s\" could not be replaced: %s", finalName.c_str(),
                                folder.c_str(),
                                errno == EACCES ? "it is in use by another program" : std::strerror(errno)));
        c.AddLine(StringFormatC("There is now a file named \"%s\" in directory \"%s\"", newName.c_str(),
                                folder.c_str()));
        c.AddLine("");
        c.failed = true;
        c.app->AbandonControlRun();
        return;
    }
    c.AddLine("");
    c.AddLine("Compilation Complete");
    if (running) {
        c.AddLine(StringFormatC("The file \"%s\" in directory \"%s\" has been replaced", finalName.c_str(),
                                folder.c_str()));
    } else {
        c.AddLine(StringFormatC("There is now a file named \"%s\" in directory \"%s\"", newName.c_str(), folder.c_str()));
        c.AddLine(StringFormatC("To use it, rename it \"%s\" after removing the current one.", finalName.c_str()));
    }
    c.AddLine("");
}

// ---- Names and idents ----------------------------------------------------------------------

int32_t GetNameNumber(OperationContext& c, const std::string& text) {
    // "<UNSET>" means no name, and is never looked up or added.
    if (text == "<UNSET>") return -1;
    const int32_t found = FindNameNumber(text);
    if (found >= 0 || found == kNameUnset) return found;
    CompileSession& s = Session(c);
    // The next serial is read from the batch database once per session, just before the first name
    // is added.
    if (!s.nameSerialKnown) {
        InitBatchNameSerial(c.nextSerial);
        s.nameSerialKnown = true;
    }
    const int32_t added = AddNameRecord(c.nextSerial, text);
    if (c.settings && c.settings->debugLevel != 0) {
        c.AddLine(StringFormatC("new_name %s=%d", BatchNameText(text).c_str(), added));
    }
    return added;
}

int32_t FindAirportIdent(char* ident) {
    // The caller's ident buffer is changed in place by the digit encoding.
    EncodeIdentDigits(ident);
    // The key is at most 7 characters, without trailing blanks.
    std::string key(ident, strnlen(ident, 7));
    TrimTrailingWhite(key);
    AptRecord buf{};
    std::memcpy(buf.aident, key.data(), key.size());
    BatchUseFile<AptRecord>();
    dbif_index<AptRecord>("aident");
    if (!dbif_find(buf)) return -1;
    // The found record must carry exactly the key; otherwise the result is -1.
    if (std::strncmp(buf.aident, key.c_str(), sizeof buf.aident) != 0) return -1;
    return buf.asno;
}

int32_t FindCountryFromIdent(const char* text) {
    // The country id is up to 3 characters after the last '-'; text with no '-', or with nothing
    // after it, gives -1.
    const char* dash = std::strrchr(text, '-');
    if (!dash) return -1;
    std::string id(dash + 1, strnlen(dash + 1, 3));
    TrimTrailingWhite(id);
    if (id.empty()) return -1;
    CountryRecord buf{};
    std::memcpy(buf.cid, id.data(), id.size());
    BatchUseFile<CountryRecord>();
    dbif_index<CountryRecord>("cid");
    if (!dbif_find(buf)) return -1;
    if (std::strncmp(buf.cid, id.c_str(), sizeof buf.cid) != 0) return -1;
    return buf.csno;
}
