// The running generator as a family's operations see it: the application, its document and view,
// the setup of an operation and the program's exit. One of the headers through which the unit
// families use the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/CGenView.h"
#include "gen/shell/GenExit.h"
#include "gen/shell/RunSetup.h"
