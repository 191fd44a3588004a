#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "platform/LayerOptions.h"
#include "platform/MessageTarget.h"

namespace platform {
namespace {

using test::TestApp;

struct Recorder : MessageTarget {
    std::vector<std::tuple<unsigned, WParam, LParam>> got;
    std::vector<unsigned> ticks;
    std::function<void(unsigned)> onTimer;
    bool OnMessage(unsigned m, WParam w, LParam l) override {
        if (m == kMsgTimer) return MessageTarget::OnMessage(m, w, l);
        got.emplace_back(m, w, l);
        return true;
    }
    void OnTimer(unsigned id) override {
        ticks.push_back(id);
        if (onTimer) onTimer(id);
    }
};

// A headless backend that tells when the loop waits for events. On a clock of the test's own
// (SetClock), a wait for a timer's deadline moves that clock to the deadline instead, so ticks
// come in the number and order their periods give however busy the machine is.
class WaitingUi : public HeadlessUi {
public:
    WaitingUi() { SetStreams(nullptr, nullptr); }

    bool WaitForEvents(App& app, const Clock::time_point* deadline, bool holds) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++waits;
        }
        waited.notify_all();
        if (deadline && manual) {
            if (*deadline > now) now = *deadline;
            return true;
        }
        return HeadlessUi::WaitForEvents(app, deadline, holds);
    }
    // Waits (on any thread) until the loop waited for events; false only after a minute: a hang.
    bool AwaitWait() {
        std::unique_lock<std::mutex> lock(mutex);
        return waited.wait_for(lock, std::chrono::seconds(60), [&] { return waits > 0; });
    }
    void UseManualClock(App& app) {
        manual = true;
        app.SetClock([this] { return now; });
    }

    static constexpr Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);
    Clock::time_point now = kStart;  // the manual clock (UI thread)
    bool manual = false;
    std::mutex mutex;
    std::condition_variable waited;
    int waits = 0;
};

class WaitingApp : public TestApp {
public:
    WaitingApp() {
        auto owned = std::make_unique<WaitingUi>();
        ui = owned.get();
        SetUi(std::move(owned));
    }
    WaitingUi* ui;
};

// The time a manual clock has moved.
std::chrono::milliseconds Moved(const WaitingUi& ui) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ui.now - WaitingUi::kStart);
}

TEST(AppLoop, PostedMessagesArriveInOrderAndTheLoopEndsWhenIdle) {
    TestApp app;
    Recorder r;
    EXPECT_TRUE(app.Post(&r, kUserMessage + 100, 0, 0));
    EXPECT_TRUE(r.Post(kUserMessage + 1, 7, -3));
    EXPECT_TRUE(app.Post(&r, kUserMessage + 2));
    EXPECT_EQ(app.Run(), 0);
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[0], std::make_tuple(kUserMessage + 100, WParam{0}, LParam{0}));
    EXPECT_EQ(r.got[1], std::make_tuple(kUserMessage + 1, WParam{7}, LParam{-3}));
    EXPECT_EQ(std::get<0>(r.got[2]), kUserMessage + 2);
}

TEST(AppLoop, IdleCountRisesWhileAskedAndResetsAfterAMessage) {
    TestApp app;
    Recorder r;
    int turns = 0;
    app.idle = [&](long count) {
        ++turns;
        if (turns == 3) { EXPECT_TRUE(app.Post(&r, kUserMessage)); }  // arrives while idling
        return count < 4 && turns < 10;
    };
    app.Run();
    // 0,1,2 then the posted message resets the count: 0..4, then no more work.
    std::vector<long> expected = {0, 1, 2, 0, 1, 2, 3, 4};
    EXPECT_EQ(app.idleCounts, expected);
    EXPECT_EQ(r.got.size(), 1u);
}

TEST(AppLoop, BaseIdleAsksForOneMoreTurnAfterCountZero) {
    TestApp app;
    EXPECT_TRUE(app.App::OnIdle(0));
    EXPECT_FALSE(app.App::OnIdle(1));
    app.Run();
    EXPECT_EQ(app.idleCounts, (std::vector<long>{0, 1}));
}

TEST(AppLoop, PostFromAnotherThreadWakesTheLoopWhileHeld) {
    WaitingApp app;
    Recorder r;
    app.KeepAlive();
    std::thread worker([&] {
        // The posts come once the loop sleeps, held open by the worker.
        EXPECT_TRUE(app.ui->AwaitWait());
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(app.Post(&r, kUserMessage + 1, static_cast<WParam>(i)));
        app.Release();
    });
    app.Run();
    worker.join();
    ASSERT_EQ(r.got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(std::get<1>(r.got[static_cast<size_t>(i)]), WParam(i));
}

TEST(AppLoop, ManyThreadsPostingLoseNothing) {
    TestApp app;
    Recorder r;
    std::vector<std::thread> threads;
    {
        LoopHold hold(&app);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&app, &r, t] {
                LoopHold inner(&app);
                for (int i = 0; i < 500; ++i) EXPECT_TRUE(app.Post(&r, kUserMessage, static_cast<WParam>(t), i));
            });
        }
    }
    app.Run();
    for (auto& th : threads) th.join();
    app.DispatchPending();  // anything posted after the loop saw no holds
    ASSERT_EQ(r.got.size(), 2000u);
    // Per thread, order is kept.
    std::vector<LParam> last(4, -1);
    for (auto& [m, w, l] : r.got) {
        EXPECT_GT(l, last[w]);
        last[w] = l;
    }
}

