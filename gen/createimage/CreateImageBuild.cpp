/*
 * Holds the helpers shared by the Create Image steps: buffered image writes, running a step to its
 * end outside the driver, table allocation, and the paths by which a step ends the operation.
 * Failed maps a GenResult to a step answer: Ok goes on, a data error aborts through
 * AbortCreateImage with its message, and an internal error goes to ProgramError.
 * ContinueWithDatabase and OfferNewAirspaceFile ask the user before the build goes on.
 */
#include "gen/createimage/CreateImageBuild.h"

#include <fcntl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "common/CLocale.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/shell/CGenView.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

GenResult PendingBytes::Add(Image& image, uint32_t offset, const uint8_t* data, size_t length) {
    // The image offset is taken from the first add to an empty buffer; later adds are appended and
    // written at the offsets that follow it.
    if (bytes_.empty()) start_ = offset;
    bytes_.insert(bytes_.end(), data, data + length);
    // The buffer is written once it reaches kFlushSize; a smaller remainder waits for Flush.
    return bytes_.size() >= kFlushSize ? Flush(image) : GenResult::Ok();
}

GenResult PendingBytes::Flush(Image& image) {
    if (bytes_.empty()) return GenResult::Ok();
    const GenResult r = image.Write(start_, bytes_.data(), bytes_.size());
    // The bytes are dropped even when the write failed, and the result reports that failure.
    bytes_.clear();
    return r;
}

ImageBuildParts::ImageBuildParts(Image& i) : image(i), params(i.Params()) {}

ImageBuildParts& Parts(CreateImageBuild& build) { return build; }
const ImageBuildParts& Parts(const CreateImageBuild& build) { return build; }

StepStatus RunStepThrough(OperationContext& c, CreateImageBuild& b, CreateImageStepFn step) {
    // The step starts as the driver starts one: its walk and cursor at their start.
    b.walk.Reset();
    b.cursor = 0;
    // The call count is set to 0 for the step and restored afterwards, so the driver's count of
    // its own step is left untouched.
    const uint32_t calls = std::exchange(c.calls, 0);
    StepStatus status = step(c, b);
    // A step done whole answers Again up to its last call; one that goes a unit a call is called on.
    while (status == StepStatus::Again) {
        // For example, with whole.Until() at 10 and calls at 0, calls becomes max(1, 10) = 10, so
        // a step done whole goes straight to its answering call. With Until() at 0 the count only
        // goes up by one.
        c.calls = std::max(c.calls + 1, b.whole.Until());
        status = step(c, b);
    }
    c.calls = calls;
    return status;
}

CreateImageBuild::CreateImageBuild(OperationContext& c, Image& i) : ImageBuildParts(i), context(c) {}

// The airspace files are closed with the build, and the batch database files too when a database
// is open.
CreateImageBuild::~CreateImageBuild() {
    tcc.Close();
    sua.Close();
    if (CGenDBOpen::Active()) BatchCloseFiles();
}

void CreateImageBuild::AllocateTable(OccurrenceTable& table, const char* name, int32_t size) {
    // A zero or negative size allocates an empty table.
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    if (context.settings && (context.settings->debugLevel & kDebugIsamEveryStep)) {
        context.AddLine(StringFormatC("splmalloc: %s[%d]", name, static_cast<int>(n)));
        if (table.Allocated()) context.AddLine("**was already set**");
    }
    try {
        table.Allocate(n);
    } catch (const std::bad_alloc&) {
        ProgramError(StringFormatC("Program error: malloc failed to allocate %lu bytes", static_cast<unsigned long>(n)));
    }
}

StepStatus AbortCreateImage(OperationContext& context, const std::string& message) {
    // An empty message shows no box. The operation is then stopped through the view, or, when
    // there is an app but no view, the app is set idle.
    if (!message.empty()) platform::ShowMessage(message);
    CGenView* view = context.app ? context.app->GenView() : nullptr;
    if (view) {
        view->StopOperation(kOperationAbortedText);
    } else if (context.app) {
        context.app->SetState(kStateIdle);
    }
    return StepStatus::Stop;
}

namespace {

template <class Record>
bool HoldsRecord(const char* index) {
    Record record{};
    dbif_index<Record>(index);
    // A nonzero answer from dbif_first on the selected index means the file holds at least one
    // record.
    return dbif_first(record) != 0;
}

}  // namespace

bool ContinueWithDatabase() {
    // Any one of the five files holding a record lets the build go on without asking.
    if (HoldsRecord<NameRecord>("nsno") || HoldsRecord<AptRecord>("asno") || HoldsRecord<IntRecord>("isno") ||
        HoldsRecord<NdbRecord>("bsno") || HoldsRecord<VorRecord>("vsno")) {
        return true;
    }
    platform::App* app = platform::App::Current();
    const bool unattended = app && app->GetUi().IsHeadless();
    const platform::MessageStyle style{platform::Buttons::YesNo, platform::Icon::Question, unattended ? 1 : 0};
    return platform::ShowMessage("Your ISAM database (on your PC) is empty, do you want to continue ?", style) ==
           platform::kIdYes;
}

void OfferNewAirspaceFile(const OperationContext& context, const char* fresh, const char* current) {
    const std::string folder = (context.app ? context.app->GetDbFolder() : std::string(".")) + "/";
    // The fresh file is offered only if it opens for read and write in the database folder, or in
    // the current folder when there is no app; it is closed again at once.
    const int fd = platform::OpenFile(folder + fresh, O_RDWR, platform::Share::DenyNone);
    if (fd < 0) return;
    platform::CloseQuietly(fd);
    const std::string question = StringFormatC("File %s is present in db50, do you want me to rename it ?", fresh);
    if (platform::ShowMessage(question, {platform::Buttons::YesNo, platform::Icon::Question}) != platform::kIdYes) {
        return;
    }
    if (!platform::ReplaceFile(folder + fresh, folder + current)) {
        // errno is read right after the failed replace, before another call can change it.
        const int error = errno;
        platform::ShowMessage(platform::WithReason(StringFormatC("Cannot rename %s to %s", fresh, current), error));
    }
}

// Data the image cannot hold (a value too large for its field, a section over its room) ends this
// operation with its message and the half-written image goes; the program goes on, for the
// database is as it was and the user can mend it. Only a broken invariant ends the program.
StepStatus Failed(OperationContext& context, const GenResult& result) {
    // Ok maps to Again, so a step can pass any result through here and go on; InternalError falls
    // through to ProgramError.
    switch (result.code) {
    case GenCode::Ok:
        return StepStatus::Again;
    case GenCode::DataError:
        return AbortCreateImage(context, result.text);
    case GenCode::InternalError:
        break;
    }
    ProgramError(result.text);
}
