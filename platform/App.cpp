/*
 * Runs a program on this platform: App::Main takes layer options and switches off the command
 * line, picks a user-interface backend, then runs InitInstance, the message loop and ExitInstance.
 * Run pumps backend events, dispatches posted messages and timer ticks from one mutex-guarded
 * queue, paints, runs idle turns and otherwise waits through the backend. Post, KeepAlive and
 * Release may be called from other threads; timers live in a list whose due entries become
 * kMsgTimer messages, at most one queued per timer. Commands pass the active view, its document,
 * the active child frame, the main frame and then the application. Failed writes to standard
 * output are remembered and folded into the exit status at the end.
 */
#include "platform/App.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Document.h"
#include "platform/FileSystem.h"
#include "platform/Frame.h"
#include "platform/HeadlessUi.h"
#include "platform/View.h"

namespace platform {
namespace {
// Set by each App constructed and cleared only by that same App's destructor; atomic, so Current
// may be read from any thread.
std::atomic<App*> g_current{nullptr};
}

App* App::Current() { return g_current.load(); }

App::App() {
    g_current.store(this);
    // With a main frame, Exit goes through the frame's own close handling; without one, the loop
    // quits with the current exit code.
    Commands().Add(kCmdAppExit, [this] {
        if (mainFrame_) {
            mainFrame_->OnClose();
        } else {
            Quit(exitCode_);
        }
    });
}

App::~App() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // closing_ is set under the lock first, so Post and SetTimer from other threads fail from
        // here on, before queue and timers are emptied.
        closing_ = true;
        queue_.clear();
        timers_.clear();
    }
    // Documents and views go before the backend they may still use.
    DestroyDocuments();
    ui_.reset();
    App* self = this;
    // Clears the global only while it still points to this object, so a newer App stays current.
    g_current.compare_exchange_strong(self, nullptr);
}

void App::DestroyDocuments() {
    for (auto& t : templates_) t->CloseAll();
    templates_.clear();
    // Reset so no later call reaches a frame that may have closed with its documents.
    mainFrame_ = nullptr;
}

void App::SetAppName(std::string name) {
    appName_ = std::move(name);
    settings_.SetProgram(appName_);
}

void App::SetRegistryKey(std::string key) { settings_.SetKey(std::move(key)); }

std::string App::CommandLine() const {
    std::string line;
    for (const auto& a : args_) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    return line;
}

void App::SetUi(std::unique_ptr<Ui> ui) { ui_ = std::move(ui); }

Ui& App::GetUi() {
    // A headless backend is made on first use when none was set, so code running without Main
    // still has one.
    if (!ui_) ui_ = std::make_unique<HeadlessUi>();
    return *ui_;
}

