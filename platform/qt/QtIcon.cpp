/*
 * Renders the program's SVG at six square sizes into one QIcon and installs it as the
 * application's window icon.
 */
#include "platform/qt/QtIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#if SUITE_QT_SVG
#include <QSvgRenderer>
#endif

#include "platform/ProgramIcon.h"

namespace platform::qt {

void ApplyProgramIcon() {
    // The flag is set before the SVG checks, so a missing or invalid SVG is not tried again;
    // without a QApplication nothing is set and a later call retries.
    static bool applied = false;
    if (applied || !qApp) return;
    applied = true;
#if SUITE_QT_SVG
    const std::string_view svg = ProgramIcon();
    if (svg.empty()) return;
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    QApplication::setWindowIcon(icon);
#endif
}

}  // namespace platform::qt
