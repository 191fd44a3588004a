// Quenmar: the image generator of the GPS III Pilot.
#include "gen/program/ImageGenerator.h"
#include "gen/image/ImageParams.h"

int main(int argc, char** argv) {
    GenModel model;
    model.name = "Quenmar";
    model.version = "5.4.10";
    model.programFile = "quenmar";
    model.summary =
        "Builds database images of the GPS III Pilot family from the aeronautical database in db50, reads images "
        "back into it, applies batch updates, compiles airspace text and lists images.";
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText},
                          {kModeCompileTcc, kModeTexts[kModeCompileTcc].comboText}};
    model.imageParams = &ImageParamsIIIPilot;
    return RunImageGenerator(std::move(model), argc, argv);
}
