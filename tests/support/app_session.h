// Test bed: the real warmtrace process on a private Xvfb of its own, so tests that
// run in parallel never see each other's windows.
#pragma once
#include "support/process.h"
#include "support/sysfs_fixture.h"
#include "support/x_session.h"

#include <string>
#include <vector>

struct AppSession {
    PrivateXvfb xvfb;
    Display* dpy = nullptr;  // the test's own connection to the private server
    RunningProcess proc;
    Window window = 0;       // warmtrace's window once found
    std::string error;
    ClosedStreams closed_streams;  // descriptors warmtrace starts without

    AppSession() = default;
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;
    ~AppSession();

    // Starts Xvfb (its screen given as "1280x1024x24", say) and connects to it.
    bool start_server(const std::string& screen = "1280x1024x24");
    // Starts warmtrace with args on that server (DISPLAY set), with sysfs showing the
    // fixture's tree in a private mount namespace when one is given, and waits for its
    // window to be viewable.
    bool launch(const std::vector<std::string>& args, const EnvChanges& env = {},
                const SysfsFixture* sysfs = nullptr, bool wait_for_window = true);
    // Pixel of warmtrace's window, 0xRRGGBB.
    uint32_t pixel(int x, int y) const;
    // Returns once warmtrace has handled every event sent before: a spot painted over in
    // the message label's area and exposed comes back repaired (copied from the back
    // buffer, or cleared and drawn again). False when it does not within 10 s.
    bool events_handled();
    // Returns once warmtrace has taken every sample due by `due` and its lines are read:
    // waits for that time, then for events_handled twice (with its queue empty after the
    // first, the loop takes a sample that is due before it reads the second). False when
    // either fails. For a test that no sample follows, at the next sample's due time.
    bool samples_taken_by(std::chrono::steady_clock::time_point due);
    // Sends WM_DELETE_WINDOW and waits for the process to end.
    ProcessResult close(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

inline constexpr const char* warmtrace_title = "warmtrace - kestrelkit";
