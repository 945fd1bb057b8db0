// Test bed: warmtrace's window and widgets inside the test program.
#include "support/main_window_bed.h"

#include "support/x_session.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "frame/theme.h"
#include "monitor/app.h"
#include "monitor/run_view.h"
#include "monitor/window_content.h"
#include "toolkit/rounded_look.h"
#include "toolkit/window_state.h"

// Opens the program's main window inside the test process, maps it and builds its widgets, either
// with a theme and example data or plain. Both environments share the global app_display and
// main_window, and keep the order connect, open, map, build. The themed path applies its look
// before the window opens, then runs the sampling with standard output redirected.
bool map_main_window(std::string* error) {
    XMapWindow(app_display, main_window);
    XSync(app_display, False);
    if (!wait_viewable(app_display, main_window, std::chrono::seconds(3))) {
        *error = "the main window was not viewable within 3 s of mapping it";
        return false;
    }
    // Set by hand, since no event loop runs here to take the MapNotify.
    known_window.mapped = true;
    return true;
}

bool open_main_window_with_example_data(const char* theme, std::string* error) {
    app_display = open_test_display(error);
    if (!app_display) return false;
    if (theme) {
        current_theme = find_theme(theme);
        if (!current_theme) {
            *error = std::string("no theme ") + theme;
            return false;
        }
        apply_theme_look(current_theme);
    }
    // Structure events alone: the tests route input and draw frames themselves.
    open_main_window({0, 0, 960, 680, 0, StructureNotifyMask});
    if (!map_main_window(error)) return false;
    build_window_content();
    // Text already buffered must go out before the redirection, or it would end up in /dev/null.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved < 0 || null_fd < 0) {
        *error = "cannot silence standard output";
        return false;
    }
    dup2(null_fd, STDOUT_FILENO);
    start_sampling(true);
    redraw_all();  // the frame the event loop draws after the run
    // Flushed while descriptor 1 still points at /dev/null; otherwise buffered sampling output
    // would appear on the restored stream.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null_fd);
    return true;
}

void MainWindowEnvironment::SetUp() {
    std::string error;
    ASSERT_TRUE(open_main_window_with_example_data(theme_, &error)) << error;
    if (rounded_) {
        ASSERT_TRUE(rounding_active());
    }
}

void WidgetsEnvironment::SetUp() {
    std::string error;
    app_display = open_test_display(&error);
    ASSERT_NE(app_display, nullptr) << error;
    open_main_window({0, 0, default_window_width, default_window_height, 0, NoEventMask});
    ASSERT_TRUE(map_main_window(&error)) << error;
    build_window_content();
}
