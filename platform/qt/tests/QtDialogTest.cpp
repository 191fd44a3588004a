/*
 * Tests of the Qt dialog and message box backend run inside a QtTestApp. Scripted answers queued
 * in QtUi's QtAnswers pick fields by label or "#id", fill the real widgets and press a button, and
 * each matching dialog takes one. The other tests act on the open modal window from a zero-delay
 * QTimer, which fires inside the dialog's modal loop once it is shown. They check typing, clicks,
 * layout geometry and scrolling of tall dialogs, and each ends the dialog by pressing or Esc.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include "QtTestSupport.h"
#include "platform/Dialog.h"
#include "platform/Exchange.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtDialogWindow.h"

namespace platform::qt {
namespace {

using test::QtTestApp;

// Builds a ScriptedAnswer from the text it matches, the label and value pairs it enters, and the
// label of the button it presses.
ScriptedAnswer Answer(std::string match, std::string press,
                      std::vector<std::pair<std::string, std::string>> values = {}) {
    return ScriptedAnswer{std::move(match), std::move(values), std::move(press), 0};
}

// A dialog with every kind of control; its handlers tie the controls together as the
// programs' dialogs do.
class AllKinds : public Dialog {
public:
    // Id 133 is an edit limited to 8 characters, and radios 1010 and 1011 form group 1. Button
    // 143, Filters, starts disabled.
    AllKinds()
        : Dialog({130, "All Kinds",
                  {StaticControl("Choose what to do; the name is limited to eight characters."),
                   DropListControl(131, "Mode", {"Create", "List"}), EditControl(133, "Filename", 8),
                   ButtonControl(134, "Browse->"), NumberControl(136, "Count"),
                   DropDownControl(137, "Face", {"Courier New", "Arial"}), ListBoxControl(138, "Items", {"a", "b", "c"}),
                   CheckControl(1003, "Listing"), RadioControl(1010, "Small", 1), RadioControl(1011, "Large", 1),
                   ButtonControl(139, "Title"), ButtonControl(143, "Filters"), ButtonControl(kIdOk, "OK", true),
                   ButtonControl(kIdCancel, "Cancel")}}) {}

    // The -1 defaults for item and size show whether the exchange wrote them at all.
    int mode = 0;
    std::string name;
    int count = 0;
    std::string face;
    int item = -1;
    bool listing = false;
    int size = -1;
    int browsed = 0;
    std::vector<std::string> seenInOk;  // the widgets' texts when OK ran

    bool OnInit() override {
        Dialog::OnInit();
        EnableItem(143, false);
        return true;
    }
    void DoDataExchange(Exchange& dx) override {
        dx.Index(131, mode);
        dx.Text(133, name, 8);
        dx.Int(136, count);
        dx.Choice(137, face);
        dx.Index(138, item);
        dx.Check(1003, listing);
        dx.Radio(1010, size);
    }
    // Choosing index 1, List, in Mode enables Filters, and any other index disables it.
    void OnSelChange(int id) override {
        if (id == 131) EnableItem(143, GetCurSel(131) == 1);  // Filters only for List
    }
    void OnButton(int id) override {
        if (id == 134) {
            ++browsed;
            SetItemText(133, "picked");
        }
    }
    // Reads the live widgets before Dialog::OnOk runs the exchange, so the test sees what the
    // answers put into Qt itself.
    void OnOk() override {
        auto* window = dynamic_cast<QtDialogWindow*>(QApplication::activeModalWidget());
        if (window) {
            seenInOk.push_back(static_cast<QLineEdit*>(window->Widget(133))->text().toStdString());
            seenInOk.push_back(static_cast<QComboBox*>(window->Widget(131))->currentText().toStdString());
            seenInOk.push_back(window->Widget(143)->isEnabled() ? "filters on" : "filters off");
            seenInOk.push_back(static_cast<QRadioButton*>(window->Widget(1011))->isChecked() ? "large" : "small");
        }
        Dialog::OnOk();
    }
};

// The first answer selects List and presses Browse->, which leaves the dialog open. The second
// fills the rest and presses OK. "Lucida" is not a listed face, which the drop-down accepts as
// typed text, and "b" is index 1 in Items. "Large" is index 1 of its radio group.
TEST(QtDialog, AnswersFillTheRealWidgetsAndTheExchangeTakesTheirValues) {
    QtTestApp app;
    app.qt->Answers().Add(Answer("All Kinds", "Browse->", {{"Mode", "List"}}));
    app.qt->Answers().Add(Answer("All Kinds", "OK",
                                 {{"Count", "42"}, {"Face", "Lucida"}, {"Items", "b"}, {"Listing", "1"},
                                  {"Large", "1"}, {"#133", "far too long a name"}}));
    AllKinds dialog;
    EXPECT_EQ(dialog.RunModal(), kIdOk);
    EXPECT_EQ(dialog.browsed, 1);  // the first answer's button kept the dialog open
    EXPECT_EQ(dialog.mode, 1);
    // Only the first 8 characters of "far too long a name" fit: "far too ".
    EXPECT_EQ(dialog.name, "far too ");  // cut at the edit's limit
    EXPECT_EQ(dialog.count, 42);
    EXPECT_EQ(dialog.face, "Lucida");
    EXPECT_EQ(dialog.item, 1);
    EXPECT_TRUE(dialog.listing);
    EXPECT_EQ(dialog.size, 1);
    EXPECT_EQ(dialog.seenInOk, (std::vector<std::string>{"far too ", "List", "filters on", "large"}));
    EXPECT_EQ(app.qt->Answers().Left(), 0u);
}

// The steps record the edit's text through the dialog, the number edit's text, the edit after
// Browse->, and the check state after a click.
TEST(QtDialog, TypingAndClickingGoThroughTheDialogsHandlers) {
    QtTestApp app;
    AllKinds dialog;
    std::vector<std::string> steps;
    QTimer::singleShot(0, [&] {
        auto* window = dynamic_cast<QtDialogWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        auto* edit = static_cast<QLineEdit*>(window->Widget(133));
        QTest::keyClicks(edit, QString::fromUtf8("N51°x"));
        steps.push_back(dialog.GetItemText(133));
        // The 'a' is refused and the digits follow the 0 already shown, giving "0123".
        QTest::keyClicks(window->Widget(136), "12a3");  // the number edit (showing 0) takes digits only
        steps.push_back(dialog.GetItemText(136));
        QTest::mouseClick(window->Widget(134), Qt::LeftButton);  // Browse-> changes the edit
        steps.push_back(edit->text().toStdString());
        QWidget* check = window->Widget(1003);
        // The click lands 6 pixels in, on the box rather than beside it.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        steps.push_back(dialog.IsChecked(1003) ? "checked" : "unchecked");
        QTest::keyClick(window, Qt::Key_Escape);  // Esc is the dialog's Cancel
    });
    EXPECT_EQ(dialog.RunModal(), kIdCancel);
    EXPECT_EQ(steps, (std::vector<std::string>{"N51\xB0x", "0123", "picked", "checked"}));
}

// Only the window's own visible children are compared. There are 14 declared controls, so more
// than 14 rects means the field labels are among them.
TEST(QtDialog, LayoutKeepsEveryControlApartWithTheClosingButtonsBottomRight) {
    QtTestApp app;
    AllKinds dialog;
    std::vector<QRect> rects;
    QRect ok, cancel, browse, edit;
    QTimer::singleShot(0, [&] {
        auto* window = dynamic_cast<QtDialogWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->parentWidget() == window) rects.push_back(w->geometry());
        }
        ok = window->Widget(kIdOk)->geometry();
        cancel = window->Widget(kIdCancel)->geometry();
        browse = window->Widget(134)->geometry();
        edit = window->Widget(133)->geometry();
        window->Press(kIdCancel);
    });
    dialog.RunModal();
    ASSERT_GT(rects.size(), 14u);  // controls and the labels beside the fields
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t k = i + 1; k < rects.size(); ++k) {
            EXPECT_FALSE(rects[i].intersects(rects[k])) << i << " overlaps " << k;
        }
    }
    for (const QRect& r : rects) {
        if (r != ok && r != cancel) {
            // Every control other than the two closing buttons ends above the top of OK.
            EXPECT_LE(r.bottom(), ok.top());
        }
    }
    EXPECT_LT(ok.left(), cancel.left());
    EXPECT_EQ(browse.center().y(), edit.center().y());  // the side button sits beside its field
    EXPECT_GT(browse.left(), edit.right());
}

// A dialog of `fields` edits, each with its own value.
class ManyFields : public Dialog {
public:
    // Edit ids run from 200, so field i has id 200 + i.
    static DialogDecl Decl(int fields) {
        DialogDecl decl{140, "Many Fields", {}};
        for (int i = 0; i < fields; ++i) decl.controls.push_back(EditControl(200 + i, "Field " + std::to_string(i)));
        decl.controls.push_back(ButtonControl(kIdOk, "OK", true));
        decl.controls.push_back(ButtonControl(kIdCancel, "Cancel"));
        return decl;
    }
    explicit ManyFields(int fields) : Dialog(Decl(fields)) {}
};

// Three fields fit on the screen without scrolling, and 120 do not. In both cases the frame fits
// the available screen height, both buttons lie on the screen in global coordinates, and the last
// field takes input and exchanges it.
TEST(QtDialog, ADialogTallerThanTheScreenScrollsItsFieldsAndKeepsItsButtonsOnTheScreen) {
    QtTestApp app;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int fields;
        bool scrolls;
    } cases[] = {{3, false}, {120, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        ManyFields dialog(c.fields);
        bool scrolls = false;
        QRect frame, ok, cancel;
        QTimer::singleShot(0, [&] {
            auto* window = dynamic_cast<QtDialogWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            scrolls = window->Scrolls();
            frame = window->frameGeometry();
            for (int id : {kIdOk, kIdCancel}) {
                QWidget* button = window->Widget(id);
                (id == kIdOk ? ok : cancel) = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            }
            // The last field is reached by scrolling to it.
            auto* last = qobject_cast<QLineEdit*>(window->Widget(200 + c.fields - 1));
            ASSERT_NE(last, nullptr);
            last->setFocus();
            QTest::keyClicks(last, "end");
            window->Press(kIdOk);
        });
        EXPECT_EQ(dialog.RunModal(), kIdOk);
        EXPECT_EQ(scrolls, c.scrolls);
        EXPECT_LE(frame.height(), screen.height());
        EXPECT_TRUE(screen.contains(ok)) << ok.y() << " of " << screen.height();
        EXPECT_TRUE(screen.contains(cancel));
        EXPECT_EQ(dialog.Control(200 + c.fields - 1)->text, "end");
    }
}

// Answers match the message text or the caption. "Ignore" is not among the Yes/No buttons, so the
// style's last number picks the default (1 is No) and a line naming the missing button goes to
// stderr.
TEST(QtMessageBox, AnswersPressTheirButtonElseTheDefaultAndReport) {
    QtTestApp app;
    app.qt->Answers().Add(Answer("overwrite", "No"));
    app.qt->Answers().Add(Answer("testprog", "Retry"));   // by caption
    app.qt->Answers().Add(Answer("part number", "Ignore"));  // not offered: the default
    EXPECT_EQ(ShowMessage("Are you SURE you want to overwrite x.img", {Buttons::YesNo, Icon::Question, 0}), kIdNo);
    EXPECT_EQ(ShowMessage("Device not ready", {Buttons::RetryCancel, Icon::Error, 1}), kIdRetry);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("unrecognised part number", {Buttons::YesNo, Icon::Warning, 1}), kIdNo);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no button 'Ignore'"), std::string::npos);

    // Unanswered: the user's Esc is Cancel where there is one.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    // With no answer left, the box waits for the user, and Esc gives Cancel.
    EXPECT_EQ(ShowMessage("Stop now?", {Buttons::OkCancel, Icon::Question, 0}), kIdCancel);
}

}  // namespace
}  // namespace platform::qt
