// Pelmora: the image generator of the 195/196/295/296/96/396 and iQue 3600a family.
#include "gen/api/Program.h"
#include "gen496/Generators496.h"

int main(int argc, char** argv) {
    GenModel model;
    InstallGenerator496(model, Generator496::Pelmora);
    return RunGenerator(std::move(model), argc, argv);
}
