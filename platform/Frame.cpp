/*
 * Frame keeps a window's title, menu, toolbar, status panes, owned views and child-frame links,
 * and reports each change to the current application's Ui backend. The backend is looked up again
 * on every call, so a frame also works with no App at all. Create tells the backend about the
 * frame before OnCreate runs and again after it, so chrome set in OnCreate reaches it.
 * DestroyWindow clears created_ and tells the backend once. ActiveView and HandleKey descend into
 * the active child, and commands go through the App's routing when there is an App, otherwise to
 * the frame itself.
 */
#include "platform/Frame.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/DocTemplate.h"
#include "platform/Document.h"
#include "platform/View.h"

namespace platform {
namespace {
// Null when no application is current; every backend call below is then skipped.
Ui* CurrentUi() {
    App* app = App::Current();
    return app ? &app->GetUi() : nullptr;
}
}  // namespace

MenuItem Popup(std::string text, std::vector<MenuItem> items) {
    return MenuItem{std::move(text), 0, std::move(items), {}};
}
MenuItem Item(std::string text, unsigned id, std::string prompt) {
    return MenuItem{std::move(text), id, {}, std::move(prompt)};
}
MenuItem Separator() { return MenuItem{}; }

MenuItem WindowMenu() {
    return Popup("&Window", {Item("&New Window", kCmdWindowNew, "Open another window for the active document"),
                             Item("&Cascade", kCmdWindowCascade, "Arrange windows so they overlap"),
                             Item("&Tile", kCmdWindowTile, "Arrange windows as non-overlapping tiles"),
                             Item("&Arrange Icons", kCmdWindowArrange, "Arrange icons at the bottom of the window"),
                             Separator(), Item("", kCmdWindowList)});
}

Frame::Frame() = default;

Frame::~Frame() {
    DestroyWindow();
    if (Ui* ui = CurrentUi()) ui->FrameDestroyed(*this);  // forgets a placement set before Create
    // Children lose their parent pointer so that a child destroyed later does not call RemoveChild
    // on this freed frame.
    for (Frame* child : children_) child->parent_ = nullptr;
    // Leaving the parent's list also moves the parent's active child, as RemoveChild does.
    if (parent_) parent_->RemoveChild(this);
    // The App must not keep a pointer to a destroyed main frame.
    if (App* app = App::Current(); app && app->MainFrame() == this) app->SetMainFrame(nullptr);
    // Views go before the frame's other members.
    activeView_ = nullptr;
    views_.clear();
}

bool Frame::Create(const std::string& title) {
    title_ = title;
    Ui* ui = CurrentUi();
    if (ui) ui->FrameCreated(*this);
    // Set before OnCreate so that RefreshChrome calls made by setters inside OnCreate reach the
    // backend; on refusal DestroyWindow then undoes FrameCreated.
    created_ = true;
    if (!OnCreate()) {
        DestroyWindow();
        return false;
    }
    if (ui) ui->FrameChanged(*this);
    return true;
}

void Frame::OnClose() {
    if (IsChild()) {
        // The document is fetched first because CloseDocument deletes this frame; nothing may
        // touch a member after that, hence the immediate return.
        Document* doc = ActiveDocument();
        DestroyWindow();
        if (doc && doc->Template()) doc->Template()->CloseDocument(doc);  // deletes this frame
        return;
    }
    DestroyWindow();
    // Only the main frame ends the application, with the App's current exit code; any other
    // top-level frame just loses its window.
    if (App* app = App::Current(); app && app->MainFrame() == this) app->Quit(app->ExitCode());
}

void Frame::DestroyWindow() {
    // A second call, or one on a frame never created, does nothing, so OnClose and the destructor
    // may both call it.
    if (!created_) return;
    created_ = false;
    if (Ui* ui = CurrentUi()) ui->FrameDestroyed(*this);
}

void Frame::SetTitle(std::string title) {
    title_ = std::move(title);
    RefreshChrome();
}

void Frame::SetMenu(std::vector<MenuItem> menu) {
    menu_ = std::move(menu);
    RefreshChrome();
}

void Frame::SetToolbar(std::vector<unsigned> buttons) {
    toolbar_ = std::move(buttons);
    RefreshChrome();
}

void Frame::SetStatusPanes(std::vector<StatusPane> panes) {
    panes_ = std::move(panes);
    RefreshChrome();
}

void Frame::SetPaneText(std::size_t index, std::string text) {
    // An out-of-range pane index is ignored.
    if (index >= panes_.size()) return;
    panes_[index].text = std::move(text);
    RefreshChrome();
}

void Frame::EnablePane(std::size_t index, bool enabled) {
    if (index >= panes_.size()) return;
    panes_[index].enabled = enabled;
    RefreshChrome();
}

void Frame::RefreshChrome() {
    // Before Create, changes are only stored; Create sends them all in one FrameChanged.
    if (!created_) return;
    if (Ui* ui = CurrentUi()) ui->FrameChanged(*this);
}

bool Frame::GetWindowPlacement(WindowPlacement& placement) const {
    Ui* ui = CurrentUi();
    // Without a backend, false and the placement is left as it was.
    return ui && ui->GetPlacement(*this, placement);
}

void Frame::SetWindowPlacement(const WindowPlacement& placement) {
    if (Ui* ui = CurrentUi()) ui->SetPlacement(*this, placement);
}

ShowState Frame::GetShowState() const {
    Ui* ui = CurrentUi();
    return ui ? ui->GetShowState(*this) : ShowState::Hidden;
}

void Frame::Show(ShowState state) {
    if (Ui* ui = CurrentUi()) ui->Show(*this, state);
}

void Frame::ArrangeChildren(ChildArrangement how) {
    if (Ui* ui = CurrentUi()) ui->ArrangeChildren(*this, how);
}

void Frame::AddWindowCommands() {
    Commands().Add(kCmdWindowTile, [this] { ArrangeChildren(ChildArrangement::Tile); });
    Commands().Add(kCmdWindowCascade, [this] { ArrangeChildren(ChildArrangement::Cascade); });
    Commands().Add(kCmdWindowArrange, [this] { ArrangeChildren(ChildArrangement::ArrangeIcons); });
    // New Window runs nothing, and its update handler always reports it disabled.
    Commands().Add(kCmdWindowNew, [] {}, [](CommandState& s) { s.enabled = false; });
}

View* Frame::ActiveView() const {
    // A main frame with an active child answers with that child's view; its own activeView_ counts
    // only when no child is active.
    if (activeChild_) return activeChild_->ActiveView();
    return activeView_;
}

Document* Frame::ActiveDocument() const {
    View* v = ActiveView();
    return v ? v->GetDocument() : nullptr;
}

void Frame::AddView(std::unique_ptr<View> view) {
    if (!view) return;
    View* v = view.get();
    // A view attached to another frame is reattached here and keeps its document; only the first
    // view added becomes active.
    if (v->GetFrame() != this) v->Attach(v->GetDocument(), this);
    views_.push_back(std::move(view));
    if (!activeView_) activeView_ = v;
}

void Frame::AddChild(Frame* child) {
    // Null or self is ignored; a listed child is not added twice, though its parent_ is set again.
    if (!child || child == this) return;
    child->parent_ = this;
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
}

void Frame::RemoveChild(Frame* child) {
    std::erase(children_, child);
    // When the active child goes, the last remaining child in the list becomes active: removing
    // active B from A, B, C leaves C active.
    if (activeChild_ == child) activeChild_ = children_.empty() ? nullptr : children_.back();
}

void Frame::ActivateChild(Frame* child) {
    // An unlisted frame is ignored, and the active child stays.
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) activeChild_ = child;
}

