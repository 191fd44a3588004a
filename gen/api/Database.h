// The database folder a generator works on: its opening and the keyed access of the operations.
// One of the headers through which the unit families use the framework (gen/api/ is all they
// include of gen/).
#pragma once

#include "gen/batch/BatchDatabase.h"
#include "gen/shell/CGenDBOpen.h"
