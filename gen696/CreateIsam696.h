// Create ISAM from a 696 image: the image is loaded and checked before anything is erased,
// the database files and section files of the erase list are removed (user waypoints and
// routes stay), and the sections that do not come from the database are written back as the
// seven section files.
#pragma once

#include <functional>
#include <memory>

#include "gen/api/Model.h"
#include "gen696/SourceImage696.h"


// The image of the context as already loaded and checked, or why a read of it failed.
using LoadedImage696 = std::function<OpenedImage696(const OperationContext&)>;

// The step table and its driver into the model (mode 1); the first step takes the image from
// `loaded` when it has it, else loads it.
void InstallCreateIsam696(GenModel& model, LoadedImage696 loaded = {});

extern const char* const kCreateIsamTexts696[15];