bool Frame::HandleKey(const Key& key) {
    App* app = App::Current();
    // The command bound to the key anywhere on the route.
    std::vector<const CommandTarget*> route;
    if (View* v = ActiveView()) {
        route.push_back(v);
        if (v->GetDocument()) route.push_back(v->GetDocument());
    }
    if (activeChild_) route.push_back(activeChild_);
    route.push_back(this);
    if (parent_) route.push_back(parent_);
    if (app) route.push_back(app);
    for (const CommandTarget* t : route) {
        if (const Command* c = t->Commands().FindKey(key)) {
            if (app) return app->RouteCommand(c->id);
            // The route holds const pointers only for the Commands() lookup; every target
            // collected above is a non-const object.
            return const_cast<CommandTarget*>(t)->ExecuteCommand(c->id);
        }
    }
    View* v = ActiveView();
    return v && v->OnKeyDown(key);
}

CommandState Frame::QueryState(unsigned id) const {
    CommandState state;
    state.id = id;
    App* app = App::Current();
    // A command no target answers for reads as disabled, as does every command when there is no
    // App.
    if (!app || !app->RouteQuery(state)) state.enabled = false;
    return state;
}

bool Frame::OnMessage(unsigned message, WParam wparam, LParam lparam) {
    if (message == kMsgClose) {
        OnClose();
        return true;
    }
    if (message == kMsgCommand) {
        App* app = App::Current();
        // For kMsgCommand, wparam carries the command id.
        return app ? app->RouteCommand(static_cast<unsigned>(wparam))
                   : ExecuteCommand(static_cast<unsigned>(wparam));
    }
    return CommandTarget::OnMessage(message, wparam, lparam);
}

}  // namespace platform
