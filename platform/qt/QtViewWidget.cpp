/*
 * Connects views to Qt widgets. Qt key events become the layer's keys through a small table, and
 * layer key codes go back to Qt keys the same way. QtViewWidget hands viewport paints to its view
 * through a QtDC and keeps the texts drawn in the last full paint. It keeps the scroll bars and
 * the view's scroll position in step, guarded by a counter so that its own updates do not echo
 * back into the view. Mouse, key and focus events go to the view or its frame, and each one that
 * counts as user input is reported to QtUi as activity.
 */
#include "platform/qt/QtViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "platform/Frame.h"
#include "platform/ScrollView.h"
#include "platform/View.h"
#include "platform/qt/QtFrameWindow.h"
#include "platform/qt/QtUi.h"

namespace platform::qt {
namespace {

// Named keys with no arithmetic mapping. Both Return and Enter give kKeyReturn, so ToQtKey, which
// takes the first match, turns kKeyReturn back into Qt::Key_Return.
const struct {
    int qt;
    int code;
} kKeys[] = {
    {Qt::Key_Backspace, kKeyBackspace}, {Qt::Key_Tab, kKeyTab},         {Qt::Key_Return, kKeyReturn},
    {Qt::Key_Enter, kKeyReturn},        {Qt::Key_Escape, kKeyEscape},   {Qt::Key_Space, kKeySpace},
    {Qt::Key_PageUp, kKeyPageUp},       {Qt::Key_PageDown, kKeyPageDown}, {Qt::Key_End, kKeyEnd},
    {Qt::Key_Home, kKeyHome},           {Qt::Key_Left, kKeyLeft},       {Qt::Key_Up, kKeyUp},
    {Qt::Key_Right, kKeyRight},         {Qt::Key_Down, kKeyDown},       {Qt::Key_Insert, kKeyInsert},
    {Qt::Key_Delete, kKeyDelete},
};

}  // namespace

// Letters and digits keep Qt's value, F1 to F12 are offset from kKeyF1, and the rest go through
// kKeys. A key found in none of these leaves code as Key was built, so callers test it against 0.
Key ToKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    Key key;
    key.ctrl = modifiers & Qt::ControlModifier;
    key.shift = modifiers & Qt::ShiftModifier;
    key.alt = modifiers & Qt::AltModifier;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        key.code = qtKey;  // the same ASCII codes
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        // For example, Qt::Key_F5 is four past Key_F1 and gives kKeyF1 + 4.
        key.code = kKeyF1 + (qtKey - Qt::Key_F1);
    } else {
        for (const auto& k : kKeys) {
            if (k.qt == qtKey) key.code = k.code;
        }
    }
    return key;
}

// The reverse of ToKey. Letters and digits map to themselves, F keys are offset back, and the
// table gives the rest; any other code gives 0.
int ToQtKey(int code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    // Only kKeyF1 to kKeyF1 + 11 count as F keys; kKeyF1 + 12 already falls through to the table.
    if (code >= kKeyF1 && code < kKeyF1 + 12) return Qt::Key_F1 + (code - kKeyF1);
    for (const auto& k : kKeys) {
        if (k.code == code) return k.qt;
    }
    return 0;
}

// Strong focus lets a click or Tab give the view keyboard input. Mouse tracking sends button-less
// moves to OnMouseMove. WA_OpaquePaintEvent holds because paintEvent fills its whole area first.
// Scroll bars exist only for a ScrollView. actionTriggered is used so that page and line steps can
// be replaced by the view's own sizes.
QtViewWidget::QtViewWidget(QtUi& ui, View& view, QWidget* parent)
    : QAbstractScrollArea(parent), ui_(ui), view_(&view) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    bool scrolls = dynamic_cast<ScrollView*>(&view) != nullptr;
    setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(false, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(true, action); });
}

// The bar's range is the part of the total size that does not fit. For example, a total width of
// 1000 in a 300 wide viewport gives 0..700 with a page step of 300. While syncing_ is above 0,
// scrollContentsBy ignores the value changes made here.
void QtViewWidget::SyncScrollBars() {
    auto* sv = dynamic_cast<ScrollView*>(view_);
    if (!sv) return;
    ++syncing_;
    QSize client = viewport()->size();
    Size total = sv->TotalSize();
    Point pos = sv->ScrollPosition();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, total.cx - client.width()));
    h->setPageStep(std::max(1, client.width()));
    h->setSingleStep(std::max(1, sv->LineSize().cx));
    h->setValue(pos.x);
    v->setRange(0, std::max(0, total.cy - client.height()));
    v->setPageStep(std::max(1, client.height()));
    v->setSingleStep(std::max(1, sv->LineSize().cy));
    v->setValue(pos.y);
    --syncing_;
}

// actionTriggered fires before the slider moves, so setting the slider position here replaces Qt's
// own step with the view's page or line size. Drags and other actions return and keep Qt's
// handling, and so does a step of 0.
void QtViewWidget::ScrollAction(bool vertical, int action) {
    // Page and line steps are the view's own, as the view set them.
    auto* sv = dynamic_cast<ScrollView*>(view_);
    if (!sv) return;
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    int page = vertical ? sv->PageSize().cy : sv->PageSize().cx;
    int line = vertical ? sv->LineSize().cy : sv->LineSize().cx;
    int step = 0;
    switch (action) {
    case QAbstractSlider::SliderPageStepAdd: step = page; break;
    case QAbstractSlider::SliderPageStepSub: step = -page; break;
    case QAbstractSlider::SliderSingleStepAdd: step = line; break;
    case QAbstractSlider::SliderSingleStepSub: step = -line; break;
    default: return;
    }
    if (step != 0) bar->setSliderPosition(bar->value() + step);
}

