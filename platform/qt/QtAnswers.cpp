#include "platform/qt/QtAnswers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/Dialog.h"
#include "platform/Text1252.h"
#include "platform/qt/QtDialogWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtViewWidget.h"

namespace platform::qt {
namespace {

constexpr int kSettleMs = 60;

std::string FileStem(const QString& caption) {
    std::string out;
    for (unsigned char c : To1252(caption)) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "window" : out.substr(0, 48);
}

}  // namespace

QtAnswers::QtAnswers() {
    if (const char* dir = std::getenv("SUITE_QT_SHOTS"); dir && *dir) shotFolder_ = dir;
}

void QtAnswers::Report(const std::string& text) const {
    std::fprintf(stderr, "answers: %s\n", Utf8From1252(text).c_str());
    std::fflush(stderr);
}

std::map<int, std::string> QtAnswers::ValuesFor(const ScriptedAnswer& answer,
                                                const std::vector<NamedControl>& controls,
                                                const std::string& dialogName) const {
    std::map<int, std::string> values;
    for (const auto& [name, value] : answer.values) {
        int ref = ParseControlRef(name);
        std::string key = ControlLabelKey(name);
        const NamedControl* hit = nullptr;
        for (const NamedControl& c : controls) {
            if (ref != 0 ? ref == c.id : key == ControlLabelKey(c.label)) hit = &c;
        }
        if (hit) values[hit->id] = value;
        else Report(AnswerWhere(answer) + "no control '" + name + "' in dialog '" + dialogName + "'");
    }
    return values;
}

std::string QtAnswers::ShotPath(const std::string& name) const {
    if (shotFolder_.empty()) return "";
    QDir().mkpath(FromPath(shotFolder_));
    return shotFolder_ + "/" + name;
}

std::string QtAnswers::ShotOfAnswered(QWidget& window) {
    if (shotFolder_.empty()) return "";
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++shots_);
    std::string path = ShotPath(prefix + FileStem(window.windowTitle()) + ".png");
    if (!window.grab().save(FromPath(path), "PNG")) {
        Report("cannot save screenshot " + path);
        return "";
    }
    WriteGeometry(window, path.substr(0, path.size() - 4) + ".geom");
    // A window placed beside the lines it asks about: the whole screen too, to show where.
    if (window.property(kShotWithScreen).toBool()) {
        QScreen* screen = window.screen();
        const std::string whole = path.substr(0, path.size() - 4) + "-screen.png";
        if (!screen || !screen->grabWindow(0).save(FromPath(whole), "PNG")) Report("cannot save screenshot " + whole);
    }
    return path;
}

void QtAnswers::WriteGeometry(QWidget& window, const std::string& path) const {
    // Where the window and its buttons are on the screen, global coordinates:
    // "screen|window|button|view<TAB>x y width height[<TAB>text]".
    auto line = [](const char* kind, const QRect& r, const QString& text = {}) {
        QString out = QString("%1\t%2 %3 %4 %5").arg(kind).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        if (!text.isNull()) out += "\t" + QString(text).remove('&');
        return out + "\n";
    };
    QString note;
    QScreen* screen = window.screen();
    note += line("screen", screen ? screen->availableGeometry() : QRect());
    note += line("window", window.frameGeometry());
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        note += line("button", QRect(button->mapToGlobal(QPoint(0, 0)), button->size()), button->text());
    }
    // The views of the window it opened over, where their texts are drawn, and each text the
    // views show now.
    if (QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr) {
        for (QAbstractScrollArea* area : owner->findChildren<QAbstractScrollArea*>()) {
            QWidget* port = area->viewport();
            if (!port || !port->isVisible()) continue;
            note += line("view", QRect(port->mapToGlobal(QPoint(0, 0)), port->size()));
            auto* view = dynamic_cast<QtViewWidget*>(area);
            if (!view) continue;
            view->RepaintAll();
            for (const DrawnText& t : view->DrawnTexts()) {
                const QRect r = t.rect.intersected(port->rect());
                if (r.isEmpty() || t.text.find_first_not_of(' ') == std::string::npos) continue;
                note += line("text", QRect(port->mapToGlobal(r.topLeft()), r.size()), From1252(t.text));
            }
        }
    }
    QFile file(FromPath(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(note.toUtf8()) < 0) Report("cannot write " + path);
}

void QtAnswers::WhenShown(QWidget& window, std::function<void()> apply, std::function<void()> press) {
    QPointer<QWidget> guard(&window);
    QTimer::singleShot(0, &window, [this, guard, apply = std::move(apply), press = std::move(press)] {
        if (!guard) return;
        apply();
        // On the screen first, then settled: the shot shows what the user sees.
        WhenExposed(*guard, [this, guard, press] {
            QTimer::singleShot(kSettleMs, guard.data(), [this, guard, press] {
                if (!guard) return;
                ShotOfAnswered(*guard);
                press();
            });
        });
    });
}

}  // namespace platform::qt
