// End to end: warmtrace as a process — option exits before any display, the
// window's title, size and position, how the window manager's messages end it, and
// starts with standard descriptors closed.
#include "support/app_session.h"

#include "monitor/app.h"

#include <X11/Xatom.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Runs the program to its end and returns its status and output. An ORVEL_THEME given in extra is
// kept, since emplace adds the key only when it is absent. A DISPLAY in extra is overwritten, so a
// test that names a display has to call run_process itself.
ProcessResult run_headless(const std::vector<std::string>& args, const EnvChanges& extra = {}) {
    std::vector<std::string> argv{warmtrace_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    EnvChanges env = extra;
    // No display at all: these paths must never try to open one.
    env["DISPLAY"] = std::nullopt;
    env.emplace("ORVEL_THEME", std::nullopt);
    return run_process(argv, env, std::chrono::seconds(10));
}

std::string usage_text() { return run_headless({"--help"}).out; }

// One way to start the program with standard descriptors closed. The flags in closed stand for
// input, output and error, in that order.
struct ClosedCase {
    const char* label;
    ClosedStreams closed;
};
const ClosedCase closed_cases[] = {
    {"stdin", {true, false, false}},
    {"stdout", {false, true, false}},
    {"stderr", {false, false, true}},
    {"all three", {true, true, true}},
};

// Places in the default 960x680 window: the middle of "Show example data".
constexpr int example_button_x = 470, example_button_y = 562;

}  // namespace

