/*
 * Runs a driver script one statement at a time against the live main window. Run sends each
 * statement by its verb to a handler. Shot, Menus and States write picture and text notes to paths
 * from ui_.Answers().ShotPath; an empty path stops them with a failure. Command, KeyPress and
 * Click feed commands, key events and mouse events to the windows. Every problem goes through
 * Fail. Delay tells the caller how long to wait before RunNext. Every statement, including a
 * failed one, ends with ui_.NoteActivity.
 */
#include "platform/qt/QtDriver.h"

#include <QAbstractScrollArea>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Dialog.h"
#include "platform/Frame.h"
#include "platform/View.h"
#include "platform/qt/QtFrameWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/QtViewWidget.h"

namespace platform::qt {
namespace {

// The default wait, in milliseconds, after any statement that is not a wait, so the windows can
// settle before the next one runs.
constexpr int kSettleMs = 150;

// One field of a line of the menus note: tabs and line ends would split it.
std::string Field(const QString& text) {
    // Escapes the text so each note line keeps one field per tab: "a<tab>b" becomes the four
    // characters a, backslash, t, b.
    QString t = text;
    t.replace('\t', QStringLiteral("\\t")).replace('\n', QStringLiteral("\\n"));
    return t.toStdString();
}

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

bool QtDriver::Load(const std::string& path, std::string& error) { return script_.Load(path, error); }

bool QtDriver::Parse(const std::string& text, const std::string& name, std::string& error) {
    return script_.Parse(text, name, error);
}

int QtDriver::Delay() const {
    const Statement* last = script_.Last();
    // After "wait 500" the delay is 500 ms. A negative or non-numeric argument gives 0, since atoi
    // returns 0 on text it cannot read and max clamps anything below 0.
    if (last && last->verb == "wait") return std::max(0, std::atoi(last->args[0].c_str()));
    return kSettleMs;
}

void QtDriver::RunNext() {
    if (!HasWork()) return;
    Run(script_.Next());
}

void QtDriver::Fail(const Statement& s, const std::string& why) const { DriverFail(s, why); }

void QtDriver::Run(const Statement& s) {
    // Only the listed verbs do anything. Any other verb falls through to NoteActivity alone.
    if (s.verb == "shot") Shot(s);
    else if (s.verb == "menus") Menus(s);
    else if (s.verb == "command") Command(s);
    else if (s.verb == "key") KeyPress(s);
    else if (s.verb == "click") Click(s);
    else if (s.verb == "clipboard") {
        QFile file(FromPath(s.args[0]));
        if (!file.open(QIODevice::WriteOnly)) return Fail(s, "cannot write " + s.args[0]);
        // Saves the clipboard's current text as UTF-8 bytes. An empty clipboard gives an empty
        // file.
        file.write(QGuiApplication::clipboard()->text().toUtf8());
    } else if (s.verb == "states") {
        States(s);
    } else if (s.verb == "close") {
        if (QtFrameWindow* w = ui_.MainWindow()) w->close();
        else Fail(s, "no main window");
    }
    ui_.NoteActivity();
}

void QtDriver::Shot(const Statement& s) {
    QtFrameWindow* window = ui_.MainWindow();
    std::string png = ui_.Answers().ShotPath(s.args[0] + ".png");
    // A missing window is reported before a missing shot folder, and nothing is written for
    // either.
    if (!window || png.empty()) return Fail(s, window ? "no SUITE_QT_SHOTS folder" : "no main window");
    QPixmap picture = window->grab();
    if (!picture.save(FromPath(png), "PNG")) return Fail(s, "cannot save " + png);
    std::string listing;
    // The view widget class has no meta-object of its own: a search by its type would also
    // return other scroll areas (the document area of a multi-document window).
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        auto* w = dynamic_cast<QtViewWidget*>(area);
        if (!w) continue;
        // Where the viewport's origin lies in window coordinates. Each drawn text's rectangle is
        // moved by this so the listing matches the saved picture.
        QPoint at = w->viewport()->mapTo(window, QPoint(0, 0));
        for (const DrawnText& t : w->DrawnTexts()) {
            QRect r = t.rect.translated(at);
            // One line per drawn text: "x y width height", a tab, then the text converted from
            // 1252 to UTF-8.
            listing += std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
                       std::to_string(r.height()) + "\t" + From1252(t.text).toStdString() + "\n";
        }
    }
    // The listing goes beside the picture with the same name and a .txt ending. It is written even
    // when no view widget was found, and then it is empty.
    std::ofstream(ui_.Answers().ShotPath(s.args[0] + ".txt"), std::ios::binary) << listing;
}

void QtDriver::Menus(const Statement& s) {
    QtFrameWindow* window = ui_.MainWindow();
    Frame* frame = window ? window->GetFrame() : nullptr;
    std::string path = ui_.Answers().ShotPath(s.args[0] + ".menus");
    if (!frame || path.empty()) return Fail(s, frame ? "no SUITE_QT_SHOTS folder" : "no main window");
    std::string note;
    // Writes one tab-separated line: kind, menu path, command id, text, tooltip, status tip, shown
    // enabled, then whether the update handler enables it, then shown checked. An action with id 0
    // has no handler to ask, so that column is "-".
    auto line = [&](const char* kind, const std::string& where, QAction* a, const QString& text) {
        const unsigned id = a->data().toUInt();
        const std::string handler = id ? Flag(ui_.QueryCommand(*frame, id).enabled) : "-";
        note += std::string(kind) + "\t" + where + "\t" + std::to_string(id) + "\t" + Field(text) + "\t" + Field(a->toolTip()) + "\t" +
                Field(a->statusTip()) + "\t" + Flag(a->isEnabled()) + "\t" + handler + "\t" +
                Flag(a->isChecked()) + "\n";
    };
    // A context menu that is open, then closed.
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : popup->actions()) {
            if (!a->isSeparator() && a->isVisible()) line("popup", "", a, a->text());
        }
        // The open popup is hidden once it is listed, so it does not stay over the menus walked
        // next.
        popup->hide();
    }
    // The toolbar first, as it stands: opening a menu refreshes the command states.
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (!a->isSeparator()) line("toolbar", "", a, a->iconText());
        }
    }
    std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu, const std::string& where) {
        // Opens the menu at (10, 10) in the window, then processes events so the opening's effects
        // are in place before the actions are read.
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const std::string step = where + "/" + Field(a->text());
            // Submenus recurse with the path extended: an action under File's Recent submenu is
            // listed with the path File/Recent/ followed by its text.
            if (a->menu()) walk(a->menu(), step);
            else line("menu", step, a, a->text());
        }
        menu->hide();
    };
    for (QAction* top : window->menuBar()->actions()) {
        if (top->menu()) walk(top->menu(), Field(top->text()));
        else line("menu", Field(top->text()), top, top->text());
    }
    // The window icons: the main window's and each child window's, with whether the child
    // lies wholly inside the document area. Then where they stand: the document area's size
    // (main window), and each child's rectangle in the area and its title bar's height, the
    // children from the bottom of the stack to its top.
    auto rect = [](const QRect& r) {
        return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
               std::to_string(r.height());
    };
    auto* area = window->findChild<QMdiArea*>();
    // The main window's line: title, whether it has an icon, "-" in place of the inside flag, and
    // the document area's viewport size, or "-" when the window has no document area.
    note += "icon\t" + Field(window->windowTitle()) + "\t" + Flag(!window->windowIcon().isNull()) + "\t-\t" +
            (area ? rect(area->viewport()->rect()) : "-") + "\n";
    if (area) {
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
            // True only when the whole child frame lies within the viewport. A child dragged
            // partly out gives 0.
            const bool inside = area->viewport()->rect().contains(sub->geometry());
            note += "icon\t" + Field(sub->windowTitle()) + "\t" + Flag(!sub->windowIcon().isNull()) + "\t" +
                    Flag(inside) + "\t" + rect(sub->geometry()) + "\t" + std::to_string(sub->contentsRect().top()) +
                    "\n";
        }
    }
    std::ofstream(path, std::ios::binary) << note;
}

