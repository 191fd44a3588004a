/*
 * Shows Qt's own message, file and font dialogs, rather than native ones, for the Qt backend, and
 * maps their results back to the program's button ids, paths and fonts. Each Run function first
 * builds and fills its dialog. It then takes any scripted answer that matches the caption and
 * texts, and lets `WhenShown` apply the answer's values and press its button once the dialog is on
 * screen. Only after that does it run the dialog through `QtUi::ExecModal`. The font dialog works
 * on a copy of the request's font, so that a scripted answer changes the font in the same way as
 * the headless backend does.
 */
#include "platform/qt/QtSystemDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <map>
#include <optional>

#include "platform/Dialog.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUi.h"

namespace platform::qt {
namespace {

// Ids of the controls of the headless backend's twins.
constexpr int kIdFileName = 1152;
constexpr int kIdFileType = 1136;
constexpr int kIdFace = 1136;
constexpr int kIdSize = 1138;
constexpr int kIdBold = 1040;
constexpr int kIdItalic = 1041;

// Maps one of the program's button ids to the matching standard Qt button; an unknown id gives
// NoButton.
QMessageBox::StandardButton StandardButton(int id) {
    switch (id) {
    case kIdOk: return QMessageBox::Ok;
    case kIdCancel: return QMessageBox::Cancel;
    case kIdAbort: return QMessageBox::Abort;
    case kIdRetry: return QMessageBox::Retry;
    case kIdIgnore: return QMessageBox::Ignore;
    case kIdYes: return QMessageBox::Yes;
    case kIdNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon BoxIcon(Icon icon) {
    switch (icon) {
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Normalises the value with ControlLabelKey before comparing, so the case and spacing of the words
// do not matter. An unknown word gives nullopt, and callers then keep the value they already had.
std::optional<bool> ParseFlag(const std::string& value) {
    std::string v = ControlLabelKey(value);
    if (v == "1" || v == "yes" || v == "on" || v == "true" || v == "checked") return true;
    if (v == "0" || v == "no" || v == "off" || v == "false" || v == "unchecked") return false;
    return std::nullopt;
}

// Without a primary screen the DPI falls back to 96.
int ScreenDpi() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
}

}  // namespace

int RunQtMessageBox(QtUi& ui, std::string_view text, std::string_view caption, const MessageStyle& style) {
    // Plain text format stops Qt from reading the message as rich text.
    QMessageBox box(BoxIcon(style.icon), From1252(caption), From1252(text), QMessageBox::NoButton, ui.DialogParent());
    box.setTextFormat(Qt::PlainText);
    // `ids` turns the button Qt reports as clicked back into the program's id; `buttons` finds a
    // button from its id, for defaults and scripted presses.
    std::map<QAbstractButton*, int> ids;
    std::map<int, QPushButton*> buttons;
    for (int id : ButtonIds(style.buttons)) {
        QPushButton* b = box.addButton(StandardButton(id));
        ids[b] = id;
        buttons[id] = b;
    }
    int defaultId = DefaultButtonId(style);
    box.setDefaultButton(buttons[defaultId]);
    // Escape goes to Cancel when Cancel is offered; otherwise, for an OK-only box, to OK.
    if (buttons.count(kIdCancel)) box.setEscapeButton(buttons[kIdCancel]);
    else if (style.buttons == Buttons::Ok) box.setEscapeButton(buttons[kIdOk]);

    ScriptedAnswer answer;
    if (ui.Answers().Take(std::string(caption), {std::string(text)}, answer)) {
        // The lambda copies the answer, the offered buttons and the default id. `box` and
        // `buttons` are captured by reference, which works because `ExecModal` below returns
        // before this function does.
        ui.Answers().WhenShown(box, [] {}, [&ui, &box, &buttons, answer, offered = style.buttons, defaultId] {
            if (!box.isVisible()) return;
            int id = AnswerMessageButton(answer, offered);
            // An id of 0 means the answer's press named no offered button, so the default button
            // is pressed and the mismatch is reported.
            if (id == 0) {
                id = defaultId;
                ui.Answers().Report(AnswerWhere(answer) + "no button '" + answer.press + "' in message box; took " +
                                    ButtonName(id));
            }
            buttons[id]->click();
        });
    }
    ui.ExecModal(box);
    // When the box was closed without a click, or `clickedButton` is not one of ours, the result
    // is Cancel if Cancel was offered, otherwise the default button.
    auto it = ids.find(box.clickedButton());
    if (it != ids.end()) return it->second;
    return buttons.count(kIdCancel) ? kIdCancel : defaultId;
}

// Splits the patterns on ';' and trims them. Each pattern that has lower-case letters also gets an
// upper-case copy, so "*.img" adds "*.IMG". "*.*" gets no copy, and when it is present the whole
// list becomes "*", so that every file matches, including names without a dot.
QString QtNameFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& p : From1252(filter.patterns).split(';', Qt::SkipEmptyParts)) {
        QString pattern = p.trimmed();
        if (pattern.isEmpty()) continue;
        patterns << pattern;
        if (pattern.toUpper() != pattern && pattern != "*.*") patterns << pattern.toUpper();
    }
    if (patterns.contains("*.*")) patterns = QStringList{"*"};
    return From1252(filter.description) + " (" + patterns.join(' ') + ")";
}

void FitFileColumns(QFileDialog& dialog) {
    // The places list shows its names; the name column takes what the size, type and date
    // columns leave, and they fit their texts.
    dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
    // The left pane keeps 180 pixels and the file list gets the rest of the width.
    if (auto* places = dialog.findChild<QSplitter*>("splitter")) places->setSizes({180, dialog.width() - 180});
    if (auto* tree = dialog.findChild<QTreeView*>("treeView")) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

bool RunQtFileDialog(QtUi& ui, FileDialogRequest& request) {
    // With no title, a save request is captioned "Save As" and an open request "Open".
    QString caption = From1252(!request.title.empty() ? request.title : request.save ? "Save As" : "Open");
    // An empty initial directory falls back to the process's current directory.
    QString dir = request.initialDir.empty() ? QDir::currentPath() : FromPath(request.initialDir);
    QFileDialog dialog(ui.DialogParent(), caption, dir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, as in every backend
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile mode also accepts names that do not exist yet, both for Save and for Open.
    // `AcceptChosenFile` then decides on the path.
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileFilter& f : request.filters) filters << QtNameFilter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // `filterIndex` counts from 1 and is clamped into range; with 3 filters, 0 selects the
        // first filter and 5 selects the third.
        int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size())) - 1;
        dialog.selectNameFilter(filters[index]);
    }
    // A file name that `IsNamePattern` reports as a pattern is not preselected.
    if (!request.fileName.empty() && !IsNamePattern(request.fileName)) dialog.selectFile(FromPath(request.fileName));
    FitFileColumns(dialog);

