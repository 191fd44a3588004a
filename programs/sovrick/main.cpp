// Sovrick: the image generator of the 92/190 family.
#include "gen/api/Program.h"
#include "genmodels/Sovrick92.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallSovrick(model);
    return RunGenerator(std::move(model), argc, argv);
}
