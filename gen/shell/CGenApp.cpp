#include "gen/shell/CGenApp.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "dblib/CacheSetting.h"
#include "dblib/DatabaseFolder.h"
#include "dblib/DbCheck.h"
#include "dblib/DbDir.h"
#include "gen/shell/CAboutDlg.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/shell/CGenDbgDialog.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/CGenFilt.h"
#include "gen/shell/CGenFrame.h"
#include "gen/shell/CGenView.h"
#include "gen/shell/CommandLine.h"
#include "gen/shell/GenRun.h"
#include "gen/image/Image.h"
#include "gen/shell/RunSetup.h"
#include "platform/BulkMemory.h"
#include "platform/DocTemplate.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// The heap kept for the tables of Create Image and Create ISAM: room for a full database's.
constexpr size_t kTableMemory = size_t{24} << 20;

}  // namespace

CGenApp::CGenApp(GenModel model) : model_(std::move(model)) {
    // The operations build tables of records and free ones that later steps need again: the
    // heap keeps freed memory for the whole run (set once, here, as the program starts).
    platform::KeepHeapForTables(kTableMemory);
    context_.app = this;
    context_.appState = &state_;
    static_assert(kStateIdle == 0, "OperationContext::Stopped reads the idle state as 0");
    context_.settings = &settings_;
    context_.model = &model_;
    SetAppName(model_.name);
    SetCommandLineDecl(GeneratorCommandLine(model_));
    AddCommands();
}

CGenApp::~CGenApp() {
    if (CGenDBOpen::Active() == dbOpen_.get()) CGenDBOpen::SetActive(nullptr);
    context_.CloseBatch();
    context_.image = nullptr;
    context_.doc = nullptr;
}

CGenApp* CGenApp::Current() { return dynamic_cast<CGenApp*>(platform::App::Current()); }

CGenView* CGenApp::GenView() const { return dynamic_cast<CGenView*>(ActiveView()); }

void CGenApp::AddCommands() {
    auto& table = Commands();
    table.Add({kCmdViewFilters, "&Filters...", {{platform::kKeyF1 + 1}}, [this] { OnViewFilters(true); }, {}});
    table.Add(kCmdRecordNumbers,
              [this] {
                  settings_.recordNumbers = settings_.recordNumbers ? 0 : 1;
                  if (CGenView* view = GenView()) view->Invalidate();
              },
              [this](platform::CommandState& s) { s.checked = settings_.recordNumbers != 0; });
    table.Add(kCmdOptimise,
              [this] {
                  if (model_.optimiseCommand) settings_.optimise = !settings_.optimise;
              },
              [this](platform::CommandState& s) { s.checked = model_.optimiseCommand && settings_.optimise; });
    table.Add(kCmdOptimiseCountries, [this] { settings_.optimiseCountries = !settings_.optimiseCountries; },
              [this](platform::CommandState& s) { s.checked = settings_.optimiseCountries; });
    table.Add(kCmdDebugLevel, [this] { OnDebugLevel(); },
              [this](platform::CommandState& s) { s.enabled = !document_ || document_->ShownKind() == 0; });
    for (const ModelCommand& m : model_.viewCommands) {
        table.Add({m.id, m.text, {}, [this, &m] { m.handler(*this); },
                   [this, &m](platform::CommandState& s) { s.checked = m.checked && m.checked(*this); }});
        table.SetPrompt(m.id, m.prompt);
    }
    table.Add(platform::kCmdAppAbout, [this] { OnAppAbout(); });
    table.Add(platform::kCmdFileSaveAs,
              [this] {
                  if (model_.saveAsCommand) model_.saveAsCommand(*this);
              },
              [this](platform::CommandState& s) { s.enabled = static_cast<bool>(model_.saveAsCommand); });
}

// ---- Start-up ------------------------------------------------------------------------------

void CGenApp::RegisterTemplate() {
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Single, 128,
        [this] {
            CGenDoc::ListingHooks hooks;
            hooks.format = [this](int32_t handle, std::string& line) {
                if (model_.listSection) model_.listSection(context_, handle, line);
            };
            hooks.open = [this](CGenDoc& doc, const std::string& fileName, int kind) {
                context_.listing = true;
                context_.operationFailed = false;
                OpenImageSource(fileName, doc, kind);
                // An image that could not be read has ended the operation: nothing is listed.
                if (!context_.operationFailed) SetState(kStateListing);
            };
            return std::make_unique<CGenDoc>(std::move(hooks));
        },
        [this] { return std::make_unique<CGenFrame>(*this); }, [this] { return std::make_unique<CGenView>(*this); },
        model_.name));
}

bool CGenApp::MakeDbFolder() {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    std::string work(cwd);
    // What an earlier run killed while it made the folder left behind.
    RemoveAbandonedDatabaseFolders(work);
    std::string folder = FindDbDirUnder(work);
    if (folder.empty()) {
        folder = work + "/" + kDbDirName;
        // A file of the new folder that cannot be written ends the program with the library's
        // message (the document that shows them later is not made yet).
        ShowIsamFatalMessages();
        std::string failed;
        if (!platform::IsDirectory(folder) && !MakeDatabaseFolder(folder, &failed)) {
            const int err = errno;
            // The file of the new folder that failed, when it was one of them.
            const std::string what = failed.empty() || failed == folder ? "" : platform::BaseName(failed) + ": ";
            char text[2 * PATH_MAX + 128];
            std::snprintf(text, sizeof text, "Cannot make ISAM database folder: %s: %s%s", folder.c_str(),
                          what.c_str(), std::strerror(err));
            platform::ShowMessage(text, {platform::Buttons::Ok, platform::Icon::Error});
            return false;
        }
    }
    dbFolder_ = folder;
    SetDbDir(dbFolder_);
    return true;
}

