/*
 * Counts the idents used within one listing and derives new ones from those counts. Issue numbers
 * a repeated base, MakeNumberedName builds height names with letter suffixes, and AppendIdentWords
 * cuts free text down to letters and digits. All of them rely on uses_ holding every name ever
 * issued. A numbered form can therefore never clash with a later plain one: with "AB" issued and
 * then "AB1" issued as a name of its own, the next "AB" becomes "AB2".
 */
#include "sidedata/obstacles/IdentList.h"

#include <cstdlib>

namespace obstacles {

namespace {

const char* const kOverflowIdent = "XXXXX";

const char* const kPhonetic[26] = {"alpha",  "bravo",  "charlie", "delta",   "echo",   "foxtrot", "golf",
                                   "hotel",  "india",  "juliet",  "kilo",    "lima",   "mike",    "november",
                                   "oscar",  "papa",   "quebec",  "romeo",   "sierra", "tango",   "uniform",
                                   "victor", "whiskey", "xray",   "yankee",  "zulu"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsCompassWord(std::string_view word) {
    return word == "north" || word == "south" || word == "east" || word == "west";
}

void AppendIdentWords(std::string& ident, size_t maxLength, std::string_view text) {
    size_t i = 0;
    // Ends at the text's end, at a NUL, or once the ident reaches maxLength.
    while (i < text.size() && text[i] != '\0' && ident.size() < maxLength) {
        char c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) {
            ++i;
            continue;
        }
        // Every letter or digit first adds its upper-case self; a matched word is then skipped
        // after its initial.
        ident += Upper(c);
        if (IsAsciiLetter(c)) {
            std::string word;
            // Takes at most 8 lower-cased characters up to a space. With maxLength 5, "Alpha
            // Ridge" gives 'A' for "alpha", then R, I, D, G one by one, ending as "ARIDG".
            for (size_t j = i; j < text.size() && text[j] != ' ' && text[j] != '\0' && word.size() < 8; ++j) {
                word += Lower(text[j]);
            }
            if (word.size() >= 4 && word[0] >= 'a' && word[0] <= 'z' &&
                (word == kPhonetic[word[0] - 'a'] || IsCompassWord(word))) {
                i += word.size();
                continue;
            }
        }
        ++i;
    }
}

int IdentList::CountIdentUse(const std::string& ident) {
    // The first call stores 0 and returns 0; each later call returns 1, 2, … for the same text.
    auto [it, added] = uses_.try_emplace(ident, 0);
    if (added) return 0;
    return ++it->second;
}

void IdentList::MakeUniqueIdent(std::string& ident) {
    if (ident.empty()) ident = "VRP";
    ident = Issue(ident);
}

std::string IdentList::Issue(const std::string& base) {
    for (;;) {
        const int count = CountIdentUse(base);
        if (count == 0) return base;
        const std::string digits = std::to_string(count);
        // A count of six digits switches to the overflow ident; the overflow ident itself is then
        // returned as it stands.
        if (digits.size() >= 6) return base == kOverflowIdent ? base : Issue(kOverflowIdent);
        std::string ident = base;
        // Example: "AB" with count 1 gives "AB1"; "ABCDE" with count 1 has no room and becomes
        // "ABCD1".
        if (ident.size() + digits.size() <= kIdentLength) {
            ident += digits;
        } else {
            // Pads a short base with blanks so the count always lands in the last places.
            ident.resize(kIdentLength, ' ');
            ident.replace(kIdentLength - digits.size(), digits.size(), digits);
        }
        // Issued before (as a name of its own or a numbered one): the next count.
        if (uses_.try_emplace(ident, 0).second) return ident;
    }
}

std::string IdentList::MakeNumberedName(int height) {
    for (;;) {
        const std::string text =
            height < 0 ? "M" + std::to_string(-static_cast<long>(height)) : std::to_string(height);
        // Counts the plain height text as a use even when it is then given a suffix.
        const int n = CountIdentUse(text);
        if (n == 0) {
            if (text.size() <= kIdentLength) return text;
        } else if (n <= 26 * 27) {
            // Counts 1 to 26 give A to Z, and 27 to 702 give AA to ZZ: 27 is "AA" and 702 is "ZZ".
            std::string suffix;
            if (n <= 26) {
                suffix = std::string(1, static_cast<char>('A' + n - 1));
            } else {
                suffix = std::string(1, static_cast<char>('A' + (n - 1) / 26 - 1));
                suffix += static_cast<char>('A' + (n - 1) % 26);
            }
            std::string name = text + suffix;
            // A text over four characters is replaced by "L" and the rounded hundreds. 12346
            // rounds up to 124 because 46 ≥ 10, so its second use is "L124A". A remainder below 10
            // rounds down, so 12305 gives 123.
            if (text.size() > 4) {
                long hundreds = std::labs(static_cast<long>(height)) / 100;
                if (std::labs(static_cast<long>(height)) % 100 >= 10) ++hundreds;
                name = (height < 0 ? "LM" : "L") + std::to_string(hundreds) + suffix;
            }
            if (name.size() <= kIdentLength) {
                // Another height's name ("L124A" of 12346 and of 12352): the next suffix.
                if (uses_.try_emplace(name, 0).second) return name;
                continue;
            }
        }
        // No suffix left, or the name does not fit: the next height.
        if (height >= 9998) return Issue(kOverflowIdent);
        // The next height's text is counted as used when the loop tries it.
        ++height;
    }
}

}  // namespace obstacles
