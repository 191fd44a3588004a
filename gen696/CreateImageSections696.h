// The sections and seal phase of the 696 Create Image: the database opened and the image's
// directory zeroed, the section files of the database folder copied into the image piece by
// piece (their name and airport references made the image's through the links), the header's
// dates and length word, and the seal.
#pragma once

#include "gen696/CreateImageStep696.h"
#include "gen696/SectionFile696.h"

class ImageFile696;

namespace ci696 {

class SectionsPhase {
public:
    // The database files open, the image's directory zeroed, the serial numbers known, a new
    // airspace file offered.
    StepStatus Open(OperationContext& c, ImageFile696& image);
    // One piece of a section file into the image; the file's end ends the step. `picsLen`: the
    // runways' picture length.
    StepStatus Copy(OperationContext& c, ImageFile696& image, const SectionFileDecl696& decl, int picsLen);
    // The dates (unless kept) and the length word, on the step's second call.
    StepStatus WriteHeader(OperationContext& c, ImageFile696& image);
    // The CRC; an image too long for the unit is left unsealed, with a warning.
    StepStatus Seal(OperationContext& c, ImageFile696& image);

    // How the copied records' name and airport references become the image's.
    SectionLinks696 links;

private:
    DatFileCopy696 copy_;
};

}  // namespace ci696
