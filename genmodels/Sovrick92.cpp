/*
 * Fills the GenModel of the 92/190 generator with its names, version, summary, two compile modes,
 * image parameters and switch rules. It then passes the model to each of the family's installers
 * and to the framework's image operations.
 */
#include "genmodels/Sovrick92.h"

#include "gen/api/Compile.h"
#include "gen/api/Program.h"
#include "genmodels/Batch92.h"
#include "genmodels/CreateImage92.h"
#include "genmodels/CreateIsam92.h"
#include "genmodels/ImageFile92.h"
#include "genmodels/Listing92.h"

void InstallSovrick(GenModel& model) {
    model.name = "Sovrick";
    model.version = kSovrickVersion;
    model.programFile = "sovrick";
    model.summary =
        "Builds database images of the 92/190 family from the aeronautical database in db50, reads images back "
        "into it, applies batch updates, compiles airspace text and lists images.";
    // Only the SUA and TCC modes, each labelled with its combo text from kModeTexts.
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText},
                          {kModeCompileTcc, kModeTexts[kModeCompileTcc].comboText}};
    model.imageParams = &ImageParams92;
    model.compileErrorFrame = kErrorFrame;
    // The family has no title switch; the framework's -P and -NOTRAINING do nothing here either.
    model.ignoredSwitches = {"-T", "-P", "-NOTRAINING"};
    model.switchHelp = {{"-f", "check the name pointers of an image when it is opened, writing missing end codes in"},
                        {"-p", "listings show a runway's diagram word instead of (p)"}};
    InstallCreateImage92(model);
    InstallCreateIsam92(model);
    // Batch lines are dispatched through this family's own handler table.
    InstallBatchUpdate(model, BatchHandlers92());
    InstallListing92(model);
    InstallImageOperations(model);
}
