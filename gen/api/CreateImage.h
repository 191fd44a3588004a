// Create Image: the operation, its step table and build state, and the compiled airspace files it
// copies into an image. One of the headers through which the unit families use the framework
// (gen/api/ is all they include of gen/).
#pragma once

#include "gen/createimage/CreateImage.h"
#include "gen/createimage/CreateImageBuild.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/image/AirspaceFile.h"
