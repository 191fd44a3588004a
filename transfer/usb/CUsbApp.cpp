/*
 * Sets up the USB transfer application: the constructor declares its name, switches and about
 * command, and InitInstance parses and checks the switches, registers a single-document template
 * joining document, frame and view, opens the document and posts the start message to the view.
 * OnIdle then drives the view's drive update, one step or one copy chunk per idle call, through
 * the shared idleJob state.
 */
#include "transfer/usb/CUsbApp.h"

#include <cstdio>

#include "platform/DocTemplate.h"
#include "platform/LogView.h"
#include "platform/MessageBox.h"
#include "transfer/common/TransferFrameBars.h"
#include "transfer/usb/CMainFrame.h"
#include "transfer/usb/CUsbDoc.h"
#include "transfer/usb/CUsbView.h"

CUsbApp::CUsbApp() {
    SetAppName("Norvesk");
    // ParseUsbSwitches: a switch is chosen by its second character
    SetCommandLineDecl(UsbCommandLine(kNorveskVersion));
    AddTransferAboutCommand(*this, "Norvesk", kNorveskVersion);
}

CUsbView* CUsbApp::UsbView() const { return dynamic_cast<CUsbView*>(ActiveView()); }

bool CUsbApp::InitInstance() {
    // A help or version request ends the start here with false, before any switch is parsed.
    if (AnswerHelpOrVersion()) return false;
    std::string unknown;
    const UsbSwitchResult parsed = ParseUsbSwitches(Args(), options_, unknown);
    if (parsed != UsbSwitchResult::Ok) {
        // Each parse result picks its refusal text with the offending argument in unknown; any
        // result not named falls to the generic bad-value text.
        RefuseCommandLine(parsed == UsbSwitchResult::Unknown        ? platform::UnknownSwitchText(unknown)
                          : parsed == UsbSwitchResult::Operand      ? platform::OperandText(unknown)
                          : parsed == UsbSwitchResult::MissingFile  ? platform::MissingValueText(unknown, "FILE")
                          : parsed == UsbSwitchResult::MissingValue ? platform::MissingValueText(unknown, "PRODUCTID")
                                                                    : "bad value in '" + unknown + "'");
        return false;
    }
    if (!options_.Consistent()) {
        platform::ShowMessage("Norvesk - Error in commandline: " + options_.Inconsistency());
        SetExitCode(kUsbExitUsage);
        return false;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Single, 128, [] { return std::make_unique<CUsbDoc>(); },
        [this] { return std::make_unique<usbtransfer::CMainFrame>(*this); }, [this] { return std::make_unique<CUsbView>(*this); },
        "Norvesk"));
    if (!OpenNewDocument() || !UsbView()) {
        SetExitCode(kUsbExitLink);
        return false;
    }
    (void)Post(UsbView(), platform::kMsgLogStart, 0, 0);  // fails only once the application is being destroyed
    return true;
}

bool CUsbApp::OnIdle(long count) {
    const bool more = App::OnIdle(count);
    // Count 0 is the first idle call after messages; the job moves only from count 1 on, and with
    // no job the base result decides whether idle calls go on.
    if (count < 1 || idleJob == kIdleNone) return more;
    // The drive update's steps and copies run here; a step or copy that ends the transfer ends
    // the job.
    CUsbView* view = UsbView();
    switch (idleJob) {
        case kIdleStart:
            idleJob = kIdleStep;
            break;
        case kIdleStep:
            // DriveUpdateStep can switch idleJob to kIdleCopy itself when the update starts
            // copying, so the next idle calls copy chunks instead of stepping.
            if (!view || view->DriveUpdateStep()) idleJob = kIdleNone;
            break;
        case kIdleCopy:
            if (!view) {
                idleJob = kIdleNone;
            } else if (view->DriveCopyChunk() && idleJob == kIdleCopy) {
                idleJob = kIdleStep;
            }
            break;
        default:
            idleJob = kIdleNone;
            break;
    }
    return true;
}
