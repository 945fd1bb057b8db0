// The lightest 1 Hz temperature applet one can write with Xlib, as a yardstick for the
// live-run benchmark: every second it reads a sensor file, prints a sample line in
// warmtrace's form ("t=  3s   47.1 C"), paints a 64x64 window (fill, the last 64 readings
// as a polyline, the reading as text) and flushes; it repaints on Expose. It draws
// straight onto the window, with no back buffer, layout or widgets.
// Usage: reference_applet [SENSOR_FILE]   (default /sys/class/thermal/thermal_zone0/temp)
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

constexpr int side = 64;

double seconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The reading in millidegrees, or 0 when the file cannot be read.
long read_millidegrees(const char* path) {
    char text[32] = {};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void paint(Display* d, Window w, GC gc, const long* readings, int count) {
    XSetForeground(d, gc, 0x202830);
    XFillRectangle(d, w, gc, 0, 0, side, side);
    XPoint points[side];
    for (int i = 0; i < count; ++i) {
        const long degrees = readings[i] / 1000;
        points[i].x = static_cast<short>(side - count + i);
        points[i].y = static_cast<short>(side - 1 - (degrees < 0 ? 0 : degrees % side));
    }
    XSetForeground(d, gc, 0x60d060);
    if (count > 1) XDrawLines(d, w, gc, points, count, CoordModeOrigin);
    char label[16];
    const int n = std::snprintf(label, sizeof label, "%ld C", count ? readings[count - 1] / 1000 : 0L);
    XDrawString(d, w, gc, 4, 14, label, n);
    XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/sys/class/thermal/thermal_zone0/temp";
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "reference_applet: cannot open display\n");
        return 1;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, side, side, 0, 0, 0x202830);
    XStoreName(d, w, "reference applet");
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    const GC gc = XCreateGC(d, w, 0, nullptr);
    long readings[side] = {};
    int count = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long taken = 0;;) {
        if (seconds_since(start) >= static_cast<double>(taken)) {
            const long reading = read_millidegrees(path);
            if (count == side) {
                for (int i = 1; i < side; ++i) readings[i - 1] = readings[i];
                --count;
            }
            readings[count++] = reading;
            std::printf("t=%3lds %6.1f C\n", taken, static_cast<double>(reading) / 1000.0);
            std::fflush(stdout);
            paint(d, w, gc, readings, count);
            ++taken;
        }
        bool exposed = false;
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            exposed = exposed || event.type == Expose;
        }
        if (exposed) paint(d, w, gc, readings, count);
        const double wait = static_cast<double>(taken) - seconds_since(start);
        if (wait <= 0) continue;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(d), &readable);
        const long us = static_cast<long>(wait * 1e6) + 1;
        timeval timeout{us / 1000000, us % 1000000};
        select(ConnectionNumber(d) + 1, &readable, nullptr, nullptr, &timeout);
    }
}
