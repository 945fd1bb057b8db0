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
    const int screen = DefaultScreen(app_display);
    app_background_pixel = window_background_pixel(app_display, screen);
    main_window = create_mapped_window(app_display, 0, 0, 960, 680, app_background_pixel);
    XSelectInput(app_display, main_window, StructureNotifyMask);
    know_window(main_window, 960, 680, DefaultDepth(app_display, screen), true);
    build_window_content();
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
