// Tests of the render mode: the ORVEL_RENDER_MODE words and the first-access fill.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/render_mode.h"

namespace {

TEST(RenderMode, EnvironmentWords) {
    struct Case {
        const char* value;
        RenderMode mode;
    };
    const Case cases[] = {
        {"immediate", RenderMode::immediate}, {"dirty", RenderMode::dirty},    {"retained", RenderMode::retained},
        {"prerender", RenderMode::retained},  {"", RenderMode::retained},      {"dirt", RenderMode::retained},
        {"Dirty", RenderMode::retained},      {"dirty ", RenderMode::retained}, {"IMMEDIATE", RenderMode::retained},
        {nullptr, RenderMode::retained},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_mode_from_env(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

// The only test here that touches render_mode(): its first access must read the variable.
TEST(RenderMode, FirstAccessReadsTheVariableAndAWriteWins) {
    setenv("ORVEL_RENDER_MODE", "dirty", 1);
    EXPECT_EQ(render_mode(), RenderMode::dirty);
    setenv("ORVEL_RENDER_MODE", "immediate", 1);
    EXPECT_EQ(render_mode(), RenderMode::dirty);  // read once
    render_mode() = RenderMode::immediate;
    EXPECT_EQ(render_mode(), RenderMode::immediate);
    unsetenv("ORVEL_RENDER_MODE");
}

}  // namespace