    // These texts, together with the filter descriptions, are what a scripted answer's texts are
    // matched against.
    std::vector<std::string> texts = {"File name", "Files of type"};
    for (const FileFilter& f : request.filters) texts.push_back(f.description);
    // The loop shows the dialog again whenever the chosen file is refused. Each round can take a
    // fresh scripted answer.
    for (;;) {
        ScriptedAnswer answer;
        if (ui.Answers().Take(To1252(caption), texts, answer)) {
            ui.Answers().WhenShown(
                dialog,
                [&] {
                    auto values = ui.Answers().ValuesFor(
                        answer, {{"File name", kIdFileName}, {"Files of type", kIdFileType}}, To1252(caption));
                    // The file type is matched by normalised description; if no filter has that
                    // description, the current filter stays and the mismatch is reported.
                    if (values.count(kIdFileType)) {
                        bool found = false;
                        for (std::size_t i = 0; i < request.filters.size() && !found; ++i) {
                            if (ControlLabelKey(request.filters[i].description) ==
                                ControlLabelKey(values[kIdFileType])) {
                                dialog.selectNameFilter(filters[static_cast<qsizetype>(i)]);
                                found = true;
                            }
                        }
                        if (!found) ui.Answers().Report(AnswerWhere(answer) + "no file type '" + values[kIdFileType] + "'");
                    }
                    if (values.count(kIdFileName)) dialog.selectFile(FromPath(values[kIdFileName]));
                },
                [&] {
                    if (!dialog.isVisible()) return;
                    int id = ButtonIdFromName(answer.press);
                    std::string key = ControlLabelKey(answer.press);
                    QDialog& base = dialog;  // accept() is protected in the file dialog
                    // A press named OK, "open" or "save" accepts the dialog; any other name
                    // cancels it.
                    if (id == kIdOk || key == "open" || key == "save") base.accept();
                    else base.reject();
                });
        }
        if (ui.ExecModal(dialog) != QDialog::Accepted) return false;
        QStringList chosen = dialog.selectedFiles();
        std::string path;
        // An empty selection, or a path that `AcceptChosenFile` refuses, sends the loop back to
        // show the dialog again.
        if (chosen.isEmpty() || !AcceptChosenFile(request, ToPath(chosen.front()), path)) continue;
        request.fileName = path;
        qsizetype type = filters.indexOf(dialog.selectedNameFilter());
        // The chosen filter is written back counting from 1; a filter not found in the list leaves
        // `filterIndex` as it was.
        if (type >= 0) request.filterIndex = static_cast<int>(type) + 1;
        return true;
    }
}