TEST(AppLoop, TimersFireUntilKilled) {
    WaitingApp app;
    app.ui->UseManualClock(app);
    Recorder r;
    r.onTimer = [&](unsigned id) {
        if (id == 1 && r.ticks.size() >= 3) r.KillTimer(1);
    };
    EXPECT_TRUE(r.SetTimer(1, 5));
    EXPECT_TRUE(app.HasTimers());
    app.Run();  // ends once the timer is gone
    EXPECT_EQ(r.ticks, (std::vector<unsigned>{1, 1, 1}));
    EXPECT_FALSE(app.HasTimers());
    // Three periods of 5 ms, each waited for by the loop.
    EXPECT_EQ(Moved(*app.ui), std::chrono::milliseconds(15));
}

// A timer of 2 ms beside one of 40 ms that kills both at its tick. Both are due at 40 ms and
// are queued in the order they were set: set first, the slow tick goes ahead of the fast one
// queued with it, which is then not delivered.
TEST(AppLoop, TwoTimersKeepTheirRatesAndAKilledTickIsNotDelivered) {
    for (bool slowFirst : {false, true}) {
        SCOPED_TRACE(slowFirst ? "slow timer set first" : "fast timer set first");
        WaitingApp app;
        app.ui->UseManualClock(app);
        Recorder r;
        int slow = 0, fast = 0;
        std::chrono::milliseconds slowAt{0};
        r.onTimer = [&](unsigned id) {
            if (id == 2) ++fast;
            if (id == 3) {
                ++slow;
                slowAt = Moved(*app.ui);
                r.KillTimer(2);
                r.KillTimer(3);
            }
        };
        if (slowFirst) r.SetTimer(3, 40);
        r.SetTimer(2, 2);
        if (!slowFirst) r.SetTimer(3, 40);
        app.Run();
        EXPECT_EQ(slow, 1);
        EXPECT_EQ(slowAt, std::chrono::milliseconds(40));
        // Ticks at 2, 4 ... 38 ms, and the one at 40 ms only when it came before the slow one.
        EXPECT_EQ(fast, slowFirst ? 19 : 20);
        EXPECT_FALSE(r.KillTimer(2));  // already gone
        EXPECT_FALSE(app.HasTimers());
    }
}

TEST(AppLoop, DestroyedTargetGetsNoQueuedMessagesOrTimers) {
    TestApp app;
    Recorder keep;
    {
        Recorder gone;
        EXPECT_TRUE(app.Post(&gone, kUserMessage));
        gone.SetTimer(9, 1);
    }
    EXPECT_TRUE(app.Post(&keep, kUserMessage + 5));
    app.Run();
    EXPECT_EQ(keep.got.size(), 1u);
    EXPECT_FALSE(app.HasTimers());
}

TEST(AppLoop, QuitEndsTheLoopWithItsExitCode) {
    TestApp app;
    Recorder r;
    EXPECT_TRUE(app.Post(nullptr, kMsgQuit, 3));
    EXPECT_TRUE(app.Post(&r, kUserMessage));  // after the quit: not dispatched
    r.SetTimer(1, 1);            // a live timer does not keep it running
    EXPECT_EQ(app.Run(), 3);
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(app.ExitCode(), 3);
}

TEST(AppLoop, MainTakesLayerOptionsAndRunsInitInstance) {
    struct Prog : TestApp {
        bool InitInstance() override {
            seen = Args();
            SetExitCode(5);
            return true;
        }
        std::vector<std::string> seen;
    };
    Prog app;
    app.SetCommandLineDecl({"brondel", "", "", {{"-F", SwitchValue::Next, "FILE", ""}, {"-d", SwitchValue::Number, "N", ""}}});
    const char* argv[] = {"/usr/bin/brondel", "-F", "ctl.txt", "--headless", "-d", "8"};
    EXPECT_EQ(app.Main(6, const_cast<char**>(argv)), 5);
    EXPECT_EQ(app.seen, (std::vector<std::string>{"-F", "ctl.txt", "-d", "8"}));
    EXPECT_TRUE(app.Options().headless);
    EXPECT_EQ(app.CommandLine(), "-F ctl.txt -d 8");
}

TEST(AppLoop, MainRefusesAMissingAnswerFile) {
    TestApp app;
    testing::internal::CaptureStderr();
    const char* argv[] = {"prog", "--answers", "/nonexistent/answers.txt"};
    EXPECT_EQ(app.Main(3, const_cast<char**>(argv)), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent/answers.txt"), std::string::npos) << err;
}

TEST(LayerOptions, TakenOffTheCommandLine) {
    struct Case {
        std::vector<std::string> in;
        bool ok;
        std::vector<std::string> rest;
        bool headless;
        std::string answers;
    };
    const Case cases[] = {
        {{"-F", "a.ctl"}, true, {"-F", "a.ctl"}, false, ""},
        {{"--headless", "-d"}, true, {"-d"}, true, ""},
        {{"-x", "--answers", "ans.txt", "-r"}, true, {"-x", "-r"}, false, "ans.txt"},
        {{"--answers=a b.txt"}, true, {}, false, "a b.txt"},
        {{"--", "--headless"}, true, {"--", "--headless"}, false, ""},
        {{"--answers"}, false, {}, false, ""},
        {{"--answers="}, false, {}, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.in;
        LayerOptions o;
        LayerOptionsResult r = TakeLayerOptions(args, o);
        EXPECT_EQ(r.ok, c.ok) << c.in.front();
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        EXPECT_EQ(args, c.rest);
        EXPECT_EQ(o.headless, c.headless);
        EXPECT_EQ(o.answersFile, c.answers);
    }
}

}  // namespace
}  // namespace platform
