/*
 * Implements the Qt backend's user interface, which the program drives through the `Ui` calls. If
 * no QApplication exists it creates one, waits in Qt's event loop until an event arrives or a
 * deadline passes, and can be woken from other threads by a posted event. It counts nested modal
 * loops and uses a tick timer to keep delivering the program's pending messages while any modal
 * loop runs. It keeps maps from Frames to QtFrameWindows and from Views to lazily made
 * QtViewWidgets, and buries closed widgets so they are deleted only when no modal loop runs. It
 * also places, shows and arranges windows, hands scripted answers and an optional driver to
 * dialogs, and passes printing on to QtPrintSupport.
 */
#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/Frame.h"
#include "platform/View.h"
#include "platform/qt/QtDialogWindow.h"
#include "platform/qt/QtDriver.h"
#include "platform/qt/QtFrameWindow.h"
#include "platform/qt/QtPrintSupport.h"
#include "platform/qt/QtRuntimeDir.h"
#include "platform/qt/QtSystemDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtViewWidget.h"

namespace platform::qt {
namespace {

// The shortest gap between two Qt event passes made by `PumpEvents`.
constexpr auto kPumpInterval = std::chrono::milliseconds(15);
// How often `PumpEvents` refreshes window titles and command states during long work.
constexpr auto kStatesInterval = std::chrono::milliseconds(200);
// The period of the timer that delivers the program's messages while a modal dialog runs.
constexpr int kModalTickMs = 20;
const QSize kDefaultWindow(900, 680);

// The arguments the application object keeps for its life.
int g_argc = 1;
char g_arg0[] = "aerosuite";
char* g_argv[] = {g_arg0, nullptr};

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The place for a window of `size` on the screen's free area that covers none of `lines`
// (screen rectangles of the text drawn on each line, top to bottom), nearest the middle of
// `around`. Where every place covers some text, the newest lines are kept clear first: the
// place that leaves the most lines uncovered from the bottom up, then the one covering the
// least text.
QPoint PlaceClear(QSize size, const QRect& area, const QRect& around, const std::vector<QRect>& lines) {
    // Candidate places are tried on an 8-pixel grid over the free area.
    constexpr int kStep = 8;
    const QPoint middle = around.center() - QPoint(size.width() / 2, size.height() / 2);
    QPoint best = middle;
    std::size_t bestClear = 0;
    // A `bestCover` of -1 means no place has been scored yet, so the first place tried always
    // becomes the best.
    long long bestCover = -1;
    long long bestDistance = 0;
    // The `y == area.top()` test, and the `x == area.left()` test below, make sure the corner is
    // still tried when the window is larger than the area.
    for (int y = area.top(); y + size.height() <= area.bottom() + 1 || y == area.top(); y += kStep) {
        for (int x = area.left(); x + size.width() <= area.right() + 1 || x == area.left(); x += kStep) {
            const QRect place(QPoint(x, y), size);
            std::size_t clear = 0;
            while (clear < lines.size() && !place.intersects(lines[lines.size() - 1 - clear])) ++clear;
            long long cover = 0;
            for (const QRect& t : lines) {
                const QRect common = place.intersected(t);
                if (!common.isEmpty()) cover += static_cast<long long>(common.width()) * common.height();
            }
            const long long dx = x - middle.x(), dy = y - middle.y();
            const long long distance = dx * dx + dy * dy;
            // Places are ranked by more newest lines left clear, then by less covered area, then
            // by the squared distance from the middle of `around`.
            const bool better = bestCover < 0 || clear > bestClear ||
                                (clear == bestClear && (cover < bestCover || (cover == bestCover && distance < bestDistance)));
            if (better) {
                best = place.topLeft();
                bestClear = clear;
                bestCover = cover;
                bestDistance = distance;
            }
        }
    }
    return best;
}

// Stacks the open child windows from the area's top left corner, each one title bar lower and
// to the right of the one beneath it, the active one on top. Each keeps a usable size: at least
// the size it had, and at least the area less the stack's offsets (about a desktop cascade's
// share), yet no larger than the room left at its place. A stack deeper than the area allows
// starts again at the corner.
void Cascade(QMdiArea& area) {
    std::vector<QMdiSubWindow*> stack;
    // StackingOrder lists the bottom window first, so the window that was on top is raised last
    // and ends on top again.
    for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder)) {
        if (sub->isHidden() || sub->isMinimized()) continue;
        if (sub->isMaximized()) sub->showNormal();
        stack.push_back(sub);
    }
    if (stack.empty()) return;
    const QRect room = area.viewport()->rect();
    int step = 0;
    for (QMdiSubWindow* sub : stack) {
        // Each step is the tallest title bar among the windows, taken from either the contents'
        // top or the style metric, and is at least 8 pixels.
        step = std::max({step, sub->contentsRect().top(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub)});
    }
    step = std::max(step, 8);
    // Half the area's height at least for each window: a deeper stack wraps round.
    const int places = std::max(1, std::min<int>(stack.size(), (room.height() / 2) / step + 1));
    const QSize share = room.size() - QSize(step, step) * (places - 1);
    for (std::size_t i = 0; i < stack.size(); ++i) {
        QMdiSubWindow* sub = stack[i];
        const int offset = static_cast<int>(i % places) * step;
        const QPoint at = room.topLeft() + QPoint(offset, offset);
        const QSize left = room.size() - QSize(offset, offset);
        // A window grows to the share and to its own minimum size hint, but not past the room left
        // below and to the right of its offset.
        const QSize size = sub->size().expandedTo(share).boundedTo(left).expandedTo(sub->minimumSizeHint());
        sub->setGeometry(QRect(at, size));
        sub->raise();
    }
}