void QtDriver::States(const Statement& s) {
    QtFrameWindow* window = ui_.MainWindow();
    Frame* frame = window ? window->GetFrame() : nullptr;
    std::string path = ui_.Answers().ShotPath(s.args[0] + ".states");
    if (!frame || path.empty()) return Fail(s, frame ? "no SUITE_QT_SHOTS folder" : "no main window");
    std::string out;
    // Titles: the main window's, then its children's, as shown and as the frames have them.
    std::vector<QtFrameWindow*> windows = {window};
    // The main window comes first, then every child frame window found below it. Windows without a
    // frame are skipped.
    for (QtFrameWindow* child : window->findChildren<QtFrameWindow*>()) windows.push_back(child);
    for (QtFrameWindow* w : windows) {
        if (!w->GetFrame()) continue;
        std::string shown = To1252(w->windowTitle());
        const std::string& title = w->GetFrame()->Title();
        out += "title\t" + shown + "\t" + title + "\n";
        // A mismatch is reported, but the loop goes on, so every bad title is reported and the
        // file is still written.
        if (shown != title) Fail(s, "window title '" + shown + "' where its frame has '" + title + "'");
    }
    // Commands as the menus and toolbar show them, against their update handlers now. Nothing
    // is refreshed first: a state that went stale shows here.
    for (unsigned id : window->ActionIds()) {
        QAction* action = window->ActionFor(id);
        CommandState state = ui_.QueryCommand(*frame, id);
        // An action that is not checkable counts as unchecked, whatever its checked flag says.
        const bool checkedShown = action->isCheckable() && action->isChecked();
        std::string text = To1252(action->text());
        // Columns: id, shown enabled, handler enabled, shown checked, handler checked, text. Every
        // mismatch below is reported, and the loop still runs to the end.
        out += std::to_string(id) + "\t" + (action->isEnabled() ? "1" : "0") + "\t" + (state.enabled ? "1" : "0") +
               "\t" + (checkedShown ? "1" : "0") + "\t" + (state.checked ? "1" : "0") + "\t" + text + "\n";
        if (action->isEnabled() != state.enabled) {
            Fail(s, "command " + std::to_string(id) + " '" + text + "' shown " +
                        (action->isEnabled() ? "enabled" : "disabled") + ", its update handler says " +
                        (state.enabled ? "enabled" : "disabled"));
        }
        if (checkedShown != state.checked) {
            Fail(s, "command " + std::to_string(id) + " '" + text + "' shown " + (checkedShown ? "" : "un") +
                        "checked, its update handler says " + (state.checked ? "" : "un") + "checked");
        }
    }
    std::ofstream(path, std::ios::binary) << out;
}

