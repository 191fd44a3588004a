/*
 * Runs the Celvane program. The constructor sets its name, command line and About command.
 * InitInstance answers help or version, parses the switches into the options and opens one
 * document with its frame and view. OnIdle then carries a copy forward one step per idle turn,
 * driven by idleJob, which the view sets: the start job leads to the step job, which calls
 * CopyDriverStep until it returns 0, or to the copy job, which calls CopyChunk until it returns 0
 * and then hands back to the step job.
 */
#include "transfer/sdcard/CCelvaneApp.h"

#include <cstdio>

#include "platform/DocTemplate.h"
#include "transfer/common/CComDoc.h"
#include "transfer/common/TransferFrameBars.h"
#include "transfer/sdcard/CCelvaneFrame.h"
#include "transfer/sdcard/CCelvaneView.h"
#include "transfer/sdcard/CelvaneVersion.h"

CCelvaneApp::CCelvaneApp() {
    SetAppName("Celvane");
    SetCommandLineDecl(CelvaneCommandLine(kCelvaneVersion));
    AddTransferAboutCommand(*this, "Celvane", kCelvaneVersion);
}

CCelvaneView* CCelvaneApp::View() const { return dynamic_cast<CCelvaneView*>(ActiveView()); }

bool CCelvaneApp::InitInstance() {
    if (AnswerHelpOrVersion()) return false;
    std::string unknown;
    if (!ParseCelvaneSwitches(Args(), options_, unknown)) {
        RefuseCommandLine(platform::WrongArgumentText(unknown));
        return false;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Single, 128, [] { return std::make_unique<CComDoc>(); },
        [this] { return std::make_unique<CCelvaneFrame>(*this); }, [this] { return std::make_unique<CCelvaneView>(*this); },
        "Celvane"));
    if (!OpenNewDocument() || !View()) {
        SetExitCode(kCelvaneExitFailed);
        return false;
    }
    // The program waits for File > Setup Comms.
    return true;
}

bool CCelvaneApp::OnIdle(long count) {
    const bool more = App::OnIdle(count);
    // Idle count 0 is left to the base work; a job runs only from count 1 on.
    if (count < 1 || idleJob == kCelvaneIdleNone) return more;
    CCelvaneView* view = View();
    switch (idleJob) {
        case kCelvaneIdleStart:
            if (view) view->copyState = kCopyNextSection;
            idleJob = kCelvaneIdleStep;
            break;
        case kCelvaneIdleStep:
            if (!view || view->CopyDriverStep() == 0) idleJob = kCelvaneIdleNone;
            break;
        case kCelvaneIdleCopy:
            if (!view || view->CopyChunk() == 0) {
                // CopyChunk may have ended the copy and set idleJob to none, and checking again
                // keeps that instead of going back to the step job.
                if (idleJob == kCelvaneIdleCopy) idleJob = kCelvaneIdleStep;
            }
            break;
        default:
            idleJob = kCelvaneIdleNone;
            break;
    }
    return true;
}
