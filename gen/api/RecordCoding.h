// The coding of an image's records: idents, record fields, names and name pointers, positions,
// restrictions, countries, approach IDs, runway pictures, airport details, serial maps and the key
// order of the tables. One of the headers through which the unit families use the framework
// (gen/api/ is all they include of gen/).
#pragma once

#include "gen/image/AirportDetail.h"
#include "gen/image/ApproachId.h"
#include "gen/image/CountryRecord.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/KeyOrder.h"
#include "gen/image/NameCoder.h"
#include "gen/image/NamePointer.h"
#include "gen/image/PositionField.h"
#include "gen/image/RecordCoder.h"
#include "gen/image/RestrictionCoder.h"
#include "gen/image/RunwayPicture.h"
#include "gen/image/SerialMap.h"
