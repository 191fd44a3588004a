// Brondel: the image generator of the 495/496 family.
#include "gen/program/ImageGenerator.h"
#include "gen/image/ImageParams.h"

int main(int argc, char** argv) {
    GenModel model;
    model.name = "Brondel";
    model.version = "5.4.10";
    model.programFile = "brondel";
    model.summary =
        "Builds database images of the 495/496 family from the aeronautical database in db50, reads images back "
        "into it, applies batch updates, compiles airspace and approach text and lists images.";
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText},
                          {kModeCompileTcc, kModeTexts[kModeCompileTcc].comboText},
                          {kModeCompileApr, kModeTexts[kModeCompileApr].comboText}};
    model.imageParams = &ImageParams496;
    return RunImageGenerator(std::move(model), argc, argv);
}
