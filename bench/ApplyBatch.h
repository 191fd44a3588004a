// Batch text applied to the open database through the batch update's step driver, as Batch
// Update runs it, without a program around it.
#pragma once

#include <memory>
#include <string>

#include "common/LineReader.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchUpdate.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace bench {

inline void ApplyBatch(const std::string& text, const BatchHandlerTable& handlers = DefaultBatchHandlers()) {
    CGenDoc doc;
    GenSettings settings;
    OperationContext context;
    context.doc = &doc;
    context.settings = &settings;
    context.kind = kModeBatchUpdate;
    context.batch = std::make_unique<LineReader>(LineReader::FromBuffer(text.data(), text.size()));
    BatchSession session;
    while (!RunBatchUpdate(context, session, handlers)) {
    }
}

}  // namespace bench