// Answers a declared dialog: fills it in, presses, and when it stays open (a refused value,
// or a button such as Browse-> that does not close it) takes the next matching answer.
class DialogAnswerer {
public:
    // Holds references to the ui, dialog and window, so it must not outlive them; `RunDialog`
    // keeps it on the stack for the whole modal run.
    DialogAnswerer(QtUi& ui, Dialog& dialog, QtDialogWindow& window) : ui_(ui), dialog_(dialog), window_(window) {}

    void Arm() {
        // Does nothing once the dialog has ended or when no scripted answer matches its caption
        // and texts.
        if (dialog_.HasEnded() || !ui_.Answers().Take(dialog_.Caption(), DialogTexts(dialog_), answer_)) return;
        ui_.Answers().WhenShown(
            window_,
            [this] {
                ApplyAnswerValues(dialog_, answer_, [this](const std::string& why) { ui_.Answers().Report(why); });
                // When filling in the values has already ended the dialog, the window closes with
                // the dialog's result; otherwise the window is updated to show the new values.
                if (dialog_.HasEnded()) window_.done(dialog_.Result());
                else window_.SyncFromState();
            },
            [this] {
                if (!window_.isVisible() || dialog_.HasEnded()) return;
                int id = AnswerDialogButton(dialog_, answer_);
                if (id == 0 || !window_.Press(id)) {
                    ui_.Answers().Report(AnswerWhere(answer_) + "no button '" + answer_.press +
                                         "' to press in dialog '" + dialog_.Caption() + "'");
                }
                // If the dialog is still open after the press, the next matching answer is taken
                // and armed.
                if (!dialog_.HasEnded()) Arm();
            });
    }

private:
    QtUi& ui_;
    Dialog& dialog_;
    QtDialogWindow& window_;
    ScriptedAnswer answer_;
};

// Whether an X display answers, tried through the X client library that the Qt platform
// plugin loads too (absent library: taken as reachable, Qt decides).
bool XDisplayAnswers(const char* display) {
    // The library is loaded at run time, so the program does not link to it.
    void* lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib, "xcb_disconnect"));
    bool ok = true;
    // If any symbol is missing, the display counts as reachable and Qt decides.
    if (connect && hasError && disconnect) {
        void* c = connect(display, nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    ::dlclose(lib);
    return ok;
}

}  // namespace

// Wakes the loop from any thread; in a modal window it also delivers the layer's messages.
class QtUi::Waker : public QObject {
public:
    explicit Waker(QtUi& ui) : ui_(ui) {}
    bool event(QEvent* e) override {
        // Only the User events posted by `WakeUp` are handled here; every other event goes to
        // QObject.
        if (e->type() != QEvent::User) return QObject::event(e);
        ui_.OnWake();
        return true;
    }

private:
    QtUi& ui_;
};