bool CGenApp::InitInstance() {
    SetRegistryKey(kSettingsKey);
    ApplyCacheSetting(Profile());
    RegisterTemplate();
    // The command line comes first: an unattended run whose control file cannot be read ends
    // here, before the database folder is made.
    ParseCommandLine(*this);
    if (ExitCode() != kExitOk && GetUi().IsHeadless()) return false;
    if (!MakeDbFolder()) {
        SetExitCode(kExitFatal);
        return false;
    }
    document_ = dynamic_cast<CGenDoc*>(OpenNewDocument());
    if (!document_) {
        SetExitCode(kExitFatal);
        return false;
    }
    if (model_.imageParams) document_->SetImage(std::make_unique<Image>(*model_.imageParams));
    context_.image = document_->GetImage();
    context_.doc = document_;
    state_ = kStateIdle;
    if (model_.onStartUp) model_.onStartUp(*this);
    (void)Post(ActiveView(), kMsgStartSetup, 0, 0);  // fails only once the application is being destroyed
    return true;
}

int CGenApp::ExitInstance() {
    CloseImageFile();
    context_.CloseBatch();
    if (CGenDBOpen::Active() == dbOpen_.get()) CGenDBOpen::SetActive(nullptr);
    dbOpen_.reset();
    if (ExitCode() != kExitOk) return ExitCode();
    if (saveFailed_) return kExitFatal;
    switch (outcome_) {
    case Outcome::Failed: return kExitFatal;
    case Outcome::NotDone: return kExitNotDone;
    case Outcome::Done: break;
    }
    return linesRejected_ ? kExitLinesRejected : kExitOk;
}

// ---- Database ------------------------------------------------------------------------------

void CGenApp::ForgetDatabase() {
    if (CGenDBOpen::Active() == dbOpen_.get()) CGenDBOpen::SetActive(nullptr);
    dbOpen_.reset();
}

int CGenApp::OpenDatabaseChecked(bool onUse, bool keepOpen) {
    if (dbOpen_) return 1;
    auto opener = std::make_unique<CGenDBOpen>(!onUse);
    if (opener->Status() != 0) {
        // "Sorry, your ISAM db version is incorrect: FILE", "Sorry, Database in Use: FOLDER".
        platform::ShowMessage(opener->StatusMessage());
        return 0;
    }
    if (onUse) {
        opener->OpenOnUse();
    } else {
        opener->OpenAll(keepOpen);
        if (!opener->FailureText().empty()) {
            // A record file that cannot be opened or made is a failure; one held by another
            // program since the check a refusal.
            platform::ShowMessage(opener->FailureText(), {platform::Buttons::Ok, platform::Icon::Error});
            if (!opener->FailureInUse()) NoteOperationFailed();
            return 0;
        }
    }
    dbOpen_ = std::move(opener);
    CGenDBOpen::SetActive(dbOpen_.get());
    return 1;
}

// ---- Settings exchange ---------------------------------------------------------------------

void CGenApp::SetOperationTitle(const std::string& title, bool listing) {
    std::string t = "   " + title;
    if (t.size() < kOperationTitleMin) t.resize(kOperationTitleMin, ' ');
    settings_.operationTitle = t;
    settings_.listing = listing;
}

void CGenApp::SwapListingModes(int& recordNumbers, uint32_t& debugLevel, uint32_t& extraDebugLevel) {
    std::swap(settings_.recordNumbers, recordNumbers);
    std::swap(settings_.debugLevel, debugLevel);
    std::swap(settings_.extraDebugLevel, extraDebugLevel);
}

void CGenApp::AbandonControlRun() {
    if (control_.Running()) NoteOperationNotDone();
    control_.Reset();
}

// ---- Commands ------------------------------------------------------------------------------

void CGenApp::OnViewFilters(bool restartListing) {
    GenSettings& s = settings_;
    while (!s.icaoFilter.empty() && static_cast<unsigned char>(s.icaoFilter.back()) <= ' ') s.icaoFilter.pop_back();
    CGenFilt dialog;
    dialog.country = s.countryFilter;
    dialog.name = s.nameFilter;
    dialog.icao = s.icaoFilter;
    FormatRectangleTexts(s.filterRect, dialog.southWest, dialog.northEast, s);
    for (;;) {
        if (dialog.RunModal() != platform::kIdOk) break;
        std::string icao = dialog.icao;
        for (char& c : icao) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        s.SetCountryFilter(dialog.country);
        s.SetNameFilter(dialog.name);
        s.SetIcaoFilter(icao);
        s.rectangleError = false;
        ParseFilterRectangle(s.filterRect, dialog.southWest, dialog.northEast, s);
        // A running operation keeps its state: only an idle or listing generator restarts.
        if (restartListing && document_ && (state_ == kStateIdle || state_ == kStateListing)) {
            document_->StartListing(context_.imageName.c_str(), -1);
            if (CGenView* view = GenView(); view && state_ == kStateListing) view->running = true;
        }
        if (!s.rectangleError) break;
    }
    if (auto* frame = dynamic_cast<CGenFrame*>(MainFrame())) frame->UpdateFilterPanes();
}

void CGenApp::OnDebugLevel() {
    CGenDbgDialog dialog;
    dialog.normal = settings_.debugLevel;
    dialog.extra = settings_.extraDebugLevel;
    if (dialog.RunModal() == platform::kIdOk) {
        settings_.debugLevel = dialog.normal;
        settings_.extraDebugLevel = dialog.extra;
    }
}

void CGenApp::OnAppAbout() {
    CAboutDlg dialog(model_.name, model_.version);
    dialog.RunModal();
}
