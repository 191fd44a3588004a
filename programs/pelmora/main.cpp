// Pelmora: the image generator of the 195/196/295/296/96/396 and iQue 3600a family.
#include "gen/program/ImageGenerator.h"
#include "gen/image/ImageParams.h"

int main(int argc, char** argv) {
    GenModel model;
    model.name = "Pelmora";
    model.version = "5.4.10";
    model.programFile = "pelmora";
    model.summary =
        "Builds database images of the 195 family from the aeronautical database in db50, reads images back into "
        "it, applies batch updates, compiles airspace and approach text and lists images.";
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText},
                          {kModeCompileTcc, kModeTexts[kModeCompileTcc].comboText},
                          {kModeCompileApr, kModeTexts[kModeCompileApr].comboText}};
    model.imageParams = &ImageParams195;
    return RunImageGenerator(std::move(model), argc, argv);
}
