/*
 * Runs the sections-and-seal phase of image creation as resumable steps. Each method returns Again
 * to be called once more or Next to move on, and any failure ends the run through Abort or
 * WriteFailed. Open prepares the database and a zeroed directory. Copy then moves one section file
 * in pieces through copy_, remapping references with links. WriteHeader stamps the dates and the
 * length word, and Seal either writes the CRC or marks an oversized image as failed.
 */
#include "gen696/CreateImageSections696.h"

#include <ctime>

#include "common/CLocale.h"
#include "gen/api/Database.h"
#include "gen/api/CreateImage.h"
#include "gen696/CompileSua696.h"
#include "gen696/ImageFile696.h"
#include "gen696/Settings696.h"
#include "platform/MessageBox.h"

namespace ci696 {

StepStatus SectionsPhase::Open(OperationContext& c, ImageFile696& image) {
    // Every batch file is opened before the user is asked whether to go on, so the copy steps find
    // them open.
    for (int f = 0; f < kBatchFileCount; ++f) dbif_open(f);
    if (!ContinueWithDatabase()) return Abort(c, "");
    if (!image.ZeroDirectory()) return WriteFailed(c);
    InitBatchSerials(c.nextSerial);
    OfferNewAirspaceFile(c, "NewSUA+.dat", kSuaFinalFile696);
    return StepStatus::Next;
}

StepStatus SectionsPhase::Copy(OperationContext& c, ImageFile696& image, const SectionFileDecl696& decl, int picsLen) {
    bool done = false;
    if (GenResult r = copy_.Piece(DbFolder(c), decl, image, links, TessilySettings().areaCode, picsLen, &done); !r) {
        // Closes the partly copied file before ending the run.
        copy_.Close();
        return Abort(c, Framed(r.text));
    }
    return done ? StepStatus::Next : StepStatus::Again;
}

StepStatus SectionsPhase::WriteHeader(OperationContext& c, ImageFile696& image) {
    // The first call only yields; the header is written on the second call, after the copies have
    // fixed End().
    if (c.calls == 0) return StepStatus::Again;
    if (TessilySettings().keepHeaderDates == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int year = local.tm_year + 1900;
        // Four bytes: month (1-12), day, then the full year little-endian, low byte first.
        const uint8_t date[4] = {static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday),
                                 static_cast<uint8_t>(year), static_cast<uint8_t>(year >> 8)};
        // The same date goes into three consecutive 4-byte slots.
        for (uint32_t k = 0; k < 3; ++k) {
            if (!image.WriteAt(kDatesOffset696 + 4 * k, date, sizeof date)) return WriteFailed(c);
        }
    }
    // Stored little-endian: an End() of 0x1000 gives 0x1004, written as 04 10 00 00.
    const uint32_t length = image.End() + 4;
    const uint8_t word[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    if (!image.WriteAt(kLengthOffset696, word, sizeof word)) return WriteFailed(c);
    return StepStatus::Next;
}

StepStatus SectionsPhase::Seal(OperationContext& c, ImageFile696& image) {
    const uint32_t end = image.End();
    if (end > kMaxImageLength696) {
        // The image is flushed but no CRC is written, so the oversized image stays unsealed.
        if (!image.Flush()) return WriteFailed(c);
        platform::ShowMessage(StringFormatC("Please note image is %ld bytes too long - DO NOT USE",
                                            static_cast<long>(end - kMaxImageLength696)));
        c.failed = true;  // an image the unit cannot take: the run is not done
        return StepStatus::Next;
    }
    if (!image.SealImageCrc()) return WriteFailed(c);
    return StepStatus::Next;
}

}  // namespace ci696