bool QtUi::DisplayReachable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::string qpa = platform ? platform : "";
    // Any platform other than xcb was chosen by the user, so it is taken as reachable without a
    // probe.
    if (!qpa.empty() && qpa.rfind("xcb", 0) != 0) return true;  // the user chose the platform
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return XDisplayAnswers(display);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Wayland is tried only when no platform was chosen and WAYLAND_DISPLAY is set and not empty;
    // with QT_QPA_PLATFORM set to xcb and no DISPLAY, the answer is false.
    if (!qpa.empty() || !wayland || !*wayland) return false;
    // Only when the Wayland platform plugin is installed.
    QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !plugins.entryList({"libqwayland*"}, QDir::Files).isEmpty();
}

QtUi::QtUi() {
    if (!QApplication::instance()) {
        // The runtime folder must be named before QApplication starts, because Qt reads it during
        // start-up.
        EnsureRuntimeDir();
        ownApp_ = std::make_unique<QApplication>(g_argc, g_argv);
        QApplication::setStyle("Fusion");
    }
    // Closing the last window must not end Qt's loop; the program decides when to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (App* app = App::Current(); app && !app->AppName().empty()) {
        QApplication::setApplicationName(From1252(app->AppName()));
    }
    printing_ = std::make_unique<QtPrintSupport>(*this);
    waker_ = std::make_unique<Waker>(*this);
    deadline_ = std::make_unique<QTimer>();
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    modalTicks_ = std::make_unique<QTimer>();
    modalTicks_->setInterval(kModalTickMs);
    // While a modal dialog runs its own loop, this timer keeps delivering the program's pending
    // messages.
    QObject::connect(modalTicks_.get(), &QTimer::timeout, [this] { DispatchWhileModal(); });
}

QtUi::~QtUi() {
    // The driver goes first so that it cannot run work while the windows are being torn down.
    driver_.reset();
    for (auto& [frame, window] : windows_) {
        window->Detach();
        Bury(window);
    }
    windows_.clear();
    for (auto& [view, widget] : views_) widget->Detach();
    views_.clear();
    // Deletes the buried windows before the application object goes; the QApplication this object
    // created is reset last, after every widget and timer.
    CollectGarbage();
    // An active wait cursor's override is undone so the override stack is left balanced.
    if (waitCursor_) QApplication::restoreOverrideCursor();
    modalTicks_.reset();
    deadline_.reset();
    waker_.reset();
    printing_.reset();
    ownApp_.reset();
}

void QtUi::SetDriver(std::unique_ptr<QtDriver> driver) { driver_ = std::move(driver); }

// ---- The loop --------------------------------------------------------------------------------

bool QtUi::WaitForEvents(App&, const Clock::time_point* deadline, bool) {
    CollectGarbage();
    // The loop waits only when its work is done: titles and command states show what that
    // work left, as the update handlers say now (also after work done inside a paint).
    RefreshWindows();
    // `driverArmed_` makes sure only one driver timer is pending at a time.
    if (driver_ && driver_->HasWork() && !driverArmed_) {
        driverArmed_ = true;
        QTimer::singleShot(driver_->Delay(), waker_.get(), [this] {
            driverArmed_ = false;
            // Only while the program waits for the user at the top of its loop; else the
            // next wait arms it again.
            if (waiting_ && !InModal() && driver_ && driver_->HasWork()) driver_->RunNext();
        });
    }
    if (deadline) {
        // For example, a deadline 0.4 ms away truncates to 0 and returns at once. Otherwise the
        // timer runs 1 ms past the truncated time so that it fires no earlier than the deadline,
        // and its length is capped at one day.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return true;
        deadline_->start(static_cast<int>(std::min<long long>(left + 1, 24LL * 3600 * 1000)));
    }
    waiting_ = true;
    // The single-shot deadline timer, the driver timer, a posted wake or any user event ends this
    // wait.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waiting_ = false;
    deadline_->stop();
    return true;
}

