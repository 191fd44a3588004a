// Create Image, steps 29 to 33: the header, the FSS/TCC and SUA sections behind the VOR area,
// the packet count and the sumcheck.
#include "gen/createimage/CreateImageSteps.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/Image.h"
#include "gen/image/ImageHeader.h"
#include "gen/shell/OperationContext.h"
#include "platform/MessageBox.h"

namespace {

// The title chosen for the operation (without the label's leading blanks and padding); the
// default image title when none was given.
std::string ImageTitle(const OperationContext& c) {
    // With no settings the title is empty; the default title is used only when settings exist and
    // the chosen title is blank.
    if (!c.settings) return "";
    std::string title = c.settings->operationTitle;
    const size_t first = title.find_first_not_of(' ');
    const size_t last = title.find_last_not_of(' ');
    // When first is found, last is too, so this keeps the span between them: "  AB  " gives first
    // 2, last 3, substr(2, 2) = "AB"; an all-blank title becomes empty.
    title = first == std::string::npos ? "" : title.substr(first, last - first + 1);
    return title.empty() ? c.settings->defaultTitle : title;
}

// Copies one piece of the airspace file per call, answering Again until CopyStep reports done,
// then closes the source; a failed copy ends the operation through Failed.
StepStatus CopyAirspace(OperationContext& c, CreateImageBuild& b, AirspaceSource& source, uint32_t position) {
    bool done = false;
    if (GenResult r = source.CopyStep(b.image, position, b.names, b.maps[kSectionApt], &done); !r) return Failed(c, r);
    if (!done) return StepStatus::Again;
    source.Close();
    return StepStatus::Next;
}

}  // namespace

StepStatus StepWriteHeader(OperationContext& c, CreateImageBuild& b) {
    // The first call only answers Again, so the header is written at the second call.
    if (c.calls == 0) return StepStatus::Again;
    HeaderInput input;
    input.title = ImageTitle(c);
    input.date = TodayLocal();
    // An airspace file that is not open leaves its pointer null in the header input.
    input.tcc = b.tcc.IsOpen() ? &b.tcc.Tcc() : nullptr;
    input.sua = b.sua.IsOpen() ? &b.sua.Sua() : nullptr;
    // WriteImageHeader fills b.positions, which the FSS/TCC and SUA steps read as their copy
    // positions, so this step must run before them.
    if (GenResult r = WriteImageHeader(b.image, input, &b.positions); !r) return Failed(c, r);
    return StepStatus::Next;
}

StepStatus StepWriteTcc(OperationContext& c, CreateImageBuild& b) { return CopyAirspace(c, b, b.tcc, b.positions.tcc); }
StepStatus StepWriteSua(OperationContext& c, CreateImageBuild& b) { return CopyAirspace(c, b, b.sua, b.positions.sua); }

StepStatus StepPacketCount(OperationContext& c, CreateImageBuild& b) {
    if (GenResult r = WritePacketCount(b.image, b.image.Layout().ImageEnd()); !r) return Failed(c, r);
    return StepStatus::Next;
}

StepStatus StepSumcheck(OperationContext& c, CreateImageBuild& b) {
    const ImageLayout& layout = b.image.Layout();
    // The size check and the Sumcheck's creation happen at the first call only; later calls reuse
    // b.sumcheck.
    if (c.calls == 0) {
        uint32_t counts[kSectionCount];
        for (int s = 0; s < kSectionCount; ++s) counts[s] = layout.sections[s].recordCount;
        const ImageSizeCheck check = CheckImageSize(b.params, layout.namesLength, layout.ImageEnd(), counts);
        for (const std::string& message : check.messages) platform::ShowMessage(message);
        // A failed size check marks the run failed yet answers Next, leaving sumcheckWritten
        // false.
        if (!check.sumcheck) {
            c.failed = true;  // an image the unit cannot take: the run is not done
            return StepStatus::Next;
        }
        b.sumcheck = std::make_unique<Sumcheck>(b.params.sumcheck);
    }
    // One chunk is summed per call, b.cursor carrying progress; after the last chunk the sum is
    // written at the image end.
    if (b.cursor < b.sumcheck->ChunkCount()) {
        if (GenResult r = b.sumcheck->SumChunk(b.image, b.cursor); !r) return Failed(c, r);
        ++b.cursor;
        return StepStatus::Again;
    }
    if (GenResult r = b.sumcheck->Write(b.image, layout.ImageEnd()); !r) return Failed(c, r);
    b.sumcheckWritten = true;
    return StepStatus::Next;
}
