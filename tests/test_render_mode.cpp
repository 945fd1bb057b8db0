// Tests of the render mode: one reading of the mode words, the two rules it serves
// (the option refuses an unknown word, the variable takes it as retained), and the
// settings a program that applies no options gets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/render_mode.h"
#include "toolkit/settings.h"

namespace {

TEST(RenderMode, WordsOfTheOptionAndOfTheVariable) {
    using M = RenderMode;
    struct Case {
        const char* value;  // null: the variable unset
        bool known;         // the option takes it
        RenderMode mode;    // what the option and the variable give (the variable: retained when unknown)
    };
    const Case cases[] = {
        {"immediate", true, M::immediate}, {"dirty", true, M::dirty},       {"retained", true, M::retained},
        {"prerender", true, M::retained},  {"", false, M::retained},        {"dirt", false, M::retained},
        {"Dirty", false, M::retained},     {"dirty ", false, M::retained},  {"IMMEDIATE", false, M::retained},
        {nullptr, false, M::retained},
    };
    for (const Case& c : cases) {
        const std::string shown = c.value ? std::string("\"") + c.value + "\"" : "(unset)";
        EXPECT_EQ(settings_from_environment(c.value, nullptr, nullptr).render_mode, c.mode) << shown;
        if (!c.value) continue;
        RenderMode mode = M::immediate;
        EXPECT_EQ(render_mode_from_word(c.value, mode), c.known) << shown;
        EXPECT_EQ(mode, c.known ? c.mode : M::immediate) << shown << ": an unknown word leaves the mode alone";
    }
}

// The only test here that touches the settings: their first access must read the variables.
TEST(RenderMode, FirstAccessReadsTheVariablesOnceAndAWriteWins) {
    setenv("ORVEL_RENDER_MODE", "dirty", 1);
    setenv("ORVEL_ROUNDED", "off", 1);
    EXPECT_EQ(render_mode(), RenderMode::dirty);
    EXPECT_FALSE(toolkit_settings().rounded_allowed);
    setenv("ORVEL_RENDER_MODE", "immediate", 1);
    unsetenv("ORVEL_ROUNDED");
    EXPECT_EQ(render_mode(), RenderMode::dirty);  // read once
    EXPECT_FALSE(toolkit_settings().rounded_allowed);
    render_mode() = RenderMode::immediate;
    EXPECT_EQ(render_mode(), RenderMode::immediate);
    // Start-up applies the parsed options over whatever was read.
    CommonOptions options;
    options.toolkit.render_mode = RenderMode::retained;
    options.toolkit.caching = false;
    apply_toolkit_settings(options.toolkit);
    EXPECT_EQ(render_mode(), RenderMode::retained);
    EXPECT_FALSE(toolkit_settings().caching);
    EXPECT_TRUE(toolkit_settings().rounded_allowed);
    unsetenv("ORVEL_RENDER_MODE");
}

}  // namespace
