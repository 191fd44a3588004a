// The result of the framework's operations: a code, the message text and a compiler's error
// number. One of the headers through which the unit families use the framework (gen/api/ is all
// they include of gen/).
#pragma once

#include "gen/image/GenResult.h"
