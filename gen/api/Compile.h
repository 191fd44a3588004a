// The text compilers: the compile session and the approach compiler's parts. One of the headers
// through which the unit families use the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/compile/CompileApproach.h"
#include "gen/compile/CompileSession.h"
