// A frequency's remarks in the two forms: the blob of the image (flags byte F, then the parts
// F's bits 0-4 name: sector 3 bytes, BELOW 2, ABOVE 2, remote VOR 3, coded text) and the form
// the database keeps in its restriction chains (a length byte, a flags byte, then the parts
// with altitudes + 5000 and the text's length doubled). Both start with a byte that counts
// the bytes after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen/api/Result.h"

// Image blob -> database form; a data error for a blob that is cut short or an
// altitude that the form cannot hold.
GenResult RemarksFormOfBlob696(const std::vector<uint8_t>& blob, std::vector<uint8_t>* form);
// Database form -> image blob; a data error for a form that is cut short.
GenResult RemarksBlobOfForm696(const std::vector<uint8_t>& form, std::vector<uint8_t>* blob);
