// Texts of XML files: Windows-1252 texts written as escaped UTF-8 (common/XmlReader reads them).
#pragma once

#include <string>
#include <string_view>

// A Windows-1252 text as element or attribute text in UTF-8, with & < > " escaped; control
// characters other than the tab, which XML cannot carry, become '?'.
std::string XmlTextFrom1252(std::string_view text);