void QtUi::WakeUp() {
    // The atomic flag folds many wakes from any thread into one posted event until `OnWake` clears
    // it.
    if (!wakePending_.exchange(true)) QCoreApplication::postEvent(waker_.get(), new QEvent(QEvent::User));
}

void QtUi::OnWake() {
    wakePending_ = false;
    DispatchWhileModal();
}

void QtUi::DispatchWhileModal() {
    // Outside modal loops the program's own loop delivers its messages, so this does nothing.
    if (modalDepth_ == 0) return;
    if (App* app = App::Current()) app->DispatchPending();
}

bool QtUi::PumpEvents() {
    auto now = Clock::now();
    // Qt's events are processed at most once per pump interval, so frequent calls during long work
    // stay cheap.
    if (now - lastPump_ >= kPumpInterval) {
        lastPump_ = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        CollectGarbage();
    }
    if (now - lastStates_ >= kStatesInterval) {
        // Long idle work never returns to idle turn 0: the toolbar (STOP/RESET) still follows.
        lastStates_ = now;
        RefreshWindows();
    }
    // Reports whether the user acted since the last pump and clears the flag.
    bool acted = userActed_;
    userActed_ = false;
    return acted;
}

void QtUi::RefreshWindows() {
    // Titles and command states are left alone while a modal dialog runs.
    if (InModal()) return;
    // Children first: a child's title shows in the main window's title bar when maximised.
    for (auto& [frame, window] : windows_) {
        if (frame->IsChild()) window->Refresh();
    }
    for (auto& [frame, window] : windows_) {
        if (!frame->IsChild()) window->Refresh();
    }
}

