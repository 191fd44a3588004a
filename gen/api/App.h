// The running generator as a family's operations and hooks see it: the document, what the
// hooks' application and view hold, the database folder, the limit rectangle, the operation's
// outcome and the program's exit. One of the headers through which the unit families use the
// framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/GenSettings.h"
