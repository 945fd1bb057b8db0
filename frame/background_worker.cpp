// The background worker thread, its start-up and the termination signal handler.
#include "frame/background_worker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/event_log.h"
#include "frame/options.h"
#include "frame/png_writer.h"
#include "frame/screenshot.h"
#include "frame/standard_streams.h"

volatile sig_atomic_t terminate_requested = 0;
int wake_pipe[2] = {-1, -1};

namespace {

// What the worker thread is handed at start-up; written before the thread exists.
struct WorkerSetup {
    Display* display = nullptr;
    Window window = 0;
    LogExtrasFn extras = nullptr;
    GrabSourceFn grab_source = nullptr;
    bool running = false;
};
WorkerSetup worker_setup;

double monotonic_seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9; }

timespec monotonic_now() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The log's rows are read and written by a thread of their own, never joined: a sensor
// read or a log write that hangs (a hung driver, a FUSE or network file system) cannot
// be interrupted, and it must not keep the worker from ending the process, nor hold up
// the window. A sample row that falls due while one is still asked or under way is
// skipped, as missed rows are; event rows wait their turn, in order, up to a bound.
struct RowCollector {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t asked = PTHREAD_COND_INITIALIZER;
    bool sample_asked = false;
    bool busy = false;                // a row is being read or written
    std::deque<const char*> events;   // event rows asked for, oldest first
    bool running = false;
};
RowCollector row_collector;

void* collect_rows(void*) {
    RowCollector& c = row_collector;
    pthread_mutex_lock(&c.mutex);
    for (;;) {
        while (!c.sample_asked && c.events.empty()) pthread_cond_wait(&c.asked, &c.mutex);
        const char* event = nullptr;
        if (!c.events.empty()) {
            event = c.events.front();
            c.events.pop_front();
        } else {
            c.sample_asked = false;
        }
        c.busy = true;
        pthread_mutex_unlock(&c.mutex);
        const std::vector<std::string> values = worker_setup.extras ? worker_setup.extras() : std::vector<std::string>{};
        if (event)
            append_event_row(values, event);
        else
            append_sample_row(values);
        pthread_mutex_lock(&c.mutex);
        c.busy = false;
    }
    return nullptr;
}

void write_sample_row() {
    RowCollector& c = row_collector;
    pthread_mutex_lock(&c.mutex);
    if (c.running && !c.busy && !c.sample_asked) {
        c.sample_asked = true;
        pthread_cond_signal(&c.asked);
    }
    pthread_mutex_unlock(&c.mutex);
}

// Waits up to w seconds or until a byte arrives on the wake pipe. The pipe is never
// read: a byte means terminate_requested is set, and the worker then ends the process.
void sleep_on_pipe(double w) {
    const timespec deadline = wake_deadline(monotonic_now(), w);
    for (;;) {
        const double remaining = monotonic_seconds(deadline) - monotonic_seconds(monotonic_now());
        if (remaining <= 0) return;
        pollfd fd {wake_pipe[0], POLLIN, 0};
        if (poll(&fd, 1, poll_timeout_ms(remaining)) == -1 && errno == EINTR) continue;
        return;
    }
}

// The worker's way out: the shutdown row first, then what standard output still holds
// (each waited for a bounded time).
[[noreturn]] void finish(int status) {
    write_shutdown_row();
    _exit(finish_standard_output(exit_status_after_log(status)));
}

