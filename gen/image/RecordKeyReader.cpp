/*
 * Sets up the name-pointer places used to read a record's sort keys.
 */
#include "gen/image/RecordKeyReader.h"

#include "gen/image/ImageParams.h"

RecordKeyReader::RecordKeyReader(const ImageParams& params, const SectionParams& section)
    : hasNames_(section.hasNames), names_(params, section) {}
