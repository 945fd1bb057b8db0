// An LD_PRELOAD shim for bench_long_run, never linked into the program: from the moment
// it loads, the monotonic clocks run $WARMTRACE_CLOCK_SPEEDUP (default 50) times faster
// and the timeouts of select and poll shrink by the same factor, so a program that
// schedules itself on CLOCK_MONOTONIC runs its own schedule unchanged, only sooner.
// Kernel timers on those clocks (timerfd, clock_nanosleep) would still run at the real
// pace; warmtrace waits on none of them.
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/select.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

ClockGettime real_clock_gettime = nullptr;
Select real_select = nullptr;
Ppoll real_ppoll = nullptr;
long long speedup = 50;

// The sped-up clocks, each with its real reading when the shim loaded.
constexpr clockid_t sped_up_clocks[] = {CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME};
constexpr int clock_count = sizeof sped_up_clocks / sizeof sped_up_clocks[0];
long long origin_ns[clock_count];
pthread_once_t loaded = PTHREAD_ONCE_INIT;

long long to_ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

void load() {
    real_clock_gettime = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    real_select = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "select"));
    real_ppoll = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    if (const char* s = std::getenv("WARMTRACE_CLOCK_SPEEDUP"); s && std::atoll(s) > 0) speedup = std::atoll(s);
    for (int i = 0; i < clock_count; ++i) {
        timespec t{};
        real_clock_gettime(sped_up_clocks[i], &t);
        origin_ns[i] = to_ns(t);
    }
}

// Another library's constructor may ask for the time before this one's has run.
void ensure_loaded() { pthread_once(&loaded, load); }
__attribute__((constructor)) void load_at_start() { ensure_loaded(); }

int sped_up_index(clockid_t c) {
    for (int i = 0; i < clock_count; ++i)
        if (sped_up_clocks[i] == c) return i;
    return -1;
}

}  // namespace

extern "C" int clock_gettime(clockid_t c, timespec* t) {
    ensure_loaded();
    const int rc = real_clock_gettime(c, t);
    const int i = sped_up_index(c);
    if (rc != 0 || i < 0) return rc;
    const long long ns = origin_ns[i] + (to_ns(*t) - origin_ns[i]) * speedup;
    t->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    t->tv_nsec = static_cast<long>(ns % 1000000000LL);
    return 0;
}

extern "C" int select(int n, fd_set* readable, fd_set* writable, fd_set* failed, timeval* timeout) {
    ensure_loaded();
    if (!timeout) return real_select(n, readable, writable, failed, nullptr);
    const long long us = static_cast<long long>(timeout->tv_sec) * 1000000LL + timeout->tv_usec;
    // Rounded up: a wait that was not zero does not become a busy look.
    const long long scaled = (us + speedup - 1) / speedup;
    timeval t{static_cast<time_t>(scaled / 1000000LL), static_cast<suseconds_t>(scaled % 1000000LL)};
    const int rc = real_select(n, readable, writable, failed, &t);
    // Linux leaves the time not slept in the timeout, on the caller's clock.
    long long left = (static_cast<long long>(t.tv_sec) * 1000000LL + t.tv_usec) * speedup;
    if (left > us) left = us;
    timeout->tv_sec = static_cast<time_t>(left / 1000000LL);
    timeout->tv_usec = static_cast<suseconds_t>(left % 1000000LL);
    return rc;
}

extern "C" int poll(pollfd* fds, nfds_t n, int timeout_ms) {
    ensure_loaded();
    if (timeout_ms < 0) return real_ppoll(fds, n, nullptr, nullptr);
    long long ns = static_cast<long long>(timeout_ms) * 1000000LL / speedup;
    if (timeout_ms > 0 && ns < 1) ns = 1;
    const timespec t{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    return real_ppoll(fds, n, &t, nullptr);
}

// What a fortified build calls for poll when it cannot check the array's size at compile time.
extern "C" int __poll_chk(pollfd* fds, nfds_t n, int timeout_ms, size_t) { return poll(fds, n, timeout_ms); }
