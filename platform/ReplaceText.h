// Overwriting a stored line of text, as often as progress texts are replaced.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// `line` becomes a copy of `text` (which may lie inside it); a text no longer than the line is
// copied in place, without the general assign.
inline void ReplaceText(std::string& line, std::string_view text) {
    if (text.size() > line.size()) {
        line.assign(text);
        return;
    }
    std::memmove(line.data(), text.data(), text.size());
    line.resize(text.size());
}

}  // namespace platform