TEST(AppExit, HelpVersionAndThemeListingNeedNoDisplay) {
    ProcessResult help = run_headless({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // With position 0, rfind can match only at the start, so comparing its result with 0 tests for
    // a prefix. The tests below use the same form.
    EXPECT_EQ(help.out.rfind("usage: warmtrace [common options] [app options]\n", 0), 0u);
    EXPECT_EQ(help.err, "");

    ProcessResult version = run_headless({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "warmtrace 1.0.0\n");

    ProcessResult themes = run_headless({"--theme"});
    EXPECT_EQ(themes.exit_code, 0);
    // The count is exact and takes in the heading line, so adding or removing a theme changes it.
    EXPECT_EQ(split_lines(themes.out).size(), 13u);
    EXPECT_EQ(themes.out.rfind("Available themes (--theme <name> or ORVEL_THEME=<name>):\n", 0), 0u);
}

TEST(AppExit, UsageErrorsGiveMessageUsageAndStatus2BeforeTheDisplay) {
    const std::string usage = usage_text();
    // An empty text means that --help itself failed; stopping here keeps that from showing up as a
    // mismatch in each row.
    ASSERT_FALSE(usage.empty());
    // 4294967496 is 2^32 + 200: cut to 32 bits it would become 200 and pass as a width, so it must
    // be refused on its full value. 199x150 is one below the smallest width. With --bogus before
    // --help, the unknown option is reported and no help is given.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--geometry", "199x150"}, "invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "4294967496x300"}, "invalid --geometry '4294967496x300' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "--fullscreen"}, "invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"},
        {{"--screenshot="}, "--screenshot needs a file"},
        {{"--logging"}, "--logging needs a file"},
        {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--render-mode", "Retained"}, "invalid --render-mode 'Retained' (want immediate|dirty|retained)"},
        {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--"}, "unknown option --"},
    };
    for (const Case& c : cases) {
        ProcessResult r = run_headless(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "error: " + c.message + "\n" + usage) << c.message;
    }
}

TEST(AppExit, UnknownThemeListsThemesOnStandardError) {
    // Theme names are matched by case: Nord is unknown, while nord is accepted in
    // BackgroundIsWhiteOrThemeColourZero.
    ProcessResult r = run_headless({"--theme", "Nord"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("error: unknown theme 'Nord'\nAvailable themes", 0), 0u);
    ProcessResult env = run_headless({}, {{"ORVEL_THEME", "nope"}});
    EXPECT_EQ(env.exit_code, 2);
    EXPECT_EQ(env.err.rfind("error: unknown theme 'nope'\n", 0), 0u);
}

TEST(AppExit, NoDisplaySaysWhichDisplayOnOneLine) {
    ProcessResult r = run_headless({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "warmtrace: cannot open display (DISPLAY is not set)\n");
    // Control bytes are shown as \x and two hex digits, while the bytes above 0x7f in the last row
    // pass unchanged. An empty DISPLAY is reported as an empty pair of quotes, unlike the unset
    // one above, which has a message of its own.
    struct Case {
        std::string display;
        std::string shown;  // between the quotes
    } cases[] = {
        {":4999", ":4999"},
        {"", ""},
        {"unix:4999.0", "unix:4999.0"},
        // Never a format string, and no raw control byte reaches the terminal.
        {":4999%s%n", ":4999%s%n"},
        {std::string(":49\x1b[2J99\n\x7f\r", 12), ":49\\x1b[2J99\\x0a\\x7f\\x0d"},
        {":4999\xc3\xa9", ":4999\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        ProcessResult unreachable =
            run_process({warmtrace_binary()}, {{"DISPLAY", c.display}, {"ORVEL_THEME", std::nullopt}},
                        std::chrono::seconds(10));
        EXPECT_EQ(unreachable.exit_code, 1);
        EXPECT_EQ(unreachable.out, "");
        EXPECT_EQ(unreachable.err, "warmtrace: cannot open display \"" + c.shown + "\"\n");
    }
}

TEST(AppWindow, TitleSizeAndPosition) {
    // The last row gives both options: --fullscreen wins over --geometry, for the position as well
    // as the size.
    struct Case {
        std::vector<std::string> args;
        int x, y, width, height;  // -1: the screen's size minus 2
    } cases[] = {
        {{}, 20, 20, 960, 680},
        {{"--geometry", "1200x800"}, 20, 20, 1200, 800},
        {{"--geometry=200x150"}, 20, 20, 200, 150},
        {{"--geometry", "1200x800", "--fullscreen"}, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        AppSession app;
        ASSERT_TRUE(app.launch(c.args)) << app.error;
        WindowGeometry g = window_geometry(app.dpy, app.window);
        ASSERT_TRUE(g.ok);
        int sw = DisplayWidth(app.dpy, DefaultScreen(app.dpy));
        int sh = DisplayHeight(app.dpy, DefaultScreen(app.dpy));
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        // A negative expectation is worked out from the running server's screen, whose size this
        // test does not set.
        EXPECT_EQ(g.width, c.width < 0 ? sw - 2 : c.width);
        EXPECT_EQ(g.height, c.height < 0 ? sh - 2 : c.height);
        ProcessResult r = app.close();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

TEST(AppWindow, PlacementTable) {
    // Calls the placement function alone, so screens down to 0x0 can be tried without a server. An
    // option of 0 means not given: 1200 and 0 make 1200 by the default 680. Fullscreen ignores
    // both options, takes 2 off each side and raises the result to at least 1: a 2x600 screen
    // gives 1 by 598.
    struct Case {
        int width_option, height_option;
        bool fullscreen;
        int screen_width, screen_height;
        WindowPlacement expected;
    } cases[] = {
        {0, 0, false, 1280, 1024, {20, 20, 960, 680}},
        {1200, 0, false, 1280, 1024, {20, 20, 1200, 680}},
        {0, 800, false, 1280, 1024, {20, 20, 960, 800}},
        {1200, 800, true, 1280, 1024, {0, 0, 1278, 1022}},
        {0, 0, false, 2, 2, {20, 20, 960, 680}},
        // A screen of two pixels or less would give a window of size 0 or below.
        {0, 0, true, 3, 3, {0, 0, 1, 1}},
        {0, 0, true, 2, 2, {0, 0, 1, 1}},
        {0, 0, true, 1, 1, {0, 0, 1, 1}},
        {0, 0, true, 0, 0, {0, 0, 1, 1}},
        {0, 0, true, 2, 600, {0, 0, 1, 598}},
        {0, 0, true, 800, 1, {0, 0, 798, 1}},
    };
    for (const Case& c : cases) {
        const WindowPlacement p =
            main_window_placement(c.width_option, c.height_option, c.fullscreen, c.screen_width, c.screen_height);
        EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.width_option << "x" << c.height_option << (c.fullscreen ? " fullscreen on " : " on ")
            << c.screen_width << "x" << c.screen_height;
    }
}

TEST(AppWindow, FullscreenOnATinyScreenIsOnePixel) {
    for (const char* screen : {"2x2x24", "1x1x24"}) {
        SCOPED_TRACE(screen);
        AppSession app;
        // Sets the size of the screen, so it has to come before launch.
        ASSERT_TRUE(app.start_server(screen)) << app.error;
        ASSERT_TRUE(app.launch({"--fullscreen"})) << app.error;
        const WindowGeometry g = window_geometry(app.dpy, app.window);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ((std::vector<int>{g.x, g.y, g.width, g.height}), (std::vector<int>{0, 0, 1, 1}));
        // Example data draws every widget, all of them outside the window.
        send_click(app.dpy, app.window, example_button_x, example_button_y);
        const ProcessResult r = app.close();
        // Tells a normal end from death by a signal, which the exit code alone would not explain.
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // On two pixels the window's one pixel is on the screen, so the screenshot is taken.
    char dir[] = "/tmp/warmtrace-tiny-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so dir must be a writable array and
    // holds the real path only from here on.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string shot = std::string(dir) + "/tiny.png";
    AppSession app;
    ASSERT_TRUE(app.start_server("2x2x24")) << app.error;
    // A screenshot run ends by itself, so the test does not wait for a window that may already be
    // gone, and below it waits for the process instead of closing it.
    ASSERT_TRUE(app.launch({"--fullscreen", "--screenshot", shot}, {}, nullptr, /*wait_for_window=*/false))
        << app.error;
    const ProcessResult r = app.proc.wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "screenshot written to " + shot + "\n");
    std::ifstream in(shot, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG has its width and height at bytes 16 to 23, after the 8-byte signature and the length
    // and type of IHDR, as big-endian 32-bit numbers. The length 8 is passed because the literal
    // begins with a zero byte, which would otherwise end the string.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x01\0\0\0\x01", 8));
    std::filesystem::remove_all(dir);
}

// The colour is polled for, not read once, because a window can be there before its first frame is
// drawn.
TEST(AppWindow, BackgroundIsWhiteOrThemeColourZero) {
    {
        AppSession app;
        ASSERT_TRUE(app.launch({})) << app.error;
        // (5, 5) lies outside every widget.
        EXPECT_TRUE(poll_until([&] { return app.pixel(5, 5) == 0xFFFFFF; }, std::chrono::seconds(5)));
    }
    {
        AppSession app;
        ASSERT_TRUE(app.launch({"--theme", "nord"})) << app.error;
        EXPECT_TRUE(poll_until([&] { return app.pixel(5, 5) == 0x2E3440; }, std::chrono::seconds(5)))
            << std::hex << app.pixel(5, 5);
    }
}

TEST(AppWindow, OtherClientMessagesAreIgnoredAndDeleteEndsWithStatusZero) {
    AppSession app;
    ASSERT_TRUE(app.launch({})) << app.error;
    // A client message that carries a different atom must not end the program; the close further
    // down does.
    send_delete_window(app.dpy, app.window, /*another_atom=*/true);
    // A window it closed would not repair the barrier's exposure.
    ASSERT_TRUE(app.events_handled());
    // A wait of zero only asks whether the process has ended by now. The answer means something
    // only after events_handled: before that, the message might still be unread.
    EXPECT_FALSE(app.proc.ends_within(std::chrono::milliseconds(0)));
    ProcessResult r = app.close();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(AppWindow, EventMaskProtocolsAndName) {
    AppSession app;
    ASSERT_TRUE(app.launch({})) << app.error;
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(app.dpy, app.window, &a));
    // Comparing the masked value with the mask itself demands each of its bits, while further
    // selected events are allowed.
    EXPECT_EQ(a.all_event_masks & 163917, 163917);
    Atom* protocols = nullptr;
    int n = 0;
    ASSERT_TRUE(XGetWMProtocols(app.dpy, app.window, &protocols, &n));
    // Must hold before protocols[0] is read. Xlib allocates the list, and the caller releases it
    // with XFree.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(protocols[0], XInternAtom(app.dpy, "WM_DELETE_WINDOW", False));
    XFree(protocols);
    ProcessResult r = app.close();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
}

// A closed descriptor must not become the X connection (or any file opened later):
// progress lines would then be written into the X protocol stream.
TEST(ClosedStreams, ScreenshotRunEndsWithItsFile) {
    for (const ClosedCase& c : closed_cases) {
        SCOPED_TRACE(c.label);
        char dir[] = "/tmp/warmtrace-closed-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string shot = std::string(dir) + "/shot.png";
        AppSession app;
        // Has to be set before launch, which starts the process.
        app.closed_streams = c.closed;
        ASSERT_TRUE(app.launch({"--screenshot", shot}, {}, nullptr, /*wait_for_window=*/false)) << app.error;
        const ProcessResult r = app.proc.wait(std::chrono::seconds(30));
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // With standard error closed the message cannot arrive, so those rows are judged by the
        // exit status and the file.
        if (!c.closed.err) {
            EXPECT_EQ(r.err, "screenshot written to " + shot + "\n");
        }
        std::ifstream in(shot, std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The signature, then IHDR with 960 by 680.
        EXPECT_EQ(png.substr(0, 4), "\x89PNG");
        // 0x03c0 is 3 * 256 + 192 = 960, and 0x02a8 is 2 * 256 + 168 = 680. The length is passed
        // because the literal contains zero bytes.
        EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\xc0\0\0\x02\xa8", 8));
        std::filesystem::remove_all(dir);
    }
}

TEST(ClosedStreams, WindowAnswersAfterSamples) {
    for (const ClosedCase& c : closed_cases) {
        SCOPED_TRACE(c.label);
        AppSession app;
        app.closed_streams = c.closed;
        ASSERT_TRUE(app.launch({})) << app.error;
        for (int fd = 0; fd <= 2; ++fd) {
            const bool was_closed = fd == 0 ? c.closed.in : fd == 1 ? c.closed.out : c.closed.err;
            if (was_closed) {
                // A newly opened file or socket gets the lowest free descriptor, so a closed 0, 1
                // or 2 would go to the next one opened. With /dev/null in that place, later files
                // and the X connection get higher numbers.
                EXPECT_EQ(descriptor_target(app.proc.pid, fd), "/dev/null") << fd;
            }
        }
        // Eleven more sample lines and the statistics, then the close request.
        send_click(app.dpy, app.window, example_button_x, example_button_y);
        const ProcessResult r = app.close(std::chrono::seconds(20));
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (!c.closed.out) {
            // Searched for within the output, since sample lines are printed as well. It shows
            // that standard output still arrives when another descriptor was closed at the start.
            EXPECT_NE(r.out.find("samples: 11  min 48.0  max 56.0  avg 52.6 C\n"), std::string::npos);
        }
    }
}
