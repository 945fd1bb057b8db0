// The stop signals' handler and its pipe.
#include "monitor/stop_signals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "frame/background_worker.h"

namespace {

volatile sig_atomic_t stop_requested = 0;
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int sig) {
    const int saved_errno = errno;
    if (stop_requested) {
        // The loop has not answered the first: the end it would have had without --follow.
        if (background_worker_running()) {
            on_terminate_signal(sig);
        } else {
            std::signal(sig, SIG_DFL);
            raise(sig);
        }
    }
    stop_requested = 1;
    if (stop_pipe[1] >= 0) {
        const char byte = 1;
        if (write(stop_pipe[1], &byte, 1) < 0) {
            // The flag is set; a full pipe already wakes the loop.
        }
    }
    errno = saved_errno;
}

}  // namespace

void watch_stop_signals() {
    if (stop_pipe[0] < 0 && pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) stop_pipe[0] = stop_pipe[1] = -1;
    std::signal(SIGTERM, on_stop_signal);
    std::signal(SIGINT, on_stop_signal);
    if (std::signal(SIGHUP, on_stop_signal) == SIG_IGN) std::signal(SIGHUP, SIG_IGN);
}

int stop_signal_fd() { return stop_pipe[0]; }

bool stop_signal_received() { return stop_requested != 0; }
