// Create ISAM: the operation, its step table, the parts of the operation state a family's own
// steps use with the framework's steps, the image source it reads, the database records it
// rebuilds from it and the airport details it loads, and work done on a worker thread ahead of
// the step that takes it. One of the headers through which the unit families use the framework
// (gen/api/ is all they include of gen/).
#pragma once

#include "gen/createimage/AheadOfStep.h"
#include "gen/createisam/CreateIsam.h"
#include "gen/createisam/CreateIsamRecords.h"
#include "gen/createisam/CreateIsamSource.h"
