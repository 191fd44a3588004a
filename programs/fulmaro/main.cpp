// Fulmaro: the image generator of the GPS 89.
#include "gen/api/Program.h"
#include "genmodels/Fulmaro89.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallFulmaro(model);
    return RunGenerator(std::move(model), argc, argv);
}
