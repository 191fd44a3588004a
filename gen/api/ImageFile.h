// An image file: the file object and its results, the parameter sets, header, layout, cut,
// sumcheck and packet count. One of the headers through which the unit families use the framework
// (gen/api/ is all they include of gen/).
#pragma once

#include "gen/image/GenResult.h"
#include "gen/image/Image.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/ImageLayout.h"
#include "gen/image/ImageParams.h"
#include "gen/image/Sumcheck.h"
