// The listing lines' number and text fields are written by the shared writers.
#pragma once

#include "common/NumberText.h"