int App::Main(int argc, char** argv) {
    // A reader of standard output that goes away (`| head`) gives write errors, never the end
    // of the work.
    ::signal(SIGPIPE, SIG_IGN);
    // Names derive from argv[0]: "/usr/bin/tool" gives "tool" for both the application name and
    // the declared program name unless already set; an empty base name gives "program".
    if (argc > 0 && argv[0]) programPath_ = argv[0];
    const std::string base = BaseName(programPath_);
    if (appName_.empty()) SetAppName(base.empty() ? "program" : base);
    if (decl_.program.empty()) decl_.program = base.empty() ? appName_ : base;
    args_.clear();
    for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i] ? argv[i] : "");

    auto usageError = [this](const std::string& why) { return ReportUsageError(decl_, why); };
    // Layer options are removed from args_ before the program's switches are looked at.
    LayerOptionsResult layer = TakeLayerOptions(args_, options_);
    if (!layer.ok) return usageError(layer.error);
    if (decl_.checkedByProgram) {
        std::string why;
        if (!TakeEndOfOptions(args_, why)) return usageError(why);
    }
    // A program that checks its own arguments gets only end-of-options handling; switch parsing is
    // skipped for it.
    const ParsedCommandLine parsed = decl_.checkedByProgram ? ParsedCommandLine() : ParseSwitches(decl_, args_);
    if (!parsed.error.empty()) return usageError(parsed.error);
    // --help and --version return here, before InitInstance, so nothing is created.
    if (parsed.action != ParsedCommandLine::Action::Run) {
        return parsed.action == ParsedCommandLine::Action::Help ? PrintHelp() : PrintVersion();
    }
    // Every relative path resolves against the working folder: one removed after the start (or
    // not readable) ends the run before anything is made.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        ::free(cwd);
    } else {
        std::fprintf(stderr, "%s: Cannot use the working folder: %s\n", decl_.program.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    if (!ui_) {
        // With no backend given, one is made, headless when asked for or when no display is
        // available; a given backend receives the answers file only when it is headless, and a
        // failed load drops it so the run ends with kExitUsage.
        ui_ = CreateUi(options_.headless || NoDisplayAvailable(), options_.answersFile, error);
    } else if (!options_.answersFile.empty()) {
        if (auto* headless = dynamic_cast<HeadlessUi*>(ui_.get())) {
            if (!headless->LoadAnswers(options_.answersFile, error)) ui_.reset();
        }
    }
    if (!ui_) {
        std::fprintf(stderr, "%s: %s\n", decl_.program.c_str(), error.c_str());
        return kExitUsage;
    }
    ui_->SetProgramName(decl_.program);

    // ExitInstance runs even when InitInstance refused; the backend finishes its output before the
    // documents go, and the status then counts any failed write to standard output.
    if (InitInstance()) Run();
    int code = ExitInstance();
    ui_->FinishOutput();
    DestroyDocuments();
    return CheckStandardOutput(decl_.program, code);
}

int App::ExitInstance() { return exitCode_; }

namespace {
// errno of the first failed write to standard output, 0 while none; CheckStandardOutput resets it.
int gStandardOutputError = 0;

void PutOut(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) NoteWriteError(stdout, errno);
}
}  // namespace

void NoteWriteError(std::FILE* stream, int err) {
    // Only the first failure is kept; an errno of 0 is stored as EIO so a failure never reads as
    // none.
    if (stream == stdout && gStandardOutputError == 0) gStandardOutputError = err != 0 ? err : EIO;
}

int CheckStandardOutput(const std::string& program, int code) {
    // errno is cleared so a failing flush reports its own reason; ferror then catches writes that
    // failed without being noted.
    errno = 0;
    if (std::fflush(stdout) != 0) NoteWriteError(stdout, errno);
    // A write that failed unnoticed by its writer: stdio keeps no reason.
    if (std::ferror(stdout)) NoteWriteError(stdout, EIO);
    const int err = gStandardOutputError;
    gStandardOutputError = 0;
    // Cleared so the next check starts fresh.
    std::clearerr(stdout);
    // A reader that went away (`| head`) ends the output, never the work.
    if (err == 0 || err == EPIPE) return code;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(), std::strerror(err));
    // A failure turns 0 into 1 but keeps a failing code: ENOSPC with code 0 gives 1, with code 3
    // gives 3.
    return code == 0 ? 1 : code;
}

int App::PrintHelp() {
    PutOut(HelpText(decl_));
    return exitCode_ = CheckStandardOutput(decl_.program, 0);
}

int App::PrintVersion() {
    PutOut(VersionText(decl_));
    return exitCode_ = CheckStandardOutput(decl_.program, 0);
}

bool App::AnswerHelpOrVersion() {
    for (const std::string& arg : args_) {
        if (arg == "--help" || arg == "--version") {
            // Only the first of the two arguments found is answered.
            arg == "--help" ? PrintHelp() : PrintVersion();
            return true;
        }
    }
    return false;
}

void App::RefuseCommandLine(const std::string& why) { exitCode_ = ReportUsageError(decl_, why); }

void App::FrameIdle() {
    // Command states of the main frame's menus and toolbar.
    if (mainFrame_) GetUi().FrameChanged(*mainFrame_);
}

