// Batch Update: the update operation and the field decoders of the batch lines. One of the headers
// through which the unit families use the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/batch/BatchFields.h"
#include "gen/batch/BatchUpdate.h"
