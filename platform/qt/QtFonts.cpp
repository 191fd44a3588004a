/*
 * Turns the program's Font descriptions into Qt fonts and measures them. InstalledFace maps a face
 * name to an installed one through a fixed table, keeps an unlisted name as given, and picks a
 * Liberation face by pitch and family when no name is given. ToQFont adds style hints, weight,
 * slant, underline and a pixel size derived from the height's sign. MeasureFont reads the metrics
 * of that font back. PrinterFont and the point conversions turn between heights and points at a
 * given dpi.
 */
#include "platform/qt/QtFonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/qt/QtText.h"

namespace platform::qt {
namespace {

// The height used when a Font's height is 0. Being positive, it is taken as a cell height.
constexpr int kDefaultHeight = 16;
constexpr double kPrinterDefaultPoints = 10;

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Cell height (ascent + descent) of one pixel of size, per face, weight and style.
double CellRatio(const QFont& font) {
    // Measured once per key and kept for the program's life. The pixel size is not part of the
    // key, because the ratio is per pixel.
    static QHash<QString, double> cache;
    QString key = font.family() + '/' + QString::number(font.weight()) + (font.italic() ? "/i" : "");
    auto it = cache.find(key);
    if (it != cache.end()) return it.value();
    QFont probe = font;
    probe.setPixelSize(1000);
    QFontMetricsF m(probe);
    double ratio = (m.ascent() + m.descent()) / 1000.0;
    // A ratio outside 0.5 to 3, or NaN, falls back to 1.15. Example: ascent 905 and descent 212 at
    // 1000 px give 1.117.
    if (!(ratio > 0.5 && ratio < 3.0)) ratio = 1.15;
    cache.insert(key, ratio);
    return ratio;
}

}  // namespace

QString InstalledFace(const Font& font) {
    // Lowered, so the table matches "Courier New" and "COURIER NEW" alike.
    std::string face = Lower(font.face);
    static const struct {
        const char* face;
        const char* installed;
    } kMap[] = {
        {"courier new", "Liberation Mono"}, {"courier", "Liberation Mono"},
        {"lucida console", "Liberation Mono"}, {"consolas", "Liberation Mono"},
        {"fixedsys", "Liberation Mono"}, {"terminal", "Liberation Mono"},
        {"arial", "Liberation Sans"}, {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"}, {"ms shell dlg", "Liberation Sans"},
        {"system", "Liberation Sans"}, {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"}, {"ms serif", "Liberation Serif"},
    };
    for (const auto& m : kMap) {
        if (face == m.face) return QString::fromLatin1(m.installed);
    }
    // An unlisted name is kept as given, converted from 1252.
    if (!face.empty()) return From1252(font.face);
    if (font.pitch == Pitch::Fixed || font.family == FontFamily::Modern) return "Liberation Mono";
    if (font.family == FontFamily::Roman) return "Liberation Serif";
    return "Liberation Sans";
}

QFont ToQFont(const Font& font) {
    QFont q(InstalledFace(font));
    bool fixed = font.pitch == Pitch::Fixed || font.family == FontFamily::Modern ||
                 q.family() == QLatin1String("Liberation Mono");
    if (fixed) {
        q.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
        q.setFixedPitch(true);
    } else if (font.family == FontFamily::Roman) {
        q.setStyleHint(QFont::Serif);
    } else if (font.family == FontFamily::Swiss) {
        q.setStyleHint(QFont::SansSerif);
    }
    // A weight of 0 or below means normal. Any other weight is clamped to 1..1000.
    int weight = font.weight <= 0 ? kWeightNormal : std::clamp(font.weight, 1, 1000);
    q.setWeight(static_cast<QFont::Weight>(weight));
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setKerning(false);
    if (font.quality == FontQuality::Draft) q.setStyleStrategy(QFont::PreferDefault);
    int height = font.height == 0 ? kDefaultHeight : font.height;
    // A negative height is the character height and becomes the pixel size directly: -12 gives 12
    // px. A positive height is the whole cell: 16 divided by a ratio of 1.15 is 13.9, so 14 px.
    int pixels = height < 0 ? -height : static_cast<int>(std::lround(height / CellRatio(q)));
    q.setPixelSize(std::max(1, pixels));
    return q;
}

TextMetrics MeasureFont(const Font& font, QPaintDevice* device) {
    QFont q = ToQFont(font);
    QFontMetricsF m = device ? QFontMetricsF(q, device) : QFontMetricsF(q);
    TextMetrics tm;
    tm.ascent = static_cast<int>(std::ceil(m.ascent()));
    tm.descent = static_cast<int>(std::ceil(m.descent()));
    tm.height = tm.ascent + tm.descent;
    // The part of the cell above the character height. Rounding up ascent and descent can make it
    // 1 or 2 pixels even for a font without leading.
    tm.internalLeading = std::max(0, tm.height - q.pixelSize());
    tm.externalLeading = std::max(0, static_cast<int>(std::lround(m.leading())));
    tm.aveCharWidth = std::max(1, static_cast<int>(std::lround(m.averageCharWidth())));
    tm.maxCharWidth = std::max(tm.aveCharWidth, static_cast<int>(std::lround(m.maxWidth())));
    tm.weight = font.weight <= 0 ? kWeightNormal : font.weight;
    tm.fixedPitch = QFontInfo(q).fixedPitch();
    // For fixed-pitch fonts, the average width is the advance of 'x', so every column has the same
    // width.
    if (tm.fixedPitch) tm.aveCharWidth = std::max(1, static_cast<int>(std::lround(m.horizontalAdvance('x'))));
    return tm;
}

Font PrinterFont(const Font& font, int dpi) {
    Font printed = font;
    // Only a height of 0 changes: it becomes 10 points as a character height. At 600 dpi that is
    // -83.
    if (printed.height == 0) printed.height = PointsToHeight(kPrinterDefaultPoints, dpi, true);
    return printed;
}

double HeightToPoints(int height, int dpi) {
    if (dpi <= 0) dpi = 96;
    // Example: a height of -16 at 96 dpi gives 12 points. A dpi of 0 or below counts as 96.
    return std::abs(height) * 72.0 / dpi;
}

int PointsToHeight(double points, int dpi, bool characterHeight) {
    if (dpi <= 0) dpi = 96;
    // Example: 12 points at 96 dpi gives 16, returned as -16 when characterHeight is set. Tiny
    // sizes never go below 1.
    int h = std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
    return characterHeight ? -h : h;
}

}  // namespace platform::qt
