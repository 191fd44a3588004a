// The calls of a step whose work is done whole at its first call, as the progress counts them
// when the step goes a unit a call: the calls before the last answer Again (a batch caller
// counts them without making them, see CallsInOneGo), the last answers Next, or answers the
// failure of the unit that failed at that unit's own call. So the progress lines and the log
// read as when the work went unit by unit.
//
// `Failure` is what a failed unit leaves to answer; `answer(context, failure)` answers it at
// its call (the framework's steps: a GenResult answered by Failed; the 696: the function that
// ends its run). One step at a time is under way.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "gen/shell/GenModel.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/OperationContext.h"

template <class FailureType, StepStatus (*answer)(OperationContext&, const FailureType&)>
class WholeStepCalls {
public:
    using Failure = FailureType;

    // The work is done and its last call is `last`: the answer of the first call.
    StepStatus Done(OperationContext& c, uint32_t last) { return Begin(c, last, std::nullopt); }
    // The work stopped at the unit of call `at`, whose failure is answered there: the answer
    // of the first call.
    StepStatus Failed(OperationContext& c, uint32_t at, Failure failure) {
        return Begin(c, at, std::optional<Failure>(std::move(failure)));
    }
    // The answer of a call after the first.
    StepStatus Answer(OperationContext& c) {
        if (c.calls < last_) return StepStatus::Again;
        if (last_ == 0) ProgramError("Program error: a step done whole was called again");
        return End(c);
    }
    // The call before which the calls only answer Again (0: no step under way).
    uint32_t Until() const { return last_; }

private:
    StepStatus Begin(OperationContext& c, uint32_t last, std::optional<Failure> failure) {
        last_ = last;
        failure_ = std::move(failure);
        return last == 0 ? End(c) : StepStatus::Again;
    }
    StepStatus End(OperationContext& c) {
        last_ = 0;
        std::optional<Failure> failure = std::exchange(failure_, std::nullopt);
        return failure ? answer(c, *failure) : StepStatus::Next;
    }

    uint32_t last_ = 0;
    std::optional<Failure> failure_;
};
