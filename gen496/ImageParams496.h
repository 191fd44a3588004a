// The image parameter sets of the 495/496 family and of the two families that share its layout,
// whose images the framework's own Create Image, Create ISAM and listings build and read.
#pragma once

#include "gen/api/ImageFile.h"

// The 495/496 family (Brondel).
extern const ImageParams ImageParams496;
// The GPS III Pilot (Quenmar).
extern const ImageParams ImageParamsIIIPilot;
// The 195/196/295/296/96/396 and iQue 3600a family (Pelmora).
extern const ImageParams ImageParams195;
