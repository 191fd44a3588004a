// Tessily: the image generator of the 696 family.
#include "gen/api/Program.h"
#include "gen696/Tessily696.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallTessily(model);
    return RunGenerator(std::move(model), argc, argv);
}
