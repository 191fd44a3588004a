// What every generator program takes from the framework: its operations installed in a family's
// model, and the image-type check of the families whose images the framework's own operations
// build. A family's model fills its names, version, compile modes and image parameter set first.
#pragma once

#include <string>

#include "gen/shell/GenModel.h"

class CGenView;

// The model code of the image parameter set; Create Image, Create ISAM and Batch Update as the
// model's drivers, and the image-type check of Create ISAM and List (hooks the model already has
// are kept).
void InstallImageOperations(GenModel& model);

// The image-type check: an image of another unit family is refused with "This file is for a
// ..." naming the program to use; the family's own images, and files whose part number no
// family has, go through the part-number pattern check of the setup.
bool CheckFamilyImageType(CGenView& view, const std::string& fileName, int modelCode);
