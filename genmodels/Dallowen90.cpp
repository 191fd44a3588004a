/*
 * Installs the Dallowen model: its identity, switches, XL mode and view command, then the 90/95 XL
 * family's Create Image, Create ISAM, batch update, listing and image operations. XL mode is held
 * only as which of two image parameter sets the model points at. The -A and -X switches and the
 * view command all go through SetXlMode90, which also swaps the open document's image when its
 * parameters no longer match.
 */
#include "genmodels/Dallowen90.h"

#include <memory>

#include "gen/api/App.h"
#include "gen/api/Batch.h"
#include "gen/api/Compile.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Program.h"
#include "genmodels/Batch92.h"
#include "genmodels/CreateImage90.h"
#include "genmodels/CreateIsam90.h"
#include "genmodels/ImageFile90.h"
#include "genmodels/Listing90.h"

// Switching replaces an open image with a new, empty one built on the new parameters, and repoints
// the context at it. An image already on those parameters is kept.
void SetXlMode90(CGenApp& app, bool on) {
    const ImageParams* params = on ? &ImageParams90Xl : &ImageParams90;
    ModelOf(app).imageParams = params;
    CGenDoc* doc = DocumentOf(app);
    if (doc && doc->GetImage() && &doc->GetImage()->Params() != params) {
        doc->SetImage(std::make_unique<Image>(*params));
        ContextOf(app).image = doc->GetImage();
    }
}

bool XlMode90(const CGenApp& app) { return ModelOf(app).imageParams == &ImageParams90Xl; }

void InstallDallowen(GenModel& model) {
    model.name = "Dallowen";
    model.version = kDallowenVersion;
    model.programFile = "dallowen";
    model.summary =
        "Builds database images of the 90/95 XL family from the aeronautical database in db50, reads images back "
        "into it, applies batch updates, compiles airspace text and lists images.";
    // Only the SUA compile is offered.
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText}};
    model.otherModesDoneAtOnce = true;  // no FSS/TCC and no approach compile
    model.imageParams = &ImageParams90Xl;
    model.compileErrorFrame = kErrorFrame;
    model.twoVertexAreaIsError = true;
    // The family has no title switch; the framework's -P and -NOTRAINING do nothing here either.
    model.ignoredSwitches = {"-T", "-P", "-NOTRAINING"};
    using platform::SwitchValue;
    model.extraSwitches = {
        {"-A", SwitchValue::None, "", "XL mode off: 768 KiB images without airspace"},
        {"-X", SwitchValue::None, "", "XL mode on: 1 MiB images with the airspace of SUA.DAT"},
    };
    // Any extra switch other than -X turns XL off, so -A does and so would any switch added later.
    model.onExtraSwitch = [](CGenApp& app, const platform::SwitchUse& use) { SetXlMode90(app, use.decl->name == "-X"); };
    // The command flips the mode; XlMode90 gives the menu item its checked state.
    model.viewCommands = {{kCmdXlMode90, "&XL Mode", "Include SUA data in Create Operations",
                           [](CGenApp& app) { SetXlMode90(app, !XlMode90(app)); }, XlMode90}};
    InstallCreateImage90(model);
    InstallCreateIsam90(model);
    InstallBatchUpdate(model, BatchHandlers90());
    InstallListing90(model);
    InstallImageOperations(model);
}