int QtUi::ExecModal(QDialog& dialog) {
    ++modalDepth_;
    // Only the outermost modal loop starts the tick timer, and only its end stops it.
    if (modalDepth_ == 1) modalTicks_->start();
    // While the wait cursor is on, the dialog gets an arrow cursor pushed on top of it, and the
    // arrow is popped after `exec`.
    if (waitCursor_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    // No window larger than the screen's free area: its buttons stay within reach.
    QRect area = AvailableArea(dialog.parentWidget() ? dialog.parentWidget() : &dialog);
    QSize hint = dialog.sizeHint();
    if (hint.width() > area.width() || hint.height() > area.height()) dialog.resize(hint.boundedTo(area.size()));
    int result = dialog.exec();
    if (waitCursor_) QApplication::restoreOverrideCursor();
    if (--modalDepth_ == 0) modalTicks_->stop();
    NoteActivity();
    return result;
}

// Hides the widget now and deletes it later. Deleting it at once could destroy a widget whose own
// code is still on the call stack.
void QtUi::Bury(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    graveyard_.emplace_back(widget);
}

void QtUi::CollectGarbage() {
    if (InModal()) return;
    // The list is moved out first, so widgets buried while these deletes run go into a fresh list.
    // The QPointer turns null for widgets Qt has already deleted, such as those deleted with their
    // parent, and deleting null does nothing.
    std::vector<QPointer<QWidget>> dead = std::move(graveyard_);
    graveyard_.clear();
    for (auto& w : dead) delete w.data();
}

// ---- Commands --------------------------------------------------------------------------------

CommandState QtUi::QueryCommand(Frame& frame, unsigned id) const {
    CommandState state;
    state.id = id;
    App* app = App::Current();
    // The program's routing answers first; only commands it does not know fall back to the toolbar
    // and status bar toggles below.
    bool known = app && app->RouteQuery(state);
    if (known) return state;
    // A child frame's toolbar and status bar belong to its parent's window.
    QtFrameWindow* window = WindowOf(frame.IsChild() && frame.Parent() ? *frame.Parent() : frame);
    state.enabled = false;
    if (window && id == kCmdViewToolbar) {
        auto bars = window->findChildren<QToolBar*>();
        state.enabled = !bars.isEmpty();
        // The toolbar counts as checked when the first toolbar found is visible.
        state.checked = state.enabled && bars.front()->isVisible();
    } else if (window && id == kCmdViewStatusBar) {
        state.enabled = true;
        state.checked = window->statusBar()->isVisible();
    }
    return state;
}

void QtUi::RunCommand(Frame& frame, unsigned id) {
    NoteActivity();
    App* app = App::Current();
    if (!app) return;
    CommandState state;
    state.id = id;
    if (app->RouteQuery(state)) {
        app->RouteCommand(id);
        return;
    }
    QtFrameWindow* window = WindowOf(frame.IsChild() && frame.Parent() ? *frame.Parent() : frame);
    if (!window) return;
    if (id == kCmdViewToolbar) {
        // Each toolbar is toggled on its own visibility.
        for (QToolBar* bar : window->findChildren<QToolBar*>()) bar->setVisible(!bar->isVisible());
    } else if (id == kCmdViewStatusBar) {
        window->statusBar()->setVisible(!window->statusBar()->isVisible());
    }
    // The menu and toolbar states are refreshed at once, without waiting for the next idle
    // refresh.
    window->RefreshStates();
}

// ---- Frames ----------------------------------------------------------------------------------

QtFrameWindow* QtUi::WindowOf(const Frame& frame) const {
    auto it = windows_.find(&frame);
    return it == windows_.end() ? nullptr : it->second;
}

QtFrameWindow* QtUi::MainWindow() const {
    App* app = App::Current();
    Frame* main = app ? app->MainFrame() : nullptr;
    if (main) return WindowOf(*main);
    // Without an app main frame, the first top-level window in map order is used.
    for (const auto& [frame, window] : windows_) {
        if (!frame->IsChild()) return window;
    }
    return nullptr;
}

QWidget* QtUi::DialogParent() const {
    // The active modal widget comes first, so a nested dialog stacks above the one that opened it.
    QWidget* active = QApplication::activeModalWidget();
    if (active) return active;
    QtFrameWindow* main = MainWindow();
    // A hidden main window gives a null parent, so the dialog opens as a top-level window.
    return main && main->isVisible() ? main : nullptr;
}

QtViewWidget* QtUi::WidgetOf(const View& view) {
    auto it = views_.find(&view);
    if (it != views_.end()) return it->second;
    Frame* frame = view.GetFrame();
    QtFrameWindow* window = frame ? WindowOf(*frame) : nullptr;
    // No widget is made until the view's frame has a window; a later call makes it.
    if (!window) return nullptr;
    auto* widget = new QtViewWidget(*this, const_cast<View&>(view), window);
    window->AddViewWidget(widget);
    views_[&view] = widget;
    return widget;
}

void QtUi::FrameCreated(Frame& frame) {
    if (WindowOf(frame)) return;
    QtFrameWindow* window;
    if (Frame* parent = frame.Parent(); parent && WindowOf(*parent)) {
        window = new QtFrameWindow(*this, frame);
        QMdiSubWindow* sub = WindowOf(*parent)->DocumentArea()->addSubWindow(window);
        // Closing the sub window must not delete it; `FrameDestroyed` buries it when the frame
        // goes.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        // For example, the default 900 by 680 size gives 675 by 510 for a child window.
        sub->resize(kDefaultWindow * 3 / 4);
    } else {
        window = new QtFrameWindow(*this, frame);
        QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
        QSize size = kDefaultWindow.boundedTo(screen.size());
        window->resize(size);
        window->move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    windows_[&frame] = window;
    for (const auto& view : frame.OwnedViews()) WidgetOf(*view);
    // A placement set before the window existed is applied now, once.
    if (auto it = pending_.find(&frame); it != pending_.end()) {
        WindowPlacement placement = it->second;
        pending_.erase(it);
        SetPlacement(frame, placement);
    }
}

void QtUi::FrameDestroyed(Frame& frame) {
    pending_.erase(&frame);
    for (const auto& view : frame.OwnedViews()) {
        if (auto it = views_.find(view.get()); it != views_.end()) {
            // Detached widgets are left to the window that owns them, which is buried below.
            it->second->Detach();
            views_.erase(it);
        }
    }
    auto it = windows_.find(&frame);
    if (it == windows_.end()) return;
    QtFrameWindow* window = it->second;
    windows_.erase(it);
    window->Detach();
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    // For an MDI child the sub window is buried, since it is the widget that contains the frame
    // window.
    Bury(sub ? static_cast<QWidget*>(sub) : window);
    if (Frame* parent = frame.Parent()) {
        // The parent's window is refreshed so its title and the list of child windows stop showing
        // this child.
        if (QtFrameWindow* main = WindowOf(*parent)) main->Refresh();
    }
}

void QtUi::FrameChanged(Frame& frame) {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) return;
    window->Refresh();
    if (Frame* parent = frame.Parent()) {
        if (QtFrameWindow* main = WindowOf(*parent)) main->Refresh();
    }
    // The window is first shown only once the frame reports it as created; `MarkShown` makes this
    // path run only once.
    if (!window->WasShown() && frame.IsWindowCreated()) {
        window->MarkShown();
        QWidget* shown = window;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
            // The inner window must be shown before its sub window, or the sub window would appear
            // empty.
            window->show();
            shown = sub;
        }
        // A maximised state set before showing, for example by `SetPlacement`, is kept on first
        // show.
        if (window->windowState() & Qt::WindowMaximized) shown->showMaximized();
        else shown->show();
        if (Frame* parent = frame.Parent(); parent && shown != window && WindowOf(*parent)) {
            WindowOf(*parent)->FitChild(qobject_cast<QMdiSubWindow*>(shown));
        }
        if (View* view = frame.ActiveView()) {
            if (QtViewWidget* w = WidgetOf(*view)) w->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
}

bool QtUi::GetPlacement(const Frame& frame, WindowPlacement& placement) const {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) return false;
    // For an MDI child the sub window carries the geometry and the state.
    QWidget* w = window->parentWidget() && !window->isWindow() ? window->parentWidget() : window;
    // Normal geometry is used for maximised or minimised windows, so the stored size is the one
    // restored later.
    QRect r = (w->isMaximized() || w->isMinimized()) ? w->normalGeometry() : w->geometry();
    if (r.isEmpty()) r = w->geometry();
    placement.flags = 0;
    placement.showCmd = static_cast<unsigned>(GetShowState(frame));
    // A state of 0 is stored as 1.
    if (placement.showCmd == 0) placement.showCmd = 1;
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-1, -1};
    // Right and bottom are left plus width and top plus height, one past the last pixel.
    placement.normal = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

void QtUi::SetPlacement(Frame& frame, const WindowPlacement& placement) {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) {
        // Placements for frames that have no window yet are kept until `FrameCreated`.
        pending_[&frame] = placement;
        return;
    }
    QWidget* w = window->parentWidget() && !window->isWindow() ? window->parentWidget() : window;
    QRect r(placement.normal.left, placement.normal.top, placement.normal.Width(), placement.normal.Height());
    // Rectangles smaller than 200 by 150, or larger than 20000 on a side, are not applied; only
    // the show state below is.
    if (r.width() >= 200 && r.height() >= 150 && r.width() <= 20000 && r.height() <= 20000) {
        // Keep the window reachable when the stored place is on no screen now.
        bool visible = !window->isWindow();
        for (QScreen* s : QGuiApplication::screens()) visible = visible || s->availableGeometry().intersects(r);
        if (!visible && QGuiApplication::primaryScreen()) r.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        w->setGeometry(r);
    }
    Qt::WindowStates state = w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (placement.showCmd == 3) state |= Qt::WindowMaximized;
    else if (window->WasShown() && (placement.showCmd == 2 || placement.showCmd == 6 || placement.showCmd == 7)) {
        state |= Qt::WindowMinimized;
    }
    w->setWindowState(state);
    // A state of 0 hides the window only once it has been shown.
    if (window->WasShown() && placement.showCmd == 0) w->hide();
}

