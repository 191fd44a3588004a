// Create Image of the 696 family: the step table run by the framework's Create Image driver,
// and its finishing step. The steps copy the section files of the database folder into the
// image, write the tables that come from the database, set the header's dates and length word
// and seal the image with its CRC. Each phase of the work (names, points, airport information,
// airways and grid, sections and seal) keeps its state in a phase of its own (CreateImage*696.h).
#pragma once

#include <cstddef>

#include "gen/api/Model.h"

// The rows of the step table, as the progress lines number them.
inline constexpr size_t kCreateImageSteps696 = 39;

// The step table and finishing step into the model, the driver as mode 0, and the release of
// the run when the operation is stopped.
void InstallCreateImage696(GenModel& model);