// A scroll bar moved, so its values become the view's position. This is skipped while
// SyncScrollBars is writing the bars.
void QtViewWidget::scrollContentsBy(int, int) {
    auto* sv = dynamic_cast<ScrollView*>(view_);
    if (syncing_ > 0 || !sv) return;
    sv->ScrollToPosition({horizontalScrollBar()->value(), verticalScrollBar()->value()});
    SyncScrollBars();  // the view may have clamped the position
    ui_.NoteActivity();
}

// grab() renders the viewport offscreen at once, which runs paintEvent synchronously and refreshes
// texts_ even for a hidden window. update() then queues the paint on screen.
void QtViewWidget::RepaintAll() {
    if (view_) view_->Invalidate();
    viewport()->grab();  // paints the whole viewport now, shown on screen or not
    viewport()->update();
}

// The background is filled before the view paints, which the opaque-paint attribute relies on.
// Without a screen, the DC falls back to 1024x768 at 96 dpi.
void QtViewWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QRect area = event->rect();
    painter.fillRect(area, ThemeColor(palette(), SystemColor::Window));
    if (!view_) return;
    QScreen* screen = this->screen();
    QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
    QtDC dc(viewport(), &painter, false, screenSize, dpi);
    dc.SetPaintRect(area);
    std::vector<DrawnText> texts;
    dc.LogTexts(&texts);
    // painting_ is true only while the view paints, which Painting() reports.
    painting_ = true;
    view_->Paint(dc);
    painting_ = false;
    // A partial repaint holds only some texts, so texts_ is replaced only when the paint covered
    // the whole viewport.
    if (area.contains(viewport()->rect())) texts_ = std::move(texts);
}

// The view learns its client size first, because the scroll bar ranges depend on it.
void QtViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!view_) return;
    view_->OnSize(viewport()->width(), viewport()->height());
    SyncScrollBars();
    viewport()->update();
}

// Built from the buttons held at the time of the event. At a release, the button being released is
// no longer among them; Alt is never reported.
unsigned QtViewWidget::MouseFlags(const QMouseEvent& event) const {
    unsigned flags = 0;
    if (event.buttons() & Qt::LeftButton) flags |= kMouseLeft;
    if (event.buttons() & Qt::RightButton) flags |= kMouseRight;
    if (event.buttons() & Qt::MiddleButton) flags |= kMouseMiddle;
    if (event.modifiers() & Qt::ShiftModifier) flags |= kMouseShift;
    if (event.modifiers() & Qt::ControlModifier) flags |= kMouseCtrl;
    return flags;
}

// Any button takes focus, which makes this the active view through focusInEvent. Only the left
// button reaches the view.
void QtViewWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (view_ && event->button() == Qt::LeftButton) {
        view_->OnLButtonDown(MouseFlags(*event), {event->position().toPoint().x(), event->position().toPoint().y()});
        ui_.NoteActivity();
    }
}

// The view names a menu by its path in the main window, or gives an empty string for none. Only an
// action holding a submenu pops up, after RefreshStates so its items show current enabled and
// check states.
void QtViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!view_) return;
    const QPoint at = event->pos();  // in the viewport, as the other mouse events
    const std::string popup = view_->OnContextMenu({at.x(), at.y()});
    ui_.NoteActivity();
    QtFrameWindow* main = popup.empty() ? nullptr : ui_.MainWindow();
    QAction* menu = main ? main->ActionByPath(popup) : nullptr;
    if (!menu || !menu->menu()) return;
    main->RefreshStates();
    menu->menu()->popup(event->globalPos());
}

void QtViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (view_ && event->button() == Qt::LeftButton) {
        view_->OnLButtonUp(MouseFlags(*event), {event->position().toPoint().x(), event->position().toPoint().y()});
        ui_.NoteActivity();
    }
}

void QtViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (view_ && event->button() == Qt::LeftButton) {
        view_->OnLButtonDblClk(MouseFlags(*event), {event->position().toPoint().x(), event->position().toPoint().y()});
        ui_.NoteActivity();
    }
}

// Hovering is passed on, but it counts as activity only while a button is held, so plain movement
// does not restart the idle count.
void QtViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!view_) return;
    view_->OnMouseMove(MouseFlags(*event), {event->position().toPoint().x(), event->position().toPoint().y()});
    if (event->buttons() != Qt::NoButton) ui_.NoteActivity();
}

// Keys with a layer code go through the frame's HandleKey when there is a frame, else to the
// view's OnKeyDown. Unused or unmapped keys fall to the scroll area's own handling.
void QtViewWidget::keyPressEvent(QKeyEvent* event) {
    Key key = ToKey(event->key(), event->modifiers());
    if (view_ && key.code != 0) {
        Frame* frame = view_->GetFrame();
        bool used = frame ? frame->HandleKey(key) : view_->OnKeyDown(key);
        ui_.NoteActivity();
        if (used) return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// A view that gains focus becomes its frame's active view.
void QtViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (view_ && view_->GetFrame()) view_->GetFrame()->SetActiveView(view_);
}

}  // namespace platform::qt
