// A timer descriptor that a long step sets off, and a thread that then answers the close.
#include "frame/close_watch.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Made once and never freed: the thread waits on it for the process's life.
struct CloseWatch {
    Display* display = nullptr;
    Window window = 0;
    Atom delete_atom = 0;
    void (*on_close)() = nullptr;
    int timer_fd = -1;
    int done[2] = {-1, -1};  // the step's end, said to the thread once it watches
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    bool in_step = false;
    bool watching = false;
};
CloseWatch* close_watch = nullptr;

Bool is_close(Display*, XEvent* event, XPointer arg) {
    const CloseWatch& w = *reinterpret_cast<const CloseWatch*>(arg);
    return event->type == ClientMessage && event->xclient.window == w.window &&
           static_cast<Atom>(event->xclient.data.l[0]) == w.delete_atom;
}

// True when the close is among the events the connection holds now; it is taken.
bool close_came(CloseWatch& w) {
    XEvent event;
    XLockDisplay(w.display);
    const bool found = XCheckIfEvent(w.display, &event, is_close, reinterpret_cast<XPointer>(&w));
    XUnlockDisplay(w.display);
    return found;
}

void* watch(void*) {
    CloseWatch& w = *close_watch;
    for (;;) {
        pollfd timer{w.timer_fd, POLLIN, 0};
        if (poll(&timer, 1, -1) != 1) continue;
        std::uint64_t expirations = 0;
        if (read(w.timer_fd, &expirations, sizeof expirations) < 0) continue;
        pthread_mutex_lock(&w.mutex);
        // The step may have ended as the timer went off.
        w.watching = w.in_step;
        const bool watching = w.watching;
        pthread_mutex_unlock(&w.mutex);
        // Events the connection already read wake no poll: each wake-up looks at the queue first.
        while (watching) {
            if (close_came(w)) w.on_close();
            pollfd fds[2] = {{ConnectionNumber(w.display), POLLIN, 0}, {w.done[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                char byte;
                while (read(w.done[0], &byte, 1) == 1) {
                }
                break;
            }
        }
    }
    return nullptr;
}

void arm(int fd, int ms) {
    itimerspec when{};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    timerfd_settime(fd, 0, &when, nullptr);
}

}  // namespace

bool start_close_watch(Display* display, Window window, Atom delete_atom, void (*on_close)()) {
    if (close_watch) return true;
    auto* w = new CloseWatch;
    w->display = display;
    w->window = window;
    w->delete_atom = delete_atom;
    w->on_close = on_close;
    w->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const bool piped = pipe2(w->done, O_NONBLOCK | O_CLOEXEC) == 0;
    close_watch = w;
    pthread_t thread;
    if (w->timer_fd < 0 || !piped || pthread_create(&thread, nullptr, watch, nullptr) != 0) {
        if (w->timer_fd >= 0) close(w->timer_fd);
        if (piped) {
            close(w->done[0]);
            close(w->done[1]);
        }
        close_watch = nullptr;
        delete w;
        return false;
    }
    pthread_detach(thread);
    pthread_setname_np(thread, "close-watch");
    return true;
}

void begin_watched_step() {
    if (!close_watch) return;
    pthread_mutex_lock(&close_watch->mutex);
    close_watch->in_step = true;
    pthread_mutex_unlock(&close_watch->mutex);
    arm(close_watch->timer_fd, close_watch_after_ms);
}

void end_watched_step() {
    if (!close_watch) return;
    arm(close_watch->timer_fd, 0);
    pthread_mutex_lock(&close_watch->mutex);
    close_watch->in_step = false;
    if (close_watch->watching) {
        close_watch->watching = false;
        if (write(close_watch->done[1], "", 1) < 0) {
            // The pipe holds a byte already: the thread stops watching all the same.
        }
    }
    pthread_mutex_unlock(&close_watch->mutex);
}
