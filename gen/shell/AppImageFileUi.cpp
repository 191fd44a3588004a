/*
 * Sends the image-file operations' messages and questions to the platform message box and their
 * lines to the application's document. Failed also marks the operation failed.
 */
#include "gen/shell/AppImageFileUi.h"

#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "platform/MessageBox.h"

void AppImageFileUi::Message(const std::string& text) { platform::ShowMessage(text); }

void AppImageFileUi::Failed(const std::string& text) {
    platform::ShowMessage(text);
    app_.NoteOperationFailed();
}

bool AppImageFileUi::Question(const std::string& text) {
    // Only a Yes answer counts as true.
    return platform::ShowMessage(text, {platform::Buttons::YesNo, platform::Icon::Question}) == platform::kIdYes;
}

void AppImageFileUi::AddLine(const std::string& text) {
    // Before a document exists, the line is dropped.
    if (CGenDoc* doc = app_.Document()) doc->AddLine(text);
}

bool AppImageFileUi::ControlFileRun() const { return app_.Control().Running(); }
