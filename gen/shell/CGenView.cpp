/*
 * A listing view that adds Setup and STOP/RESET as commands; their enabled states are opposite,
 * following the running flag, so only one of them is available at a time. Setup also runs when the
 * view receives kMsgStartSetup. On destruction it closes the setup file descriptors.
 */
#include "gen/shell/CGenView.h"

#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "platform/FileSystem.h"

CGenView::CGenView(CGenApp& app)
    : ListingView({kCmdScreenFont, kCmdPrintFont, kCmdSelectDown, kCmdSelectUp}, app.GetUi().GetClipboard(), 50),
      app_(app) {
    AddCommands();
}

CGenView::~CGenView() { CloseSetupFiles(); }

CGenDoc* CGenView::GetDoc() const { return dynamic_cast<CGenDoc*>(GetDocument()); }

void CGenView::AddCommands() {
    auto& table = Commands();
    table.Add(kCmdSetup, [this] { RunSetup(); },
              [this](platform::CommandState& s) { s.enabled = !running; });
    table.Add(kCmdStopReset, [this] { StopOperation(kOperationAbortedText); },
              [this](platform::CommandState& s) { s.enabled = running; });
}

std::string CGenView::BannerText() const { return app_.Model().name; }

bool CGenView::ShowsStoredLines() const {
    CGenDoc* doc = GetDoc();
    // With no document, or with listing kind 0, the view shows the document's stored lines.
    return !doc || doc->ShownKind() == 0;
}

bool CGenView::OnMessage(unsigned message, platform::WParam wparam, platform::LParam lparam) {
    if (message == kMsgStartSetup) {
        RunSetup();
        return true;
    }
    return ListingView::OnMessage(message, wparam, lparam);
}

void CGenView::CloseSetupFiles() {
    if (probeFd >= 0) platform::CloseQuietly(probeFd);
    if (secondFd >= 0) platform::CloseQuietly(secondFd);
    // Both are reset to -1, so a second call, such as the one in the destructor, closes nothing
    // twice.
    probeFd = -1;
    secondFd = -1;
}
