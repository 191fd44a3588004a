/*
 * Implements the context's outcome and output helpers. Failing an operation notes it with the
 * application and stops its view; a refused listing is written and, for a List, also shown and
 * counted as failed; lines are dropped without a document.
 */
#include "gen/shell/OperationContext.h"

#include "common/LineReader.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/CGenView.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

OperationContext::OperationContext() = default;

OperationContext::~OperationContext() { CloseBatch(); }

void OperationContext::FailOperation() {
    operationFailed = true;
    if (!app) return;
    app->NoteOperationFailed();
    if (CGenView* view = app->GenView()) view->StopOperation(kOperationAbortedText);
}

void OperationContext::RefuseListing(const std::string& text) {
    AddLine(text);
    if (!listing) return;
    platform::ShowMessage(text);
    failed = true;
}

void OperationContext::AddLine(std::string_view text) const {
    if (doc) doc->AddLine(text);
}

void OperationContext::ReplaceLastLine(std::string_view text, bool force) const {
    if (doc) doc->ReplaceLastLine(text, force);
}

void OperationContext::CloseBatch() {
    // The reader is released before its descriptor is closed.
    batch.reset();
    if (batchFd >= 0) platform::CloseQuietly(batchFd);
    batchFd = -1;
}
