// Create Image: the operation, its step table, the parts of the build state a family's own steps
// use with the framework's steps and helpers, the calls of a step done whole at its first call,
// the compiled airspace files it copies into an image and the reading of a record file in an
// index's order. One of the headers through which the unit families use the framework (gen/api/
// is all they include of gen/).
#pragma once

#include "gen/createimage/CreateImage.h"
#include "gen/createimage/ImageBuildParts.h"
#include "gen/createimage/IndexOrderLoad.h"
#include "gen/createimage/RecordsInIndexOrder.h"
#include "gen/createimage/WholeStepCalls.h"
#include "gen/image/AirspaceFile.h"