bool RunQtFontDialog(QtUi& ui, FontDialogRequest& request) {
    // Screen fonts use the screen's DPI and printer fonts use `kPrinterDpi`, so that sizes are
    // converted in the units the font will be used in.
    int dpi = request.screenFonts ? ScreenDpi() : kPrinterDpi;
    // A print font of default height starts at the size it prints at.
    const Font start = request.screenFonts ? request.font : PrinterFont(request.font, dpi);
    // The dialog lists the styles a face has: regular or bold.
    auto shownFont = [dpi](const Font& f) {
        QFont q = ToQFont(f);
        // Weights above 500 show as Bold, everything else as Normal.
        q.setWeight(f.weight > 500 ? QFont::Bold : QFont::Normal);
        q.setPointSizeF(HeightToPoints(q.pixelSize(), dpi));
        return q;
    };
    QFont initial = shownFont(start);
    QFontDialog dialog(initial, ui.DialogParent());
    dialog.setWindowTitle("Font");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (request.fixedPitchOnly) dialog.setOption(QFontDialog::MonospacedFonts);

    ScriptedAnswer answer;
    std::optional<Font> scriptedFont;
    if (ui.Answers().Take("Font", {"Font", "Size", "Bold", "Italic"}, answer)) {
        // The answer changes the font as the headless twin does; the dialog shows the result.
        Font f = start;
        auto values = ui.Answers().ValuesFor(
            answer, {{"Font", kIdFace}, {"Size", kIdSize}, {"Bold", kIdBold}, {"Italic", kIdItalic}}, "Font");
        bool valid = true;
        if (values.count(kIdFace)) f.face = values[kIdFace];
        if (values.count(kIdSize)) {
            // A size outside 1 to 1000, including text that `atoi` reads as 0, makes the answer
            // invalid. A valid size keeps the sign of the start height, so a start height of -12
            // with Size "14" becomes -14.
            int size = std::atoi(values[kIdSize].c_str());
            if (size < 1 || size > 1000) valid = false;
            else f.height = f.height < 0 ? -size : size;
        }
        if (values.count(kIdBold)) {
            // An unknown flag word keeps the current boldness. Changing to bold only raises the
            // weight to kWeightBold when it is at or below kWeightNormal, and changing to not bold
            // only lowers it when it is above.
            bool bold = ParseFlag(values[kIdBold]).value_or(f.weight > kWeightNormal);
            if (bold && f.weight <= kWeightNormal) f.weight = kWeightBold;
            if (!bold && f.weight > kWeightNormal) f.weight = kWeightNormal;
        }
        if (values.count(kIdItalic)) f.italic = ParseFlag(values[kIdItalic]).value_or(f.italic);
        if (request.fixedPitchOnly) f.pitch = Pitch::Fixed;
        // A refused answer leaves `scriptedFont` empty. The dialog then shows the start font, and
        // the scripted press closes it as Rejected.
        if (f.face.empty() || !valid) ui.Answers().Report(AnswerWhere(answer) + "font answer refused: face or size");
        else scriptedFont = f;
        dialog.setCurrentFont(shownFont(scriptedFont.value_or(start)));
        ui.Answers().WhenShown(dialog, [] {}, [&dialog, &answer, &scriptedFont] {
            if (!dialog.isVisible()) return;
            int id = ButtonIdFromName(answer.press);
            QDialog& base = dialog;  // done() is protected in the font dialog
            base.done(id == kIdOk && scriptedFont ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    if (ui.ExecModal(dialog) != QDialog::Accepted) return false;
    // A valid scripted font is returned exactly as the answer built it, not read back from the
    // dialog, so it stays the same as the headless result.
    if (scriptedFont) {
        request.font = *scriptedFont;
        return true;
    }
    QFont chosen = dialog.selectedFont();
    // Starting from the start font keeps any fields the dialog does not set.
    request.font = start;
    Font& f = request.font;
    f.face = To1252(chosen.family());
    // Qt reports a point size of -1 or less for a font set in pixels, so the pixel size is
    // converted instead.
    double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : HeightToPoints(chosen.pixelSize(), dpi);
    f.height = PointsToHeight(points, dpi, true);  // a character height, as font dialogs give
    // A chosen weight above Medium becomes at least kWeightBold. Otherwise the start weight is
    // kept, capped at 500, with 0 taken as kWeightNormal.
    f.weight = chosen.weight() > QFont::Medium ? std::max(static_cast<int>(chosen.weight()), kWeightBold)
                                               : std::min(f.weight > 0 ? f.weight : kWeightNormal, 500);
    f.italic = chosen.italic();
    f.underline = chosen.underline();
    // Fixed pitch is set when the request asks only for fixed fonts, or when Qt reports the chosen
    // font as fixed. It is never cleared here.
    if (request.fixedPitchOnly || QFontInfo(chosen).fixedPitch()) f.pitch = Pitch::Fixed;
    return true;
}

}  // namespace platform::qt
