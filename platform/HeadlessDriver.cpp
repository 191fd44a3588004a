/*
 * Runs a script of driver statements against an App on the headless backend, one statement per
 * RunNext call: shots, menu commands, keys, clicks on drawn text, clipboard dumps, waits and
 * close. Views are painted whole into a fresh headless screen context, and their text records are
 * read back in device units. Shots write these records as a listing, and clicks look for the
 * wanted text among them. A failing statement is reported through DriverFail with the statement
 * and ends only its own handling.
 */
#include "platform/HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include <fstream>

#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/Frame.h"
#include "platform/HeadlessDC.h"
#include "platform/HeadlessUi.h"
#include "platform/Text1252.h"
#include "platform/View.h"

namespace platform {
namespace {

// The texts a view draws when painted whole, in device units.
std::vector<DrawRecord> PaintWhole(HeadlessUi& ui, View& view) {
    const Rect client = ui.ViewClientRect(view);
    auto dc = HeadlessDC::Screen({client.right - client.left, client.bottom - client.top});
    // Invalidate first, so Paint draws the whole client rather than only a dirty part.
    view.Invalidate();
    view.Paint(dc);
    std::vector<DrawRecord> texts;
    const Point origin = dc.ViewportOrigin();
    for (DrawRecord r : dc.Pages().front().records) {
        if (r.kind != DrawRecord::Kind::Text) continue;
        // Records are kept in logical units; adding the viewport origin gives device units, so a
        // cell at left 10 with origin x 5 lands at 15.
        r.rect = {r.rect.left + origin.x, r.rect.top + origin.y, r.rect.right + origin.x, r.rect.bottom + origin.y};
        texts.push_back(std::move(r));
    }
    return texts;
}

// The menu entry whose path ("File/Print...") matches, markers and case ignored.
unsigned FindMenuPath(const std::vector<MenuItem>& items, const std::string& path) {
    const std::size_t slash = path.find('/');
    // The first path component, up to the first slash or the whole path.
    const std::string head = ControlLabelKey(path.substr(0, slash));
    for (const MenuItem& item : items) {
        // An item also matches by its text before a tab, so "&Print...\tCtrl+P" can be reached as
        // "Print...".
        if (ControlLabelKey(item.text) != head && ControlLabelKey(item.text.substr(0, item.text.find('\t'))) != head)
            continue;
        // A popup's id is 0, which the caller treats as not found.
        if (slash == std::string::npos) return item.id;
        // A popup that lacks the rest of the path does not end the search; later items of the same
        // name are still tried.
        if (unsigned id = FindMenuPath(item.items, path.substr(slash + 1))) return id;
    }
    return 0;
}

}  // namespace

void HeadlessDriver::RunNext(App& app) {
    if (!HasWork()) return;
    const DriverStatement& s = script_.Next();
    if (s.verb == "shot") {
        Shot(app, s);
    } else if (s.verb == "command") {
        Command(app, s);
    } else if (s.verb == "key") {
        Key key;
        if (!ParseKeyName(s.args[0], key)) return DriverFail(s, "unknown key '" + s.args[0] + "'");
        Frame* frame = app.MainFrame();
        // Fails both without a main frame and when no target and no view used the key.
        if (!frame || !frame->HandleKey(key)) DriverFail(s, "the key was not used");
    } else if (s.verb == "click") {
        Click(app, s);
    } else if (s.verb == "clipboard") {
        std::ofstream out(s.args[0], std::ios::binary);
        if (!out) return DriverFail(s, "cannot write " + s.args[0]);
        // Absent clipboard text writes an empty file; the text is converted from 1252 to UTF-8.
        out << Utf8From1252(ui_.GetClipboard().GetText().value_or(""));
    } else if (s.verb == "wait") {
        // A negative or non-numeric count gives no wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, std::atoi(s.args[0].c_str()))));
    } else if (s.verb == "states") {
        // Without windows nothing is shown that could differ from the update handlers.
    } else if (s.verb == "close") {
        // For the main frame, OnClose quits the application.
        if (Frame* frame = app.MainFrame()) frame->OnClose();
        else DriverFail(s, "no main window");
    }
}

void HeadlessDriver::Shot(App& app, const DriverStatement& s) {
    // An empty path means there is no shots folder.
    const std::string path = DriverShotPath(s.args[0] + ".txt");
    if (path.empty()) return DriverFail(s, "no SUITE_QT_SHOTS folder");
    // Every view of the main window, as the Qt backend's shot lists them: the main frame's own,
    // then those of each child window in the order they were opened.
    std::vector<View*> views;
    if (Frame* main = app.MainFrame()) {
        for (const auto& v : main->OwnedViews()) views.push_back(v.get());
        for (Frame* child : main->Children()) {
            for (const auto& v : child->OwnedViews()) views.push_back(v.get());
        }
    }
    std::string listing;
    for (View* view : views) {
        for (const DrawRecord& t : PaintWhole(ui_, *view)) {
            // One line per text: left, top, width and height in device units, a tab, then the
            // text.
            listing += std::to_string(t.rect.left) + " " + std::to_string(t.rect.top) + " " +
                       std::to_string(t.rect.right - t.rect.left) + " " + std::to_string(t.rect.bottom - t.rect.top) +
                       "\t" + Utf8From1252(t.text) + "\n";
        }
    }
    std::ofstream out(path, std::ios::binary);
    if (!out) return DriverFail(s, "cannot write " + path);
    out << listing;
}

void HeadlessDriver::Command(App& app, const DriverStatement& s) {
    const std::string& what = s.args[0];
    char* end = nullptr;
    unsigned long id = std::strtoul(what.c_str(), &end, 10);
    // Only a whole decimal string counts as an id; "12a" or "File/Print..." is looked up as a menu
    // path.
    if (!(end && *end == '\0' && !what.empty())) {
        // The active child's menu stands in the menu bar when it has one.
        id = 0;
        if (Frame* main = app.MainFrame()) {
            Frame* child = main->ActiveChild();
            id = FindMenuPath(child && !child->Menu().empty() ? child->Menu() : main->Menu(), what);
        }
        if (id == 0) return DriverFail(s, "no command '" + what + "' in the menus");
    }
    CommandState state;
    state.id = static_cast<unsigned>(id);
    // Disabled fails only when some target answered the query; an unanswered command is still
    // sent.
    if (app.RouteQuery(state) && !state.enabled) return DriverFail(s, "command '" + what + "' is disabled");
    if (!app.RouteCommand(static_cast<unsigned>(id))) DriverFail(s, "command '" + what + "' was not handled");
}

void HeadlessDriver::Click(App& app, const DriverStatement& s) {
    View* view = app.ActiveView();
    if (!view) return DriverFail(s, "no view");
    unsigned flags = kMouseLeft;
    bool right = false, twice = false;
    for (std::size_t i = 1; i < s.args.size(); ++i) {
        std::string m = ControlLabelKey(s.args[i]);
        if (m == "shift") flags |= kMouseShift;
        else if (m == "ctrl") flags |= kMouseCtrl;
        else if (m == "right") right = true;
        else if (m == "double") twice = true;
        else return DriverFail(s, "unknown modifier '" + s.args[i] + "'");
    }
    std::string wanted;
    // Drawn texts are in 1252, so the wanted text is converted; text that cannot be converted is
    // searched for as given.
    if (!Utf8To1252(s.args[0], wanted)) wanted = s.args[0];
    // The first record in paint order that contains the text is clicked.
    for (const DrawRecord& t : PaintWhole(ui_, *view)) {
        const std::size_t found = t.text.find(wanted);
        if (found == std::string::npos) continue;
        // On the wanted text itself, as the Qt backend's driver clicks.
        const int column = t.text.empty() ? 0
                                          : static_cast<int>(static_cast<long long>(t.rect.right - t.rect.left) *
                                                             static_cast<long long>(found) / static_cast<long long>(t.text.size()));
        // Two units right of the match's left edge, in the middle of the cell's height.
        const Point at{t.rect.left + column + 2, (t.rect.top + t.rect.bottom) / 2};
        if (right) {
            (void)view->OnContextMenu(at);  // no menu without windows: the selection only
            return;
        }
        view->OnLButtonDown(flags, at);
        // The button-up flags drop kMouseLeft, since the button is released.
        view->OnLButtonUp(flags & ~kMouseLeft, at);
        if (twice) {
            // Down, up, double-click, up: the order of a real double click.
            view->OnLButtonDblClk(flags, at);
            view->OnLButtonUp(flags & ~kMouseLeft, at);
        }
        return;
    }
    DriverFail(s, "no text '" + s.args[0] + "' in the view");
}

}  // namespace platform
