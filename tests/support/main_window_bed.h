// Test bed: the program's own window in process, as start-up leaves it (known to the
// back buffer, structure events selected, every widget built), showing example data.
#pragma once
#include <gtest/gtest.h>

#include <string>

// Maps main_window (opened with open_main_window) and waits until it is viewable;
// then the back buffer knows it mapped, as after its MapNotify. False, with the reason
// in error, when it does not become viewable within 3 s.
bool map_main_window(std::string* error);

// Opens DISPLAY into app_display, applies the theme named (null: the plain look),
// opens main_window (960 x 680 at 0,0, no border, structure events alone), maps it
// and runs "Show example data" with its output discarded. False, with the reason in error, when any of it fails.
bool open_main_window_with_example_data(const char* theme, std::string* error);

// Opens the window that way before a test program's first test (the theme is kept as
// given, so pass a string that lives on); with rounded, the rounded look must be on too.
// Register it once: ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment(...)).
class MainWindowEnvironment : public ::testing::Environment {
public:
    explicit MainWindowEnvironment(const char* theme = nullptr, bool rounded = false)
        : theme_(theme), rounded_(rounded) {}
    void SetUp() override;

private:
    const char* theme_;
    bool rounded_;
};

// The plain window and its widgets before a test program's first test, with no events
// selected: the tests call what the events would.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};
