/*
 * Escapes & < > " and turns control bytes other than the tab into '?', byte by byte, then converts
 * the whole text to UTF-8.
 */
#include "common/XmlText.h"

#include "common/Win1252.h"

std::string XmlTextFrom1252(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
        }
    }
    return Win1252ToUtf8(escaped);
}
