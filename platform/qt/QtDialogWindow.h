// A declared dialog as a window: one widget per control, laid out automatically (labelled
// fields in a grid with their side buttons, check boxes and radio groups under the fields,
// texts across, further buttons in rows, and the closing buttons at the bottom right).
// What the user does goes to the dialog as Dialog::UserSetValue and UserPress do; after
// each handler the widgets show the controls' state again.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <vector>

#include "platform/Dialog.h"

class QAbstractButton;
class QGridLayout;
class QLabel;

namespace platform::qt {

class QtDialogWindow : public QDialog {
public:
    QtDialogWindow(Dialog& dialog, QWidget* parent);

    // Widgets from the controls' state: values, items, enabled, shown, caption, focus.
    void SyncFromState();
    // The widget of a control (null when none), and the label beside it.
    QWidget* Widget(int id) const;
    // Presses a button as a click does; false when there is no such enabled button.
    bool Press(int id);

    void reject() override;  // Esc and the close button: the dialog's Cancel

    // True when the fields were put in a scroll area to fit the screen.
    bool Scrolls() const { return scrolls_; }

private:
    struct Entry {
        ControlState* control;  // valid while the dialog runs
        QWidget* widget;
        QLabel* label;  // beside a field, or null
    };
    void Build();
    // A dialog taller or wider than the screen's free area shows its fields in a scroll area
    // above the closing buttons.
    void FitScreen();
    QWidget* MakeWidget(ControlState& c);
    void AfterUserAction();
    void Pressed(int id);
    Entry* Find(int id);

    Dialog& dialog_;
    std::vector<Entry> entries_;
    int lastFocus_ = 0;
    bool syncing_ = false;
    bool scrolls_ = false;
    QGridLayout* grid_ = nullptr;
};

// True for the ids of the buttons that close a dialog (OK, Cancel, Yes, No ...).
bool IsClosingButton(int id);

// The part of the screen nearest the widget that a window with its title bar and frame may
// take (the primary screen's without a widget).
QRect AvailableArea(const QWidget* near);
// The size a top-level window takes on the screen with its frame; before the window manager
// has framed it, its own size with room for a title bar and frame.
QSize FramedSize(const QWidget& window);
// Runs `then` once the top-level window is on the screen (mapped and exposed, so placed and
// framed by a window manager), at once when it is hidden, or after `limitMs` when it never
// shows; nothing when the window goes first.
void WhenExposed(QWidget& window, std::function<void()> then, int limitMs = 2000);

}  // namespace platform::qt
