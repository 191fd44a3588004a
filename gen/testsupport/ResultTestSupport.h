// The check of an operation's result in tests: a failure shows the result's message.
#pragma once

#include <gtest/gtest.h>

#include "gen/image/GenResult.h"

inline ::testing::AssertionResult Succeeded(const GenResult& r) {
    if (r.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.text;
}
