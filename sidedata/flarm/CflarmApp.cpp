/*
 * Sets up Gindral's application object. The constructor registers the Debug toggle and the About
 * box. InitInstance parses the command line and either stops after help or version output, or
 * creates the single-document template with its frame, document and view. With --list or --convert
 * the view runs unattended and the application ends with that run's exit status instead of staying
 * open.
 */
#include "sidedata/flarm/CflarmApp.h"

#include <cstdio>

#include "platform/DocTemplate.h"
#include "platform/MessageBox.h"
#include "sidedata/flarm/CMainFrame.h"
#include "sidedata/flarm/CflarmDoc.h"
#include "sidedata/flarm/CflarmView.h"

CflarmApp::CflarmApp() {
    SetAppName("Gindral");
    // --version takes an optional value: ParseFlarmCommandLine
    SetCommandLineDecl(FlarmCommandLine());
    Commands().Add(kCmdDebug, [this] { OnDebug(); },
                   [this](platform::CommandState& s) { s.checked = debugLevel_ != 0; });
    Commands().Add(platform::kCmdAppAbout, [] {
        platform::ShowMessage(std::string("Gindral Version ") + kGindralVersion +
                              "\nFLARM aircraft database converter");
    });
}

CflarmApp* CflarmApp::Current() { return dynamic_cast<CflarmApp*>(platform::App::Current()); }

void CflarmApp::OnDebug() { debugLevel_ = debugLevel_ == 0 ? 3 : 0; }

bool CflarmApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    FlarmOptions options;
    std::string error;
    // A bad switch is reported through RefuseCommandLine, and returning false keeps the window
    // from opening.
    if (!ParseFlarmCommandLine(Args(), options, error)) {
        RefuseCommandLine(error);
        return false;
    }
    if (options.help || options.showVersion) {
        // When both are given, help wins over version.
        options.help ? PrintHelp() : PrintVersion();
        return false;
    }
    // The view copies this again through SyncDebugLevel before each read or save, so later
    // File>Debug toggles also take effect.
    debugLevel_ = options.debugLevel;
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Single, 128, [] { return std::make_unique<CflarmDoc>(); },
        [] { return std::make_unique<flarm::CMainFrame>(); }, [] { return std::make_unique<CflarmView>(); }, "Gindral"));
    OpenNewDocument();
    // Without a CflarmView nothing can be read or listed, so the run fails with
    // kGindralExitFailed.
    auto* view = dynamic_cast<CflarmView*>(ActiveView());
    if (!view) {
        SetExitCode(kGindralExitFailed);
        return false;
    }
    if (options.list || options.convert) {
        // Returning false ends the application right after the unattended run, which keeps the
        // view's status as the exit code.
        SetExitCode(view->RunCommandLine(options));
        return false;
    }
    return true;
}
