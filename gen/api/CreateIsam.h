// Create ISAM: the operation, its steps, the image source it reads and the airport details it
// loads. One of the headers through which the unit families use the framework (gen/api/ is all
// they include of gen/).
#pragma once

#include "gen/createisam/CreateIsam.h"
#include "gen/createisam/CreateIsamDetail.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/createisam/CreateIsamSteps.h"
