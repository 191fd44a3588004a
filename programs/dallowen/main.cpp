// Dallowen: the image generator of the 90/95 XL family.
#include "gen/api/Program.h"
#include "genmodels/Dallowen90.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallDallowen(model);
    return RunGenerator(std::move(model), argc, argv);
}
