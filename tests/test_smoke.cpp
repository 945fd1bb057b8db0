/*
 * Passes once the program is reported as exited, whatever its exit code.
 */
#include <gtest/gtest.h>
#include "support/process.h"
TEST(Smoke, BinaryRuns) {
    auto r = run_process({warmtrace_binary()}, {}, std::chrono::seconds(10));
    EXPECT_TRUE(r.exited);
}
