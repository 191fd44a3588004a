/*
 * Describes the three generators of this family in one table and copies the chosen row into a
 * generator model: its name, program file, summary, compile modes and image parameter set. Once
 * those fields are filled, the framework's image operations are installed in the same model.
 */
#include "gen496/Generators496.h"

#include "gen/api/Program.h"
#include "gen496/ImageParams496.h"

namespace {

struct Generator {
    const char* name;
    const char* programFile;
    const char* summary;
    bool compilesApproaches;
    const ImageParams* params;
};

// Rows are indexed by the Generator496 value, so their order must stay Brondel, Quenmar, Pelmora,
// as in the enum.
const Generator kGenerators[] = {
    {"Brondel", "brondel",
     "Builds database images of the 495/496 family from the aeronautical database in db50, reads images back "
     "into it, applies batch updates, compiles airspace and approach text and lists images.",
     true, &ImageParams496},
    {"Quenmar", "quenmar",
     "Builds database images of the GPS III Pilot family from the aeronautical database in db50, reads images "
     "back into it, applies batch updates, compiles airspace text and lists images.",
     false, &ImageParamsIIIPilot},
    {"Pelmora", "pelmora",
     "Builds database images of the 195 family from the aeronautical database in db50, reads images back into "
     "it, applies batch updates, compiles airspace and approach text and lists images.",
     true, &ImageParams195},
};

}  // namespace

void InstallGenerator496(GenModel& model, Generator496 generator) {
    const Generator& g = kGenerators[static_cast<int>(generator)];
    model.name = g.name;
    model.version = "5.4.10";
    model.programFile = g.programFile;
    model.summary = g.summary;
    // Every generator gets the SUA and TCC compile modes. Only rows with compilesApproaches
    // (Brondel and Pelmora) add the approach compile mode as a third.
    model.compileModes = {{kModeCompileSua, kModeTexts[kModeCompileSua].comboText},
                          {kModeCompileTcc, kModeTexts[kModeCompileTcc].comboText}};
    if (g.compilesApproaches) model.compileModes.push_back({kModeCompileApr, kModeTexts[kModeCompileApr].comboText});
    model.imageParams = g.params;
    InstallImageOperations(model);
}
