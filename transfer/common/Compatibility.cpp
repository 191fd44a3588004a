/*
 * Asks the user before a transfer whose image or GAR file looks made for another unit model, and
 * logs each question and its answer. A true result from the checks means the user declined, so the
 * transfer should stop.
 */
#include <cstring>

#include "common/CLocale.h"
#include "platform/MessageBox.h"
#include "transfer/common/ImageChecks.h"

bool AskYesNoDefaultNo(const std::string& question) {
    const platform::MessageStyle style{platform::Buttons::YesNo, platform::Icon::Question, 1};
    return platform::ShowMessage(question, style) == platform::kIdYes;
}

void ImageChecks::ResetCheckState() {
    imageType = kImageTypeUnknown;
    partNumber = 0;
    unitProductId = 0;
    garProductId = 0;
    garRecordCount = 0;
    countedPackets = 0;
    lastDataPacket = 0;
    recordsSent = 0;
    std::memset(header, 0, sizeof header);
    loaderCandidates_.clear();
}

// Returns true when the user answers No; the logged line gives the file's format, the unit's model
// and the reply.
bool ImageChecks::Ask(const std::string& question, const char* answerFormat, int format) {
    const bool yes = reporter_.AskYesNo(question);
    reporter_.Log(question);
    reporter_.Log(StringFormatC(answerFormat, format, unitProductId, yes ? "YES" : "NO"));
    return !yes;
}

bool ImageChecks::CheckImageCompatibility() {
    // No question is asked when SumcheckLayout rejects the image type or the type allows this
    // unit.
    if (!SumcheckLayout(imageType)) return false;
    if (ImageTypeAllowsUnit(imageType, unitProductId)) return false;
    return Ask("The Image file and the GPS unit appear to be incompatible - Do you REALLY want to continue ?",
               "(Image format=%d, model=%d, reply=%s)", imageType);
}

bool ImageChecks::CheckGarCompatibility() {
    if (garProductId <= 0) return false;
    if (GarModelsInterchangeable(garProductId, unitProductId)) return false;
    return Ask("The GAR file and the GPS unit appear to be incompatible - Do you REALLY want to continue ?",
               "(File format=%d, model=%d, reply=%s)", garProductId);
}

// Short-circuits: once the image check stops the transfer, the GAR question is never asked.
bool ImageChecks::CheckCompatibility() { return CheckImageCompatibility() || CheckGarCompatibility(); }