ShowState QtUi::GetShowState(const Frame& frame) const {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) {
        auto it = pending_.find(&frame);
        // A pending placement's `showCmd` is capped at 3 before it is read as a ShowState.
        return it == pending_.end() ? ShowState::Hidden : static_cast<ShowState>(std::min(it->second.showCmd, 3u));
    }
    QWidget* w = window->parentWidget() && !window->isWindow() ? window->parentWidget() : window;
    if (w->isMinimized()) return ShowState::Minimized;
    if (w->isMaximized()) return ShowState::Maximized;
    // A window that was never shown counts as Normal, not Hidden.
    return w->isVisible() || !window->WasShown() ? ShowState::Normal : ShowState::Hidden;
}

void QtUi::ArrangeChildren(Frame& frame, ChildArrangement how) {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) return;
    QMdiArea* area = window->DocumentArea();
    switch (how) {
    case ChildArrangement::Tile: area->tileSubWindows(); break;
    case ChildArrangement::Cascade: Cascade(*area); break;
    case ChildArrangement::ArrangeIcons: {
        // Minimised windows in a row along the bottom edge.
        int x = 0;
        // Minimised windows are placed from the left along the viewport's bottom edge, each moved
        // right by the width of the ones before it.
        for (QMdiSubWindow* sub : area->subWindowList()) {
            if (!sub->isMinimized()) continue;
            sub->move(x, area->viewport()->height() - sub->height());
            x += sub->width();
        }
        break;
    }
    }
}

