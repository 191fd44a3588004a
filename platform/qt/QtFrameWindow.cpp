/*
 * The Qt main window of a frame. Refresh compares the frame's title, menu tree (or the active
 * child's, when that one is not empty), toolbar ids and status panes with what it last built,
 * rebuilds only what differs, then RefreshStates asks the layer for each action's enable, check
 * and text. Menus and toolbar share one QAction per command id, kept in actions_ across rebuilds,
 * whose trigger runs that id on the attached frame. Child frames' windows live in a document area
 * made on first use. Closing and key presses go to the frame before Qt.
 */
#include "platform/qt/QtFrameWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "platform/App.h"
#include "platform/Document.h"
#include "platform/View.h"
#include "platform/qt/QtIcon.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/QtViewWidget.h"

namespace platform::qt {
namespace {

// Compares two menu trees by text, id and prompt at every depth; Refresh rebuilds the menu bar
// only when this finds a difference, so an unchanged menu keeps its QMenu objects.
bool SameMenu(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].id != b[i].id || a[i].prompt != b[i].prompt ||
            !SameMenu(a[i].items, b[i].items))
            return false;
    }
    return true;
}

// A menu text as a path step compares: no markers, no accelerator, no "...", lower case.
QString PathKey(const QString& text) {
    // Trailing dots are chopped and the result trimmed again, so "Print ..." and "print" give the
    // same key: "print ..." -> "print " -> "print".
    QString key = PlainLabel(To1252(text)).trimmed().toLower();
    while (key.endsWith('.')) key.chop(1);
    return key.trimmed();
}

// The command targets a command of the frame is looked for in, in order.
std::vector<const CommandTarget*> CommandRoute(Frame& frame) {
    // Order is the active view, its document, the frame, then the application; the first target
    // that answers wins, so a view can override a same-id command of the frame or application. A
    // view without a document adds only itself.
    std::vector<const CommandTarget*> route;
    if (View* v = frame.ActiveView()) {
        route.push_back(v);
        if (v->GetDocument()) route.push_back(v->GetDocument());
    }
    route.push_back(&frame);
    if (App* app = App::Current()) route.push_back(app);
    return route;
}

// Only a command with text counts: a target that knows the id but gives no text lets the search go
// on to the next target.
const Command* FindCommandText(unsigned id, Frame& frame) {
    for (const CommandTarget* t : CommandRoute(frame)) {
        if (const Command* c = t->Commands().Find(id); c && !c->text.empty()) return c;
    }
    return nullptr;
}

// The menu item's own prompt, when it has one, is the action's status text.
QAction* WithPrompt(QAction* action, const MenuItem& item) {
    if (!item.prompt.empty()) action->setStatusTip(From1252(item.prompt));
    return action;
}

// After every target of the route, StandardPrompt is the fallback. A prompt holds the status text
// before its first newline and the button tip after it.
const std::string* FindCommandPrompt(unsigned id, Frame& frame) {
    for (const CommandTarget* t : CommandRoute(frame)) {
        if (const std::string* prompt = t->Commands().Prompt(id)) return prompt;
    }
    return StandardPrompt(id);
}

}  // namespace

// Qt must not delete this window when it closes; closing is left to the frame (see closeEvent).
QtFrameWindow::QtFrameWindow(QtUi& ui, Frame& frame, QWidget* parent) : QMainWindow(parent), ui_(ui), frame_(&frame) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    ApplyProgramIcon();
}

// An existing action is reused, so its connection and states survive rebuilds; only its texts are
// set again. The trigger reads frame_ when it fires, so after Detach it does nothing.
QAction* QtFrameWindow::MakeAction(unsigned id, const std::string& text) {
    auto it = actions_.find(id);
    QAction* action = it != actions_.end() ? it->second : nullptr;
    if (!action) {
        action = new QAction(this);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (frame_) ui_.RunCommand(*frame_, id);
        });
        actions_[id] = action;
    }
    const QString label = ButtonLabel(id);
    // The toolbar passes "", which keeps a menu text set earlier and takes the short label only
    // for an action without text.
    if (!text.empty()) action->setText(From1252(text));
    else if (action->text().isEmpty()) action->setText(label);
    action->setIconText(label);
    action->setToolTip(label);
    // "Print the document\nPrint" gives status "Print the document" and tooltip "Print"; a prompt
    // without a newline is the whole status tip and the tooltip stays the label.
    if (const std::string* prompt = frame_ ? FindCommandPrompt(id, *frame_) : nullptr) {
        std::size_t cut = prompt->find('\n');
        action->setStatusTip(From1252(prompt->substr(0, cut)));
        if (cut != std::string::npos) action->setToolTip(From1252(prompt->substr(cut + 1)));
    }
    return action;
}