int App::Run() {
    Ui& ui = GetUi();
    long idleCount = 0;
    // After events or a message, idle turns start again at count 0; once OnIdle returns false the
    // loop stops idling and waits until new work arrives.
    bool idle = true;
    while (!quit_) {
        if (ui.PumpEvents()) {
            idleCount = 0;
            idle = true;
            // An event handler may have called Quit.
            if (quit_) break;
        }
        Message m;
        if (NextMessage(m)) {
            Dispatch(m);
            idleCount = 0;
            idle = true;
            // Continues so every queued message is dispatched before painting and idle work.
            continue;
        }
        ui.PaintInvalid();
        if (quit_) break;
        if (idle) {
            idle = OnIdle(idleCount++);
            continue;
        }
        Clock::time_point due;
        // The earliest timer without a queued tick bounds the wait; with none, the wait has no
        // deadline. Open holds tell the backend to keep waiting for a worker's post; a false
        // return ends the loop.
        bool hasDue = NextTimerDue(due);
        if (!ui.WaitForEvents(*this, hasDue ? &due : nullptr, holds_.load() > 0)) break;
    }
    return exitCode_;
}

int App::DispatchPending() {
    int count = 0;
    // Due timers are posted once, at the start, so ticks falling due during dispatch wait for the
    // next call.
    PostDueTimers();
    Message m;
    while (!quit_ && PopMessage(m)) {
        Dispatch(m);
        ++count;
    }
    return count;
}

bool App::Post(MessageTarget* target, unsigned message, WParam wparam, LParam lparam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return false;
        queue_.push_back(Message{target, message, wparam, lparam});
    }
    posted_.notify_all();
    if (ui_) ui_->WakeUp();
    return true;
}

bool App::PopMessage(Message& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    return PopMessageLocked(out);
}

bool App::NextMessage(Message& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    PostDueTimersLocked();
    return PopMessageLocked(out);
}

bool App::PopMessageLocked(Message& out) {
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    // Taking a tick clears its timer's posted flag, so the timer can queue its next tick.
    if (out.message == kMsgTimer) {
        for (Timer& t : timers_) {
            if (t.target == out.target && t.id == out.wparam) t.posted = false;
        }
    }
    return true;
}

void App::Dispatch(const Message& m) {
    // A null target means the application itself.
    if (m.target) {
        m.target->OnMessage(m.message, m.wparam, m.lparam);
    } else {
        OnMessage(m.message, m.wparam, m.lparam);
    }
}

bool App::SetTimer(MessageTarget* target, unsigned id, unsigned ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    // An existing (target, id) keeps its posted flag, so a tick already queued still counts, and
    // its count starts again from now with the new period.
    auto period = std::chrono::milliseconds(ms == 0 ? 1 : ms);
    for (Timer& t : timers_) {
        if (t.target == target && t.id == id) {
            t.period = period;
            t.due = Now() + period;
            return true;
        }
    }
    timers_.push_back(Timer{target, id, period, Now() + period, false});
    return true;
}

bool App::KillTimer(MessageTarget* target, unsigned id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.target == target && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    // A tick already queued for a killed timer is not delivered.
    std::erase_if(queue_, [&](const Message& m) {
        return m.message == kMsgTimer && m.target == target && m.wparam == id;
    });
    return true;
}

bool App::HasTimers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !timers_.empty();
}

// No queued message or timer tick can reach the target after this.
void App::ForgetTarget(MessageTarget* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(queue_, [&](const Message& m) { return m.target == target; });
    std::erase_if(timers_, [&](const Timer& t) { return t.target == target; });
}

void App::PostDueTimers() {
    std::lock_guard<std::mutex> lock(mutex_);
    PostDueTimersLocked();
}

