// The model object a unit family fills (names, hooks, image parameters) and what its operations
// read and write while they run: the operation context and the settings. One of the headers
// through which the unit families use the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/shell/ControlSection.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"
