// The coding of an image's records: idents, record fields, names and name pointers, positions,
// restrictions, countries, approach IDs, runway pictures, airport details and serial maps (the
// key order of the tables is common/KeyOrder.h). One of the headers through which the unit
// families use the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/image/AirportDetail.h"
#include "gen/image/ApproachId.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/NamePointer.h"
#include "gen/image/SerialMap.h"