// What the screenshot's path is, found at start-up.
struct ScreenshotPlace {
    bool on_standard_output = false;  // the file descriptor 1 writes to
};
ScreenshotPlace screenshot_place;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file the screenshot's path names now, if any. Only looked at: opening a FIFO
// would tell its reader that a writer came and went.
bool screenshot_file(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Held by the worker while a temporary screenshot file exists, and taken for good by
// the window-closed path, so the process never ends leaving one behind.
pthread_mutex_t screenshot_file_mutex = PTHREAD_MUTEX_INITIALIZER;

// The display lock is held only while the image is read; the file is written without
// it, so the window keeps working while a slow reader takes the picture, and a signal
// (a byte on the wake pipe) ends a wait for the reader or the grab.
[[noreturn]] void take_screenshot(Display* display, Window window) {
    std::string error;
    GrabbedImage image;
    const Grab grab =
        grab_window_rgb(display, window, 0, 0, worker_setup.grab_source, wake_pipe[0], image, &error);
    if (grab == Grab::cancelled) finish(0);
    if (grab == Grab::grabbed && screenshot_place.on_standard_output && standard_output_was_closed()) {
        // Its placeholder is no place for a picture.
        std::fprintf(stderr, "error: cannot write screenshot %s: standard output is closed\n",
                     common_options.screenshot_path.c_str());
        finish(1);
    }
    PngWrite written = PngWrite::failed;
    if (grab == Grab::grabbed)
        written = write_png_rgb_until(common_options.screenshot_path, image.width, image.height, image.rgb,
                                      PngWriteControl{wake_pipe[0], &screenshot_file_mutex}, &error);
    if (written == PngWrite::cancelled) finish(0);
    if (written == PngWrite::failed) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        finish(1);
    }
    if (common_options.verbosity >= 0)
        std::fprintf(stderr, "screenshot written to %s\n", common_options.screenshot_path.c_str());
    finish(0);
}

sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void* worker_entry(void*) {
    const sigset_t signals = termination_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    background_worker(worker_setup.display, worker_setup.window);
}

}  // namespace

void on_terminate_signal(int) {
    const int saved_errno = errno;
    terminate_requested = 1;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        if (write(wake_pipe[1], &byte, 1) < 0) {
            // Nothing to do: the flag is set, and a full pipe already holds a wake-up.
        }
    }
    errno = saved_errno;
}

double worker_wait_seconds(bool screenshot, bool logging, double elapsed, double next_due) {
    if (screenshot && logging) return (next_due >= screenshot_delay_s ? screenshot_delay_s : next_due) - elapsed;
    if (screenshot) return screenshot_delay_s - elapsed;
    return next_due - elapsed;
}

double row_interval_seconds(double log_interval) { return std::max(log_interval, shortest_row_interval_s); }

double next_due_after_row(double next_due, double interval, double elapsed) {
    next_due += interval;
    if (elapsed >= next_due) next_due = elapsed + interval;
    return next_due;
}