void App::PostDueTimersLocked() {
    if (timers_.empty()) return;
    auto now = Now();
    for (Timer& t : timers_) {
        // A due timer posts one tick and its next due time counts from now, not from the missed
        // one: a 100 ms timer checked 350 ms late gives one tick, next due 100 ms later.
        if (t.posted || t.due > now) continue;
        // One tick at a time, as window timers coalesce missed ticks.
        queue_.push_back(Message{t.target, kMsgTimer, t.id, 0});
        t.posted = true;
        t.due = now + t.period;
    }
}

bool App::NextTimerDue(Clock::time_point& due) const {
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    for (const Timer& t : timers_) {
        // Timers with a queued tick are skipped; their tick is already waiting in the queue.
        if (t.posted) continue;
        if (!found || t.due < due) due = t.due;
        found = true;
    }
    return found;
}

void App::WaitForPost(const Clock::time_point* deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] {
        // Without a deadline the wait lasts only while holds are open, returning at once when none
        // is; with a deadline, holds do not matter and it waits for a message or the deadline.
        return !queue_.empty() || (deadline == nullptr && holds_.load() == 0);
    };
    if (deadline) {
        posted_.wait_until(lock, *deadline, ready);
    } else {
        posted_.wait(lock, ready);
    }
}

void App::Quit(int exitCode) {
    exitCode_ = exitCode;
    // The loop checks quit_ between its steps, so the current message finishes first.
    quit_ = true;
}

void App::KeepAlive() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++holds_;
}

void App::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Extra Release calls are ignored instead of going below zero; the notify below lets a
        // wait without deadline see the last hold end.
        if (holds_.load() > 0) --holds_;
    }
    posted_.notify_all();
    if (ui_) ui_->WakeUp();
}

DocTemplate& App::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    templates_.push_back(std::move(docTemplate));
    return *templates_.back();
}

Document* App::OpenNewDocument() {
    if (templates_.empty()) return nullptr;
    return templates_.front()->OpenNewDocument();
}

View* App::ActiveView() const { return mainFrame_ ? mainFrame_->ActiveView() : nullptr; }

namespace {

// The command route: active view, its document, active child frame, main frame.
template <typename F>
bool WalkRoute(Frame* mainFrame, F&& visit) {
    if (!mainFrame) return false;
    View* view = mainFrame->ActiveView();
    if (view && visit(static_cast<CommandTarget&>(*view))) return true;
    // The document is asked only when there is an active view; each step stops the walk at the
    // first target that handles the request.
    if (view && view->GetDocument() && visit(static_cast<CommandTarget&>(*view->GetDocument()))) return true;
    if (Frame* child = mainFrame->ActiveChild(); child && visit(static_cast<CommandTarget&>(*child))) return true;
    return visit(static_cast<CommandTarget&>(*mainFrame));
}

}  // namespace

bool App::RouteQuery(CommandState& state) const {
    if (WalkRoute(mainFrame_, [&](CommandTarget& t) { return t.QueryCommand(state); })) return true;
    // The application is asked last, also when there is no main frame.
    return QueryCommand(state);
}

bool App::RouteCommand(unsigned id) {
    CommandState state;
    state.id = id;
    // Query and execution follow the same route; a command nobody knows, or one disabled, does not
    // run.
    if (!RouteQuery(state) || !state.enabled) return false;
    if (WalkRoute(mainFrame_, [&](CommandTarget& t) { return t.ExecuteCommand(id); })) return true;
    return ExecuteCommand(id);
}

bool App::OnMessage(unsigned message, WParam wparam, LParam lparam) {
    if (message == kMsgQuit) {
        // wparam carries the exit code.
        Quit(static_cast<int>(wparam));
        return true;
    }
    if (message == kMsgCommand) return RouteCommand(static_cast<unsigned>(wparam));
    return CommandTarget::OnMessage(message, wparam, lparam);
}

LoopHold::LoopHold(App* app) : app_(app) {
    // A null application makes the hold do nothing.
    if (app_) app_->KeepAlive();
}

LoopHold::~LoopHold() {
    if (app_) app_->Release();
}

}  // namespace platform