QString QtFrameWindow::ButtonLabel(unsigned id) const {
    // A short text the program gives the command itself ("Previous" for "Previous Record"), a
    // standard command's own ("About" for "About Kestrane..."), else its menu text.
    std::string text;
    if (const Command* c = frame_ ? FindCommandText(id, *frame_) : nullptr) text = c->text;
    if (const std::string* standard = StandardPrompt(id); text.empty() && standard) {
        // Without a newline, find gives npos and npos + 1 wraps to 0, so the whole standard prompt
        // is taken.
        text = standard->substr(standard->find('\n') + 1);
    }
    if (auto it = menuTexts_.find(id); text.empty() && it != menuTexts_.end()) text = it->second;
    if (text.empty() && frame_) {
        // No menu text: the button tip of the command's prompt.
        if (const std::string* prompt = FindCommandPrompt(id, *frame_)) text = prompt->substr(prompt->find('\n') + 1);
    }
    // Trailing dots are chopped: "Print..." -> "Print".
    QString label = PlainLabel(text).trimmed();
    while (label.endsWith('.')) label.chop(1);
    return label;
}

// An item with children, or id 0 with text, is a submenu; id 0 without text is a separator;
// kCmdWindowList marks the child-window entries; anything else is its id's action, its text kept
// for ButtonLabel.
void QtFrameWindow::FillMenu(QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (!item.items.empty() || (item.id == 0 && !item.text.empty())) {
            QMenu* sub = menu->addMenu(From1252(item.text));
            connect(sub, &QMenu::aboutToShow, this, [this] { RefreshStates(); });
            FillMenu(sub, item.items);
        } else if (item.id == 0) {
            menu->addSeparator();
        } else if (item.id == kCmdWindowList) {
            // The hidden separator marks where the list starts: every opening deletes all actions
            // after it in this menu and appends one entry per child window.
            QAction* start = menu->addSeparator();
            start->setVisible(false);
            connect(menu, &QMenu::aboutToShow, this, [this, menu, start] { FillWindowList(menu, start); });
        } else {
            menuTexts_[item.id] = item.text;
            menu->addAction(WithPrompt(MakeAction(item.id, item.text), item));
        }
    }
}

void QtFrameWindow::FillWindowList(QMenu* menu, QAction* start) {
    QList<QAction*> all = menu->actions();
    for (qsizetype i = all.indexOf(start) + 1; i < all.size(); ++i) {
        menu->removeAction(all[i]);
        all[i]->deleteLater();
    }
    if (!area_) return;
    QMdiSubWindow* active = area_->activeSubWindow();
    int n = 0;
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        ++n;
        QString text = sub->windowTitle();
        text.replace('&', QStringLiteral("&&"));
        // The first nine windows get "&1" to "&9" as mnemonics, later ones none; ampersands in
        // titles are doubled so they show as written.
        QAction* pick = menu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(text) : QStringLiteral("%1 %2").arg(n).arg(text));
        pick->setCheckable(true);
        pick->setChecked(sub == active);
        pick->setStatusTip(QStringLiteral("Activate this window"));
        // The QPointer guards a child window destroyed between the menu's opening and the pick.
        connect(pick, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub && area_) area_->setActiveSubWindow(sub);
        });
    }
    // The separator shows only when at least one child window is listed.
    start->setVisible(n > 0);
}

