// The models of the generators of the 495/496 family and of the two families that share its
// layout (GPS III Pilot, 195): names, compile modes and image parameter set, on the framework's
// own Create Image, Create ISAM, batch update, compilers and listings.
#pragma once

#include "gen/api/Model.h"

enum class Generator496 {
    Brondel,  // the 495/496 family
    Quenmar,  // the GPS III Pilot
    Pelmora,  // the 195/196/295/296/96/396 and iQue 3600a family
};

// Fills the model of the generator and installs the framework's operations in it.
void InstallGenerator496(GenModel& model, Generator496 generator);
