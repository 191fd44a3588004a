/*
 * Runs the viewer's start-up in a fixed order: the command line, a check that the current folder
 * holds a record file, one document template per record file, the main frame, and then the
 * database opener, whose status must be 0 and whose record-file objects must all be present.
 * Documents are created only after that, because each template's factory reads m_db. With --list,
 * the chosen records are written to stdout and the run ends; otherwise each document echoes its
 * record and each -D listing is diagnosed. The destructor closes the documents before the opener
 * whose buffers they use.
 */
#include "viewer/CAmbreloApp.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/CLocale.h"
#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "dblib/RecordFile.h"
#include "dblib/Transaction.h"
#include "platform/Dialog.h"
#include "platform/DocTemplate.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "viewer/ApproachIdentDiagnostic.h"
#include "viewer/CAmbreloDBOpen.h"
#include "viewer/CAmbreloView.h"
#include "viewer/CMainFrame.h"
#include "viewer/RecordDocs.h"

using namespace platform;

// A token starting with -D takes the rest as its path, or the next word when nothing is attached,
// so -Dx and -D x both give x. --list needs a next word naming a record file or all, and a later
// --list replaces an earlier one.
bool ParseAmbreloCommandLine(const std::vector<std::string>& args, AmbreloOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.compare(0, 2, "-D") == 0) {
            if (a.size() == 2 && i + 1 >= args.size()) {
                error = MissingValueText(a, "PATH");
                return false;
            }
            options.diagnostics.push_back(a.size() == 2 ? args[++i] : a.substr(2));
        } else if (a == "--list") {
            if (i + 1 >= args.size()) {
                error = MissingValueText(a, "FILE");
                return false;
            }
            options.list = args[++i];
            if (options.list != "all" && RecordFileNumber(options.list.c_str()) < 0) {
                error = "unknown record file '" + options.list + "'";
                return false;
            }
        } else if (a == "--help") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else {
            error = WrongArgumentText(a);
            return false;
        }
    }
    // Checked after the loop, so the order of the two switches does not matter.
    if (!options.list.empty() && !options.diagnostics.empty()) {
        error = "-D and --list cannot be used together";
        return false;
    }
    return true;
}

CAmbreloApp::CAmbreloApp() {
    SetAppName("Ambrelo");
    CommandLineDecl decl = CheckedByProgram(
        "ambrelo", "Ambrelo", kAmbreloVersion,
        {{"-D", SwitchValue::Attached, "PATH", "mark the approach idents of the listing at PATH (apidgen.txt), "
                                               "writing apiddiag.txt beside it; may be repeated"},
         {"--list", SwitchValue::Next, "FILE", "print every record of a record file (apts ... rte, or all) and end"}});
    decl.summary = "Shows the fifteen record files of the database in the current folder record by record, "
                   "read-only.";
    decl.statuses = {
        {kAmbreloExitOk, "done"},
        {kAmbreloExitFailed, "no database in the current folder, the database in use by another program or of "
                             "another version, or a -D listing that could not be read"},
        {kAmbreloExitUsage, "the command line is wrong (unknown switch or --list name, switch without its value), "
                            "or the answer file"},
    };
    SetCommandLineDecl(std::move(decl));
    Commands().Add(kCmdAppAbout, [] {
        Dialog about({100, "About Ambrelo",
                      {StaticControl(StringFormatC("Ambrelo Version %s", kAmbreloVersion)),
                       StaticControl("Read-only viewer of the aeronautical database"),
                       ButtonControl(kIdOk, "OK", true)}});
        about.RunModal();
    });
}

CAmbreloApp::~CAmbreloApp() {
    // The documents point into the opener's record buffers and live in the main frame.
    for (const auto& t : DocTemplates()) t->CloseAll();
    m_mainFrame.reset();
    m_db.reset();
    IsamSetErrorHook(nullptr);
}

CAmbreloApp* CAmbreloApp::Current() { return dynamic_cast<CAmbreloApp*>(App::Current()); }