void QtDriver::Command(const Statement& s) {
    QtFrameWindow* window = ui_.MainWindow();
    if (!window) return Fail(s, "no main window");
    const std::string& what = s.args[0];
    char* end = nullptr;
    // The argument counts as an id only when strtoul uses it all: "32771" looks up id 32771, while
    // "File/Open" stops at 'F' and is looked up as a menu path. An empty argument ends at once and
    // is looked up as id 0.
    unsigned long id = std::strtoul(what.c_str(), &end, 10);
    QAction* action = end && *end == '\0' ? window->ActionFor(static_cast<unsigned>(id)) : window->ActionByPath(what);
    if (!action) return Fail(s, "no command '" + what + "' in the menus or toolbar");
    // States are refreshed before the enabled check, so a stale state does not decide whether the
    // command runs.
    window->RefreshStates();
    if (!action->isEnabled()) return Fail(s, "command '" + what + "' is disabled");
    action->trigger();
}

void QtDriver::KeyPress(const Statement& s) {
    Key parsed;
    if (!ParseKeyName(s.args[0], parsed)) return Fail(s, "unknown key '" + s.args[0] + "'");
    const int key = ToQtKey(parsed.code);
    // A key name that parses but has no Qt key code fails the same way as one that does not parse.
    if (key == 0) return Fail(s, "unknown key '" + s.args[0] + "'");
    Qt::KeyboardModifiers modifiers;
    if (parsed.ctrl) modifiers |= Qt::ControlModifier;
    if (parsed.shift) modifiers |= Qt::ShiftModifier;
    if (parsed.alt) modifiers |= Qt::AltModifier;
    QtFrameWindow* window = ui_.MainWindow();
    Frame* frame = window ? window->GetFrame() : nullptr;
    View* view = frame ? frame->ActiveView() : nullptr;
    // Keys go to the active view's widget. Without a frame or an active view they go to the main
    // window itself.
    QWidget* target = view ? static_cast<QWidget*>(ui_.WidgetOf(*view)) : window;
    if (!target) return Fail(s, "no window for the key");
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    // Sent directly, not posted, so the handlers have run before the next statement.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void QtDriver::Click(const Statement& s) {
    QtFrameWindow* window = ui_.MainWindow();
    Frame* frame = window ? window->GetFrame() : nullptr;
    View* view = frame ? frame->ActiveView() : nullptr;
    QtViewWidget* widget = view ? ui_.WidgetOf(*view) : nullptr;
    if (!widget) return Fail(s, "no view");
    Qt::KeyboardModifiers modifiers;
    bool right = false, twice = false;
    for (std::size_t i = 1; i < s.args.size(); ++i) {
        // Arguments after the text are modifiers, each normalised by ControlLabelKey before it is
        // compared.
        std::string m = ControlLabelKey(s.args[i]);
        if (m == "shift") modifiers |= Qt::ShiftModifier;
        else if (m == "ctrl") modifiers |= Qt::ControlModifier;
        else if (m == "right") right = true;
        else if (m == "double") twice = true;
        else return Fail(s, "unknown modifier '" + s.args[i] + "'");
    }
    // Repaints first, so DrawnTexts describes what the view shows now.
    widget->RepaintAll();
    // The wanted text is converted to 1252, the encoding the drawn texts are held in, so find
    // compares bytes of the same kind.
    std::string wanted = To1252(QString::fromUtf8(s.args[0]));
    // The first drawn text that contains the wanted text gets the click. Later matches are
    // ignored.
    for (const DrawnText& t : widget->DrawnTexts()) {
        const std::size_t found = t.text.find(wanted);
        if (found == std::string::npos) continue;
        // On the wanted text itself: its place in the drawn text, in the fixed-pitch font's columns.
        const double column = t.text.empty() ? 0.0 : t.rect.width() * static_cast<double>(found) / t.text.size();
        QPointF at(t.rect.left() + column + 2, t.rect.center().y());
        QPointF global = widget->viewport()->mapToGlobal(at);
        if (right) {
            // A right click sends only a context menu event to the viewport, with no mouse press
            // or release.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at.toPoint(), global.toPoint(), modifiers);
            QCoreApplication::sendEvent(widget->viewport(), &menu);
            return;
        }
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(widget->viewport(), &press);
        QCoreApplication::sendEvent(widget->viewport(), &release);
        if (twice) {
            // The second press of a double click comes as its own event, as the window system sends it.
            QMouseEvent again(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget->viewport(), &again);
            QCoreApplication::sendEvent(widget->viewport(), &release);
        }
        return;
    }
    Fail(s, "no text '" + s.args[0] + "' in the view");
}

}  // namespace platform::qt
