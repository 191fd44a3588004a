// Brondel: the image generator of the 495/496 family.
#include "gen/api/Program.h"
#include "gen496/Generators496.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallGenerator496(model, Generator496::Brondel);
    return RunGenerator(std::move(model), argc, argv);
}