timespec wake_deadline(timespec now, double wait_seconds) {
    const double w = std::min(wait_seconds, longest_wait_s);
    const double whole = std::floor(w);
    timespec deadline = now;
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((w - whole) * 1e9);
    if (deadline.tv_nsec > 999999999) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

int poll_timeout_ms(double remaining_seconds) {
    if (remaining_seconds > poll_cap_ms / 1000) return poll_cap_ms;
    return static_cast<int>(remaining_seconds * 1000) + 1;
}

void background_worker(Display* display, Window window) {
    const bool logging = !common_options.logging_path.empty();
    const bool screenshot = !common_options.screenshot_path.empty();
    const double interval = row_interval_seconds(common_options.log_interval);
    const timespec t0 = monotonic_now();
    double next_due = 0.0;
    if (logging) {
        write_sample_row();
        next_due = interval;
    }
    while (!terminate_requested) {
        const timespec now = monotonic_now();
        const long long elapsed_ns =
            (static_cast<long long>(now.tv_sec) - t0.tv_sec) * 1000000000LL + (now.tv_nsec - t0.tv_nsec);
        const long long elapsed_ms = elapsed_ns / 1000000;
        const double elapsed = static_cast<double>(elapsed_ms) / 1000.0;
        if (screenshot && elapsed >= screenshot_delay_s) take_screenshot(display, window);
        if (logging && elapsed >= next_due) {
            write_sample_row();
            next_due = next_due_after_row(next_due, interval, elapsed);
        }
        const double wait = worker_wait_seconds(screenshot, logging, elapsed, next_due);
        if (wait > 0) sleep_on_pipe(wait);
    }
    finish(0);
}

bool start_background_services(Display* display, Window window, const std::string& app_name,
                               const std::vector<std::string>& extra_columns, LogExtrasFn extras, std::string* error,
                               GrabSourceFn grab_source) {
    if (common_options.logging_path.empty() && common_options.screenshot_path.empty()) return true;
    worker_setup.display = display;
    worker_setup.window = window;
    worker_setup.extras = extras;
    worker_setup.grab_source = grab_source;

    if (pipe2(wake_pipe, O_CLOEXEC) == 0) {
        fcntl(wake_pipe[1], F_SETFL, fcntl(wake_pipe[1], F_GETFL) | O_NONBLOCK);
    } else {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    const bool logging = !common_options.logging_path.empty();
    struct stat shot {}, log {};
    const bool shot_exists = !common_options.screenshot_path.empty() && screenshot_file(common_options.screenshot_path, shot);
    const auto same_file_refused = [&] {
        if (error)
            *error = "--logging " + common_options.logging_path + " and --screenshot " + common_options.screenshot_path +
                     " name the same file";
        return false;
    };
    // The picture would be renamed over the log: refused before the log is touched.
    if (logging && shot_exists && ::stat(common_options.logging_path.c_str(), &log) == 0 && same_file(shot, log))
        return same_file_refused();
    if (logging) {
        if (!event_log.open(common_options.logging_path, app_name, extra_columns, error)) return false;
        log.st_dev = event_log.device;
        log.st_ino = event_log.inode;
        // A new log that the screenshot's path reaches only now: given up without a row.
        struct stat again {};
        if (!common_options.screenshot_path.empty() && screenshot_file(common_options.screenshot_path, again) &&
            same_file(again, log)) {
            std::fclose(event_log.file);
            event_log.file = nullptr;
            event_log.closed = true;
            return same_file_refused();
        }
        std::atexit(write_shutdown_row);
    }
    struct stat out {};
    if (shot_exists && fstat(STDOUT_FILENO, &out) == 0 && same_file(shot, out)) {
        // Sample lines would go into the picture.
        screenshot_place.on_standard_output = true;
        reserve_standard_output();
    }
    std::signal(SIGTERM, on_terminate_signal);
    std::signal(SIGINT, on_terminate_signal);
    // Under nohup the hang-up stays ignored, as its user asked.
    if (std::signal(SIGHUP, on_terminate_signal) == SIG_IGN) std::signal(SIGHUP, SIG_IGN);

    // A signal the kernel hands to a thread held in a read that cannot be interrupted (a
    // hung FUSE request) is never handled: only the worker, which reads no sensor and
    // writes no row itself, takes them. Threads made from here on start with them blocked.
    const sigset_t signals = termination_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_t thread;
    if (logging) {
        const int started = pthread_create(&thread, nullptr, collect_rows, nullptr);
        if (started != 0) {
            if (error) *error = std::string("cannot start the background worker: ") + std::strerror(started);
            return false;
        }
        pthread_detach(thread);
        row_collector.running = true;
    }
    const int rc = pthread_create(&thread, nullptr, worker_entry, nullptr);
    if (rc != 0) {
        if (error) *error = std::string("cannot start the background worker: ") + std::strerror(rc);
        return false;
    }
    pthread_detach(thread);
    worker_setup.running = true;
    return true;
}

bool background_worker_running() { return worker_setup.running; }

bool queue_event_row(const char* event) {
    RowCollector& c = row_collector;
    pthread_mutex_lock(&c.mutex);
    const bool queued = c.running && c.events.size() < max_queued_event_rows;
    if (queued) {
        c.events.push_back(event);
        pthread_cond_signal(&c.asked);
    }
    pthread_mutex_unlock(&c.mutex);
    if (!queued && row_collector.running) note_event_row_lost();
    return queued;
}

void drop_connection(Display* display) { shutdown(ConnectionNumber(display), SHUT_RDWR); }

void end_process_with_worker(Display* display) {
    XLockDisplay(display);
    drop_connection(display);
    pthread_mutex_lock(&screenshot_file_mutex);
    write_shutdown_row();
    _exit(finish_standard_output(exit_status_after_log(0)));
}
