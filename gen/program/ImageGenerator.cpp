/*
 * Installs the framework's operations into a family's model and checks whether an image file
 * belongs to that family. Drivers, the listing hook and the type check are installed only where
 * the model has none, while Save As and the compile operations are installed every time. The check
 * refuses a file it cannot open or read, or one of another unit family, each with a message. It
 * then unpacks the header's six-bit part number and requires dashes at positions 3 and 9 before
 * passing the header to the part-number pattern check.
 */
#include "gen/program/ImageGenerator.h"

#include "common/CLocale.h"
#include "common/SixBitCode.h"
#include "gen/batch/BatchUpdate.h"
#include "gen/compile/CompileOperations.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenView.h"
#include "gen/createimage/CreateImage.h"
#include "gen/createisam/CreateIsam.h"
#include "gen/image/ImageCheck.h"
#include "gen/image/ImageParams.h"
#include "common/PartNumber.h"
#include "gen/shell/RunSetup.h"
#include "gen/listing/SaveAs.h"
#include "gen/listing/SectionListing.h"
#include "platform/MessageBox.h"

void InstallImageOperations(GenModel& model) {
    if (model.imageParams) model.modelCode = model.imageParams->modelCode;
    if (!model.drivers[kModeCreateImage]) InstallCreateImage(model);
    if (!model.drivers[kModeBatchUpdate]) InstallBatchUpdate(model);
    if (!model.drivers[kModeCreateIsam]) InstallCreateIsam(model);
    if (!model.nextListingItem) InstallImageListings(model);
    // Installed whatever the model already holds.
    InstallSaveAs(model);
    InstallCompileOperations(model);
    if (!model.checkImageType) model.checkImageType = CheckFamilyImageType;
}

bool CheckFamilyImageType(CGenView& view, const std::string& fileName, int modelCode) {
    const ImageFileInfo info = IdentifyImageFile(fileName);
    if (!info.opened) {
        platform::ShowMessage(StringFormatC("Cannot open %s", fileName.c_str()));
        return false;
    }
    // Only a read error also marks the operation failed; a file that cannot be opened does not.
    if (info.readError != 0) {
        platform::ShowMessage(platform::WithReason("Cannot read " + fileName, info.readError));
        view.App().NoteOperationFailed();
        return false;
    }
    // A header of no known family has no row and is not refused here.
    if (info.row && info.row->kind != modelCode) {
        platform::ShowMessage(StringFormatC("This file is for a \"%s\" please use program \"%s\"", info.row->unit,
                                            info.row->program));
        return false;
    }
    const ImageParams* params = view.App().Model().imageParams;
    // Without a parameter set, the file is accepted without any part-number check.
    if (!params) return true;
    const size_t offset = params->partNumberOffset;
    // One character for every six bits of the packed field, plus one more. For example, 6 packed
    // bytes hold 8 characters.
    char chars[kPackedPartNumberSize * 8 / 6 + 1];
    UnpackSixBitText(info.header + offset, kPackedPartNumberSize, sizeof chars - 1, chars);
    if (chars[3] != '-' || chars[9] != '-') {
        platform::ShowMessage(StringFormatC("%s is not an Orvanta Image file", fileName.c_str()));
        return false;
    }
    return CheckPartNumberPattern(view, info.header, sizeof info.header, offset);
}