// deleteLater puts off destroying the old menus to the event loop, so a menu whose signal is being
// handled is not destroyed under it. clear() only takes the actions off the bar; they belong to
// this window and are reused.
void QtFrameWindow::BuildMenus(const std::vector<MenuItem>& menu) {
    QMenuBar* bar = menuBar();
    for (QAction* a : bar->actions()) {
        if (QMenu* m = a->menu()) m->deleteLater();
    }
    bar->clear();
    menuTexts_.clear();
    for (const MenuItem& top : menu) {
        // A top-level item with an id and no children is a command right on the menu bar.
        if (top.items.empty() && top.id != 0) {
            menuTexts_[top.id] = top.text;
            bar->addAction(WithPrompt(MakeAction(top.id, top.text), top));
            continue;
        }
        QMenu* m = bar->addMenu(From1252(top.text));
        connect(m, &QMenu::aboutToShow, this, [this] { RefreshStates(); });
        FillMenu(m, top.items);
    }
    // The copy is what SameMenu compares with on the next Refresh.
    builtMenu_ = menu;
    menuBuilt_ = true;
}

void QtFrameWindow::BuildToolbar(const std::vector<unsigned>& buttons) {
    if (!toolbar_) {
        toolbar_ = addToolBar(QStringLiteral("Standard"));
        toolbar_->setObjectName(QStringLiteral("Standard"));
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
    }
    toolbar_->clear();
    for (unsigned id : buttons) {
        if (id == 0) toolbar_->addSeparator();
        else toolbar_->addAction(MakeAction(id, ""));
    }
    // An empty button list hides the toolbar.
    toolbar_->setVisible(!buttons.empty());
    builtToolbar_ = buttons;
    toolbarBuilt_ = true;
}

// Labels are remade only when the number of panes or any sample differs; the sample only sizes the
// pane. Pane 0 stretches at the left, the others are permanent sunken labels at least the sample's
// width plus 12 pixels. Text and enabled state are set only when they change.
void QtFrameWindow::BuildPanes(const std::vector<StatusPane>& panes) {
    bool same = panes.size() == panes_.size();
    for (std::size_t i = 0; same && i < panes.size(); ++i) same = panes[i].sample == panes_[i].sample;
    if (!same) {
        for (BuiltPane& p : panes_) {
            statusBar()->removeWidget(p.label);
            delete p.label;
        }
        panes_.clear();
        for (std::size_t i = 0; i < panes.size(); ++i) {
            auto* label = new QLabel(statusBar());
            label->setTextFormat(Qt::PlainText);
            if (i == 0) {
                statusBar()->addWidget(label, 1);
            } else {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setAlignment(Qt::AlignCenter);
                QFontMetrics fm(label->font());
                label->setMinimumWidth(fm.horizontalAdvance(From1252(panes[i].sample)) + 12);
                statusBar()->addPermanentWidget(label);
            }
            panes_.push_back({panes[i].sample, label});
        }
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        QString text = From1252(panes[i].text);
        if (panes_[i].label->text() != text) panes_[i].label->setText(text);
        if (panes_[i].label->isEnabled() != panes[i].enabled) panes_[i].label->setEnabled(panes[i].enabled);
    }
}

void QtFrameWindow::Refresh() {
    if (!frame_) return;
    QString title = From1252(frame_->Title());
    if (windowTitle() != title) setWindowTitle(title);
    // A child frame only updates its title and states; menus, toolbar and panes belong to the
    // top-level window.
    if (!frame_->IsChild()) {
        const std::vector<MenuItem>* menu = &frame_->Menu();
        if (Frame* child = frame_->ActiveChild(); child && !child->Menu().empty()) menu = &child->Menu();
        if (!menuBuilt_ || !SameMenu(*menu, builtMenu_)) BuildMenus(*menu);
        if (!toolbarBuilt_ || frame_->Toolbar() != builtToolbar_) BuildToolbar(frame_->Toolbar());
        // Panes are built when there are any now or were before, so emptying the frame's list
        // removes the old labels.
        if (!frame_->StatusPanes().empty() || !panes_.empty()) BuildPanes(frame_->StatusPanes());
    }
    RefreshStates();
}

void QtFrameWindow::RefreshStates() {
    if (!frame_) return;
    for (auto& [id, action] : actions_) {
        CommandState state = ui_.QueryCommand(*frame_, id);
        if (action->isEnabled() != state.enabled) action->setEnabled(state.enabled);
        // An action turns checkable the first time its state is checked and stays so, so later
        // unchecked states clear its mark.
        if (state.checked || action->isCheckable()) {
            action->setCheckable(true);
            if (action->isChecked() != state.checked) action->setChecked(state.checked);
        }
        // Empty state text leaves the action's current text.
        if (!state.text.empty()) {
            QString text = From1252(state.text);
            if (action->text() != text) action->setText(text);
        }
    }
}

