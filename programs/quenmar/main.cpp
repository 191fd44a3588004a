// Quenmar: the image generator of the GPS III Pilot.
#include "gen/api/Program.h"
#include "gen496/Generators496.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallGenerator496(model, Generator496::Quenmar);
    return RunGenerator(std::move(model), argc, argv);
}