void QtUi::Show(Frame& frame, ShowState state) {
    QtFrameWindow* window = WindowOf(frame);
    if (!window) return;
    QWidget* w = window->parentWidget() && !window->isWindow() ? window->parentWidget() : window;
    // Marking the window shown first stops `FrameChanged` from running its first-show path later
    // and undoing this state.
    window->MarkShown();
    switch (state) {
    case ShowState::Hidden: w->hide(); break;
    case ShowState::Normal: w->showNormal(); break;
    case ShowState::Minimized: w->showMinimized(); break;
    case ShowState::Maximized:
        // The screen's work area first: without a window manager a maximise request does nothing.
        if (w->isWindow() && w->screen()) w->setGeometry(w->screen()->availableGeometry());
        w->showMaximized();
        break;
    }
}

// ---- Views -----------------------------------------------------------------------------------

Rect QtUi::ViewClientRect(const View& view) const {
    auto it = views_.find(&view);
    // A view without a widget reports 800 by 600.
    if (it == views_.end()) return Rect{0, 0, 800, 600};
    QSize s = it->second->viewport()->size();
    return Rect{0, 0, s.width(), s.height()};
}

void QtUi::ViewInvalidated(View& view) {
    QtViewWidget* w = WidgetOf(view);
    // Invalidation is ignored during the widget's own paint; outside of it, `update` only
    // schedules a repaint of the invalid rectangle.
    if (w && !w->Painting()) w->viewport()->update(ToQRect(view.InvalidRect()));
}

void QtUi::ViewScrolled(View& view) {
    if (QtViewWidget* w = WidgetOf(view)) w->SyncScrollBars();
}

void QtUi::UpdateView(View& view) {
    QtViewWidget* w = WidgetOf(view);
    // Unlike `ViewInvalidated`, this repaints at once, but only for a visible widget and a view
    // that is invalid.
    if (w && !w->Painting() && w->isVisible() && view.IsInvalid()) w->viewport()->repaint(ToQRect(view.InvalidRect()));
}

std::unique_ptr<DeviceContext> QtUi::CreateViewDC(View& view) {
    QtViewWidget* w = WidgetOf(view);
    QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    QSize size = screen ? screen->size() : QSize(1024, 768);
    // Without a screen, the device context gets a 1024 by 768 size at 96 DPI.
    int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
    return std::make_unique<QtDC>(w ? w->viewport() : nullptr, nullptr, false, size, dpi);
}

// ---- Modal interaction -----------------------------------------------------------------------

int QtUi::RunDialog(Dialog& dialog) {
    QtDialogWindow window(dialog, DialogParent());
    // Dialogs declared to stay clear of text are placed before they are shown, then placed again
    // once they are exposed.
    if (dialog.Decl().clearOfText) {
        PlaceClearOfText(window);
        window.setProperty(kShotWithScreen, true);
        // Again once on the screen: the lines just added, and the main window's place as the
        // window manager settled it, may reach the screen only after the first placing.
        WhenExposed(window, [this, &window] { PlaceClearOfText(window); });
    }
    DialogAnswerer answerer(*this, dialog, window);
    // The answerer is armed before `ExecModal`, so its `WhenShown` actions fire when the window
    // first shows.
    answerer.Arm();
    ExecModal(window);
    // A window closed without ending the dialog counts as Cancel.
    if (!dialog.HasEnded()) dialog.End(kIdCancel);
    return dialog.Result();
}

