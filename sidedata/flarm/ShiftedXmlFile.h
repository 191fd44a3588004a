// FLARMNET XML with every byte increased by one: a FLARMNET root with its Version, a FLARMDATA
// element with its FlarmID per aircraft holding NAME, AIRFIELD, TYPE, REG, COMPID and FREQUENCY,
// the texts in UTF-8. Once shifted back the file is read as XML (common/XmlReader), so any layout,
// encoding and form that XML allows is read.
#pragma once

#include <string>
#include <string_view>

#include "common/XmlText.h"

class FlarmInput;
class FlarmMemory;

// Whether a file's first bytes, shifted back, begin with a tag: after a byte-order mark when
// there is one, '<' in UTF-8 or UTF-16. (No other kind read begins with the byte '='.)
bool IsShiftedXmlHead(std::string_view head);
// Commits every record of the file. A file that is not well-formed XML or whose root is not
// FLARMNET commits nothing and gives false, after a line saying why.
bool ReadShiftedXmlFile(FlarmMemory& memory, FlarmInput& input);
int WriteShiftedXmlFile(FlarmMemory& memory, std::string& out);
