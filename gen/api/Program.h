// The generator program: every operation of the framework installed in a family's model, and the
// run. One of the headers through which the unit families use the framework (gen/api/ is all they
// include of gen/).
#pragma once

#include "gen/program/ImageGenerator.h"
#include "gen/shell/GenRun.h"