void QtUi::PlaceClearOfText(QWidget& window) {
    App* app = App::Current();
    View* view = app ? app->ActiveView() : nullptr;
    QtViewWidget* widget = view ? WidgetOf(*view) : nullptr;
    if (!widget || !widget->isVisible()) return;
    // Repainting refreshes `DrawnTexts` so that it holds what is now on screen.
    widget->RepaintAll();  // the lines just added are among the texts
    // The text of each line on the screen, top to bottom (a line may be drawn in pieces).
    std::map<int, QRect> rows;
    const QRect shown = widget->viewport()->rect();
    for (const DrawnText& t : widget->DrawnTexts()) {
        // Text made only of spaces covers nothing and is skipped.
        if (t.text.find_first_not_of(' ') == std::string::npos) continue;
        const QRect r = t.rect.intersected(shown);
        if (r.isEmpty()) continue;
        // Pieces with the same top are joined into one row rectangle in global coordinates; the
        // map keeps the rows in order from top to bottom.
        QRect& row = rows[t.rect.top()];
        row = row.united(QRect(widget->viewport()->mapToGlobal(r.topLeft()), r.size()));
    }
    std::vector<QRect> lines;
    for (const auto& [top, row] : rows) lines.push_back(row);
    // `adjustSize` comes before `FramedSize` so that the frame is measured around the window's
    // final size.
    window.adjustSize();
    // The window's frame goes where it is moved to: its title bar and borders take room too.
    const QSize size = FramedSize(window);
    QWidget* main = widget->window();
    QRect around(main->mapToGlobal(QPoint(0, 0)), main->size());
    // The size counts the frame: the whole free area of the screen is open to it.
    const QScreen* screen = main->screen();
    window.move(PlaceClear(size, screen ? screen->availableGeometry() : AvailableArea(main), around, lines));
}

int QtUi::ShowMessage(std::string_view text, std::string_view caption, const MessageStyle& style) {
    return RunQtMessageBox(*this, text, caption, style);
}

bool QtUi::RunFileDialog(FileDialogRequest& request) { return RunQtFileDialog(*this, request); }

bool QtUi::RunFontDialog(FontDialogRequest& request) { return RunQtFontDialog(*this, request); }

bool QtUi::RunPrintDialog(PrintInfo& info) { return printing_->RunPrintDialog(info); }

std::unique_ptr<DeviceContext> QtUi::CreatePrinterDC(const PrintInfo& info) { return printing_->CreatePrinterDC(info); }

void QtUi::PrintJobDone(DeviceContext& dc, const PrintInfo& info, bool ok) { printing_->PrintJobDone(dc, info, ok); }

bool QtUi::RunPrintSetup() { return printing_->RunPrintSetup(); }

const PrinterSettings& QtUi::Printer() const { return printing_->Settings(); }

void QtUi::SetWaitCursor(bool on) {
    // Repeated calls with the same value change nothing, so the override cursor is pushed and
    // popped in pairs.
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

// ---- The factory -----------------------------------------------------------------------------

namespace {

std::unique_ptr<Ui> MakeQtUi(const std::string& answersFile, std::string& error) {
    // Returning null without an error leaves the choice of the headless backend to the caller.
    if (!QtUi::DisplayReachable()) return nullptr;  // headless instead
    auto ui = std::make_unique<QtUi>();
    // A missing or bad answers file fails with `error` filled in by `Load`.
    if (!answersFile.empty() && !ui->Answers().Load(answersFile, error)) return nullptr;
    // SUITE_QT_DRIVE, when set and not empty, names what the driver loads; a load failure fails
    // the whole factory.
    if (const char* drive = std::getenv("SUITE_QT_DRIVE"); drive && *drive) {
        auto driver = std::make_unique<QtDriver>(*ui);
        if (!driver->Load(drive, error)) return nullptr;
        ui->SetDriver(std::move(driver));
    }
    return ui;
}

}  // namespace

UiFactory QtUiFactory() { return &MakeQtUi; }

}  // namespace platform::qt
