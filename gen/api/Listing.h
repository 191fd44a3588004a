// Listings and Save As: the image reader, the listing session, walk, records and line formats, the
// airport loader and the section listings. One of the headers through which the unit families use
// the framework (gen/api/ is all they include of gen/).
#pragma once

#include "gen/image/ImageReader.h"
#include "gen/listing/AirportLoader.h"
#include "gen/listing/ListingFormat.h"
#include "gen/listing/ListingSession.h"
#include "gen/listing/ListingWalk.h"
#include "gen/listing/SaveAs.h"
#include "gen/listing/SaveAsFields.h"
#include "gen/listing/SectionListing.h"