bool CAmbreloApp::InitInstance() {
    AmbreloOptions options;
    std::string error;
    if (!ParseAmbreloCommandLine(Args(), options, error)) {
        RefuseCommandLine(error);
        return false;
    }
    if (options.help || options.version) {
        options.help ? PrintHelp() : PrintVersion();
        return false;
    }

    SetRegistryKey("Local AppWizard-Generated Applications");
    SetDbDir(".");  // the record files of the current folder
    // A folder without any record file is no database to show.
    if (const std::string none = NoDatabaseText(); !none.empty()) {
        ShowMessage(none);
        SetExitCode(kAmbreloExitFailed);
        return false;
    }

    // The factories capture this and run only at OpenNewDocument below, after m_db is made; m_db
    // is still null while the templates are registered.
    for (int kind = 0; kind < kRecordFileCount; ++kind) {
        AddDocTemplate(std::make_unique<DocTemplate>(
            DocTemplate::Kind::Multi, 129,
            [this, kind]() -> std::unique_ptr<Document> { return MakeAmbreloDoc(kind, *m_db->File(kind)); },
            [] { return std::make_unique<viewer::CChildFrame>(); }, [] { return std::make_unique<CAmbreloView>(); },
            AmbreloDocTitle(kind)));
    }

    m_mainFrame = std::make_unique<viewer::CMainFrame>();
    if (!m_mainFrame->Create("Ambrelo")) {
        SetExitCode(kAmbreloExitFailed);
        return false;
    }
    SetMainFrame(m_mainFrame.get());
    // Fifteen record windows side by side: the whole screen for them.
    m_mainFrame->Show(ShowState::Maximized);

    // Damage met while reading ends the run through the library's fatal path: its text is shown.
    ShowIsamFatalMessages();
    m_db = std::make_unique<CAmbreloDBOpen>();
    // The recovery status is tested before the general non-zero check, which would otherwise show
    // the in-use text for it.
    if (m_db->Status() == DbCheck::kNeedsRecovery) {
        ShowMessage(std::string(kDbNeedsRecoveryText) + " (" + DbFolderFile(dbtx::kJournalName) + ": " +
                    std::strerror(m_db->RecoveryError()) + ")");
        SetExitCode(kAmbreloExitFailed);
        return false;
    }
    if (m_db->Status() != 0) {
        ShowMessage(kDbInUseText);
        SetExitCode(kAmbreloExitFailed);
        return false;
    }
    m_db->OpenAll();
    // OpenAll counts failures in the status, but each kind is checked on its own, since a document
    // is made for every one.
    for (int kind = 0; kind < kRecordFileCount; ++kind) {
        if (!m_db->File(kind)) {
            ShowMessage(kDbInUseText);
            SetExitCode(kAmbreloExitFailed);
            return false;
        }
    }

    const auto& templates = DocTemplates();
    // Templates are walked last to first; Documents() still returns them in template order.
    for (auto it = templates.rbegin(); it != templates.rend(); ++it) (*it)->OpenNewDocument();
    m_mainFrame->ArrangeChildren(ChildArrangement::Tile);

    if (!options.list.empty()) {
        // -1 stands for all, because parsing already made sure RecordFileNumber gives a valid
        // number for any other name.
        int only = options.list == "all" ? -1 : RecordFileNumber(options.list.c_str());
        for (CAmbreloDoc* doc : Documents())
            if (only < 0 || doc->FileKind() == only) ListRecords(*doc, stdout);
        SetExitCode(kAmbreloExitOk);
        // false ends the run after the listing, with the OK status.
        return false;
    }

    for (CAmbreloDoc* doc : Documents()) doc->EchoRecord();
    // A failed listing sets the failed status, but the other paths still run and the viewer stays
    // open.
    for (const std::string& path : options.diagnostics) {
        if (!::DiagnoseApproachIdents(*m_db, path)) SetExitCode(kAmbreloExitFailed);
    }
    return true;
}

// Returns empty at the first .dta file found; otherwise it names the folder from getcwd, or "." if
// that fails.
std::string CAmbreloApp::NoDatabaseText() {
    for (int kind = 0; kind < kRecordFileCount; ++kind) {
        if (platform::FileExists(DbFilePath(kRecordFileNames[kind], "dta"))) return {};
    }
    char cwd[PATH_MAX];
    const std::string folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    return StringFormatC("No database in %s: none of its record files (%s.dta ... %s.dta) is there", folder.c_str(),
                         kRecordFileNames[0], kRecordFileNames[kRecordFileCount - 1]);
}

std::vector<CAmbreloDoc*> CAmbreloApp::Documents() const {
    std::vector<CAmbreloDoc*> docs;
    for (const auto& t : DocTemplates())
        for (Document* d : t->Documents())
            if (auto* doc = dynamic_cast<CAmbreloDoc*>(d)) docs.push_back(doc);
    return docs;
}

void CAmbreloApp::ListRecords(CAmbreloDoc& doc, std::FILE* out) {
    // The blocks gather in UTF-8 in a buffer written out when it holds this much.
    constexpr size_t kChunk = size_t(1) << 16;
    // Room for kChunk plus one record: write flushes once kChunk is reached, so fewer than kChunk
    // bytes are held before each record. With 65,000 bytes held and a 1,000-byte record, 66,000
    // passes 65,536 and is flushed.
    std::unique_ptr<char[]> pending(new char[kChunk + doc.RecordBound(true)]);
    char* p = pending.get();
    auto flush = [&] {
        const size_t size = size_t(p - pending.get());
        // A short write is noted, and the walk goes on.
        if (std::fwrite(pending.get(), 1, size, out) != size) platform::NoteWriteError(out, errno);
        p = pending.get();
    };
    auto write = [&] {
        p = doc.PutRecord(p, true);
        if (size_t(p - pending.get()) >= kChunk) flush();
    };
    // The record on show is written first; each later one comes from a step forward.
    write();
    // Held open for the walk: each Next then finds its record without opening the file again
    // (the database held against commits meanwhile).
    RecordFile& file = doc.File();
    const auto hold = CAmbreloDoc::HoldDatabase();
    if (file.Open() == 0) {
        for (;;) {
            int before = doc.SavedRecordNumber();
            int shown = doc.SeekRecord(kSeekNext, 0, 0);
            // At the end of the file ReadMatching steps back, so the saved number stays put and
            // the walk stops.
            if (shown < 0 || doc.SavedRecordNumber() == before) break;
            write();
        }
        file.Close();
    }
    // Writes what remains, including the first record when the file could not be opened.
    flush();
    std::fflush(out);
}

// Does nothing before the opener exists.
void CAmbreloApp::DiagnoseApproachIdents(const std::string& path) {
    if (m_db) ::DiagnoseApproachIdents(*m_db, path);
}