// The first view makes a vertical splitter; an existing document area is moved into it first,
// above the views. Panes cannot be collapsed to nothing.
void QtFrameWindow::AddViewWidget(QtViewWidget* widget) {
    if (!views_) {
        views_ = new QSplitter(Qt::Vertical, this);
        views_->setChildrenCollapsible(false);
        if (area_) views_->addWidget(area_);
        setCentralWidget(views_);
    }
    views_->addWidget(widget);
}

QMdiArea* QtFrameWindow::DocumentArea() {
    if (!area_) {
        area_ = new QMdiArea(this);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Activating a child window whose widget is a frame window with a frame makes that frame
        // the active child and refreshes, which can switch the menu bar to the child's menu.
        connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            auto* child = sub ? dynamic_cast<QtFrameWindow*>(sub->widget()) : nullptr;
            if (!frame_ || !child || !child->GetFrame()) return;
            frame_->ActivateChild(child->GetFrame());
            ui_.NoteActivity();
            Refresh();
        });
        if (views_) views_->addWidget(area_);
        else setCentralWidget(area_);
    }
    return area_;
}

void QtFrameWindow::FitChild(QMdiSubWindow* sub) {
    if (!area_ || !sub) return;
    const QRect room = area_->viewport()->rect();
    // A viewport under 100 pixels either way is left alone.
    if (room.width() < 100 || room.height() < 100) return;
    // At most the work area's size, and wholly inside it: the title bar stays in sight.
    QRect r = sub->geometry();
    // Size is capped by the viewport but not below the minimum size hint (itself capped). Room
    // 800x600, window 1000x300 at (-50,400): size 800x300, bottom 699 moves to 599 (top 300), left
    // moves to 0, giving (0,300) 800x300.
    r.setSize(r.size().boundedTo(room.size()).expandedTo(sub->minimumSizeHint().boundedTo(room.size())));
    if (r.right() > room.right()) r.moveRight(room.right());
    if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
    if (r.left() < room.left()) r.moveLeft(room.left());
    if (r.top() < room.top()) r.moveTop(room.top());
    if (r != sub->geometry()) sub->setGeometry(r);
}

QAction* QtFrameWindow::ActionFor(unsigned id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

std::vector<unsigned> QtFrameWindow::ActionIds() const {
    std::vector<unsigned> ids;
    // Ascending id order, as the map keeps them.
    for (const auto& [id, action] : actions_) ids.push_back(id);
    return ids;
}

QAction* QtFrameWindow::ActionByPath(const std::string& path) const {
    // Empty steps are skipped, so "File//Print" equals "File/Print"; only a top-level frame's menu
    // bar is searched.
    QStringList steps = From1252(path).split('/', Qt::SkipEmptyParts);
    if (steps.isEmpty() || frame_ == nullptr || frame_->IsChild()) return nullptr;
    QList<QAction*> level = const_cast<QtFrameWindow*>(this)->menuBar()->actions();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QString key = PathKey(steps[i]);
        QAction* found = nullptr;
        for (QAction* a : level) {
            // The first non-separator action with the same key wins; every step but the last must
            // open a submenu.
            if (!a->isSeparator() && PathKey(a->text()) == key) found = a;
            if (found) break;
        }
        if (!found) return nullptr;
        if (i + 1 == steps.size()) return found;
        if (!found->menu()) return nullptr;
        level = found->menu()->actions();
    }
    return nullptr;
}

void QtFrameWindow::closeEvent(QCloseEvent* event) {
    if (!frame_) {
        event->accept();
        return;
    }
    // The frame decides: its close handler destroys the window through the layer.
    event->ignore();
    Frame* frame = frame_;
    ui_.NoteActivity();
    frame->OnClose();
}

void QtFrameWindow::keyPressEvent(QKeyEvent* event) {
    Key key = ToKey(event->key(), event->modifiers());
    // Keys ToKey gives code 0 go straight to Qt; a key the frame handles is consumed, any other
    // falls to QMainWindow.
    if (frame_ && key.code != 0) {
        ui_.NoteActivity();
        if (frame_->HandleKey(key)) return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace platform::qt
