// Checks made in a process started afresh, for what a test program cannot
// put back once it has changed: libraries it has mapped, the first values of
// a process-wide generator. A repeated or shuffled run then checks the
// same start every time.
//
// The check runs in this test program started again (Google Test's
// "threadsafe" death-test style), which runs the current test once more from
// its top: call ExpectInFreshProcess first in the test, before anything the
// check must not find done.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace ZelTest {

// check returns what went wrong, or an empty text; the test fails with it.
inline void ExpectInFreshProcess(const std::function<std::string()>& check) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new program, not a fork of this one
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            std::fprintf(stderr, "%s\n", wrong.c_str());
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace ZelTest
