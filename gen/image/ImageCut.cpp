/*
 * Settles the end of a finished image. CutBehindImageEnd chooses the file length after the cut,
 * and CheckImageSize checks the names table length, the image end and the section record counts
 * against the family's limits. It collects message texts and decides whether the image still gets
 * a sumcheck.
 */
#include "gen/image/ImageHeader.h"

#include "common/CLocale.h"

uint64_t CutBehindImageEnd(const ImageParams& params, uint32_t imageEnd, uint64_t fileLength) {
    // Example: with cutUnit 512, imageEnd 1000 gives 512 + 512 = 1024, and imageEnd 1024 gives
    // 2048.
    const uint64_t cut = static_cast<uint64_t>(imageEnd / params.cutUnit) * params.cutUnit + params.cutUnit;
    // A cut equal to or above prefillSize keeps fileLength unchanged.
    return cut < params.prefillSize ? cut : fileLength;
}

ImageSizeCheck CheckImageSize(const ImageParams& params, uint32_t namesLength, uint32_t imageEnd,
                              const uint32_t recordCounts[kSectionCount]) {
    ImageSizeCheck check;
    // The checks run in this order. Either of the first two failures returns at once with sumcheck
    // false, and a long image skips the record-count check.
    if (namesLength >= params.namesTableLimit) {
        check.messages.push_back(StringFormatC("Please note the names table is %d bytes too long - DO NOT USE",
                                               static_cast<int>(namesLength - params.namesTableLimit)));
        check.sumcheck = false;
        return check;
    }
    if (imageEnd > params.sizeLimit) {
        // The excess is counted from excessBase, which need not equal sizeLimit.
        check.messages.push_back(StringFormatC("Please note image is %ld bytes too long - DO NOT USE",
                                               static_cast<long>(imageEnd - params.excessBase)));
        check.sumcheck = false;
        return check;
    }
    if (imageEnd > params.prefillSize) {
        // A family with no longImageWarning text gets no message here, but the sumcheck is kept.
        if (params.longImageWarning) check.messages.push_back(params.longImageWarning);
        return check;
    }
    // A recordWarningLimit of 0 turns off the per-section warnings.
    if (params.recordWarningLimit > 0) {
        for (int s = 0; s < kSectionCount; ++s) {
            if (recordCounts[s] > params.recordWarningLimit) {
                // recordWarning is a format string that takes the section name.
                check.messages.push_back(StringFormatC(params.recordWarning, params.sections[s].name));
            }
        }
    }
    return check;
}
