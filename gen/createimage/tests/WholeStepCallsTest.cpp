// A step whose work is done whole at its first call answers as when it went a unit a call:
// Again up to the call of its last unit, then Next, or the failure of the unit that failed,
// answered at that unit's call on the caller's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "gen/createimage/CreateImage.h"
#include "gen/createimage/WholeStepCalls.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/OperationContext.h"
#include "platform/WorkerThread.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The failure of a unit, and where it was answered.
struct Fault {
    uint32_t unit;
};
struct Answered {
    uint32_t call;
    uint32_t unit;
    std::thread::id thread;
};
std::vector<Answered> answered;

StepStatus AnswerFault(OperationContext& c, const Fault& fault) {
    answered.push_back({c.calls, fault.unit, std::this_thread::get_id()});
    return StepStatus::Stop;
}

using Calls = WholeStepCalls<Fault, AnswerFault>;

// A step of `units` units, unit n counted as call n and one more call for its end, the one of
// `faulty` failing. Its work runs whole at the first call, on a worker thread when one starts.
struct Step {
    Calls& whole;
    uint32_t units;
    uint32_t faulty;
    int worked = 0;

    StepStatus operator()(OperationContext& c) {
        if (c.calls > 0) return whole.Answer(c);
        ++worked;
        uint32_t failedAt = kNone;
        platform::WorkerThread worker;
        worker.Start([&] {
            for (uint32_t n = 0; n < units && failedAt == kNone; ++n) {
                if (n == faulty) failedAt = n;
            }
        });
        worker.Join();
        return failedAt != kNone ? whole.Failed(c, failedAt, Fault{failedAt}) : whole.Done(c, units);
    }
};

// Calls the step as the Create Image driver does, up to `most` made and `room` counted in one
// go: its last answer, with the context's count at that call. A batch that counted calls ends
// before the answer's call.
StepStatus Drive(OperationContext& c, Step& step, uint32_t most, uint32_t room) {
    c.calls = 0;
    for (;;) {
        uint32_t made = 0;
        const uint32_t before = c.calls;
        const StepStatus status = CallsInOneGo(
            c, most, room, &made, [&] { return step(c); }, [&] { return step.whole.Until(); });
        EXPECT_EQ(c.calls + 1 - before, made);
        EXPECT_LE(made, std::max(most, room));
        if (status != StepStatus::Again) return status;
        ++c.calls;
    }
}

TEST(WholeStepCalls, TheAnswerComesAtTheCallOfTheLastOrFailedUnit) {
    const struct {
        uint32_t units;
        uint32_t faulty;
    } cases[] = {{0, kNone}, {1, kNone}, {200, kNone}, {1, 0}, {200, 0}, {200, 53}, {200, 107}, {200, 199}};
    for (bool refused : {false, true}) {
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        for (const auto& k : cases) {
            for (const auto& [most, room] : {std::pair{1u, 1u}, {53u, 53u}, {1000u, 1000u}, {1u, 1000u}, {53u, 60u}}) {
                SCOPED_TRACE(testing::Message() << (refused ? "inline" : "threaded") << ", " << k.units
                                                << " units, faulty " << k.faulty << ", " << most << " made and "
                                                << room << " counted in a go");
                OperationContext c;
                Calls whole;
                answered.clear();
                Step step{whole, k.units, k.faulty};
                const StepStatus status = Drive(c, step, most, room);
                EXPECT_EQ(step.worked, 1);
                EXPECT_EQ(whole.Until(), 0u);
                if (k.faulty == kNone) {
                    EXPECT_EQ(status, StepStatus::Next);
                    EXPECT_EQ(c.calls, k.units);
                    EXPECT_TRUE(answered.empty());
                } else {
                    EXPECT_EQ(status, StepStatus::Stop);
                    EXPECT_EQ(c.calls, k.faulty);
                    ASSERT_EQ(answered.size(), 1u);
                    EXPECT_EQ(answered[0].call, k.faulty);
                    EXPECT_EQ(answered[0].unit, k.faulty);
                    EXPECT_EQ(answered[0].thread, std::this_thread::get_id());
                }
                // The next step on the same calls carries nothing of this one.
                Step next{whole, 60, kNone};
                EXPECT_EQ(Drive(c, next, most, room), StepStatus::Next);
                EXPECT_EQ(c.calls, 60u);
                EXPECT_EQ(answered.size(), k.faulty == kNone ? 0u : 1u);
            }
        }
    }
}

// A later call with no step under way is the program's fault, not a quiet Next.
TEST(WholeStepCalls, ALaterCallWithNoStepUnderWayEndsTheProgram) {
    struct Ended {
        int status;
    };
    SetGenExitHandler([](int status) { throw Ended{status}; });
    OperationContext c;
    Calls whole;
    Step step{whole, 5, kNone};
    EXPECT_EQ(Drive(c, step, 1, 1), StepStatus::Next);
    c.calls = 6;
    EXPECT_THROW(step(c), Ended);
    SetGenExitHandler({});
}

}  // namespace
