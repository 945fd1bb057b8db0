// Start-up in its fixed order, then the event loop: X events first, and while the
// queue is empty the sampling schedule decides how long select may sleep.
#include "monitor/app.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "frame/background_worker.h"
#include "frame/close_watch.h"
#include "frame/event_log.h"
#include "frame/options.h"
#include "frame/standard_streams.h"
#include "frame/theme.h"
#include "frame/version.h"
#include "frame/x_errors.h"
#include "monitor/alarm_options.h"
#include "monitor/run_alarms.h"
#include "monitor/run_options.h"
#include "monitor/run_view.h"
#include "monitor/sampling.h"
#include "monitor/sensor_limits.h"
#include "monitor/sensors.h"
#include "monitor/stop_signals.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/render_mode.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/window_icon.h"
#include "toolkit/window_state.h"

namespace {

static_assert(main_event_mask ==
              (KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
               StructureNotifyMask));

const std::vector<std::string> log_columns = {"max_temp_millic", "battery_percent"};

std::vector<std::string> warmtrace_log_extras() { return collect_log_extras(system_sysfs_root); }


// The window manager's close request (or a stop signal): a run that follows prints its
// end line first. With a worker thread alive, static destructors and XCloseDisplay would
// race it, so the process ends as the worker does.
int close_window() {
    end_followed_run(monitor_state);
    if (background_worker_running()) end_process_with_worker(app_display);
    XCloseDisplay(app_display);
    release_window_content();
    return 0;
}

// The close while a step is held up (close_watch.h): the step's thread is left where
// it is, so nothing it uses (the display, the widgets) is closed or freed.
[[noreturn]] void close_window_now() {
    if (background_worker_running()) end_process_with_worker(app_display);
    XLockDisplay(app_display);
    drop_connection(app_display);
    _exit(finish_standard_output(0));
}

}  // namespace

unsigned long window_background_pixel(Display* display, int screen) {
    if (!current_theme) return WhitePixel(display, screen);
    XColor c{};
    c.red = static_cast<unsigned short>(current_theme->colors[0][0] * 257);
    c.green = static_cast<unsigned short>(current_theme->colors[0][1] * 257);
    c.blue = static_cast<unsigned short>(current_theme->colors[0][2] * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &c)) return c.pixel;
    return WhitePixel(display, screen);
}

WindowPlacement main_window_placement(int width_option, int height_option, bool fullscreen, int screen_width,
                                      int screen_height) {
    if (fullscreen) return {0, 0, std::max(screen_width - 2, 1), std::max(screen_height - 2, 1)};
    return {20, 20, width_option ? width_option : default_window_width,
            height_option ? height_option : default_window_height};
}

void open_main_window(const MainWindowSpec& spec) {
    const int screen = DefaultScreen(app_display);
    app_background_pixel = window_background_pixel(app_display, screen);
    main_window = XCreateSimpleWindow(app_display, RootWindow(app_display, screen), spec.x, spec.y,
                                      static_cast<unsigned>(spec.width), static_cast<unsigned>(spec.height),
                                      spec.border_width, BlackPixel(app_display, screen), app_background_pixel);
    // From here on its events keep the state current.
    know_window(main_window, spec.width, spec.height, DefaultDepth(app_display, screen));
    XStoreName(app_display, main_window, spec.title);
    XSelectInput(app_display, main_window, spec.event_mask);
    // One round trip for the five atoms.
    char* atom_names[] = {const_cast<char*>("WM_DELETE_WINDOW"), const_cast<char*>("_NET_WM_PID"),
                          const_cast<char*>("_NET_WM_ICON"), const_cast<char*>("_NET_WM_NAME"),
                          const_cast<char*>("UTF8_STRING")};
    Atom atoms[5] = {};
    XInternAtoms(app_display, atom_names, 5, False, atoms);
    // Beside WM_NAME, WM_ICON_NAME (Latin-1, as ICCCM wants) and _NET_WM_NAME (UTF-8,
    // which EWMH window managers prefer); the title is ASCII, so the bytes are the same.
    XSetIconName(app_display, main_window, spec.title);
    XChangeProperty(app_display, main_window, atoms[3], atoms[4], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.title), static_cast<int>(std::strlen(spec.title)));
    wm_delete_atom = atoms[0];
    XSetWMProtocols(app_display, main_window, &wm_delete_atom, 1);
    // The class the desktop entry names, the machine (WM_CLIENT_MACHINE) and process,
    // input focus, the smallest size --geometry accepts, the place asked for, and the icon.
    XClassHint class_hint{const_cast<char*>("warmtrace"), const_cast<char*>("Warmtrace")};
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    XSizeHints size_hints{};
    size_hints.flags = PPosition | PSize | PMinSize;
    size_hints.x = spec.x;
    size_hints.y = spec.y;
    size_hints.width = spec.width;
    size_hints.height = spec.height;
    size_hints.min_width = min_window_width;
    size_hints.min_height = min_window_height;
    XSetWMProperties(app_display, main_window, nullptr, nullptr, nullptr, 0, &size_hints, &wm_hints, &class_hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(app_display, main_window, atoms[1], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const std::vector<unsigned long> icon = net_wm_icon_data();
    XChangeProperty(app_display, main_window, atoms[2], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

int run_warmtrace(int argc, char** argv) {
    XInitThreads();

    const OptionsResult parsed = parse_common_options(argc, argv, "warmtrace", warmtrace_version, run_options_help,
                                                      {}, log_columns, common_options, run_value_options,
                                                      run_flag_options);
    if (parsed == OptionsResult::exit_success) return 0;
    if (parsed == OptionsResult::usage_error) return 2;
    std::string alarm_error;
    if (!alarm_settings(common_options, run_alarm_settings, alarm_error))
        return report_usage_error(alarm_error, build_usage("warmtrace", run_options_help, log_columns));
    runs_read_limits = run_alarm_settings.reads_limits();
    run_alarm_commands.command = run_alarm_settings.command;
    // The settings first: whether the theme's rounded look may be on is one of them.
    apply_toolkit_settings(common_options.toolkit);
    apply_theme_look(common_options.theme);

    app_display = XOpenDisplay(nullptr);
    if (!app_display) {
        // Which display was tried, on the one line: the name comes from the environment,
        // so its control bytes are shown escaped.
        const char* name = std::getenv("DISPLAY");
        if (name) std::fprintf(stderr, "warmtrace: cannot open display \"%s\"\n", escape_control_bytes(name).c_str());
        else std::fputs("warmtrace: cannot open display (DISPLAY is not set)\n", stderr);
        return 1;
    }
    install_x_error_handler();

    const int screen = DefaultScreen(app_display);
    const WindowPlacement place =
        main_window_placement(common_options.width, common_options.height, common_options.fullscreen,
                              DisplayWidth(app_display, screen), DisplayHeight(app_display, screen));
    open_main_window({place.x, place.y, place.width, place.height, 1, main_event_mask});

    if (!common_options.logging_path.empty() || !common_options.screenshot_path.empty()) {
        std::string error;
        if (!start_background_services(app_display, main_window, "warmtrace", log_columns, warmtrace_log_extras,
                                       &error, frame_grab_source)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
    }
    follow_runs = follow_option(common_options);
    if (follow_runs) watch_stop_signals();
    XMapWindow(app_display, main_window);

    build_window_content();
    set_entry_texts(run_option_texts(common_options));
    requested_action = WindowAction::sample_live;  // the loop's first turn starts a live run
    return run_event_loop();
}

NextTurn sampling_turn(EventLoop& loop, const timespec& now) {
    const int wait = sampling_wait_ms(monitor_state, now);
    if (wait > 0) return {wait};
    begin_watched_step();
    RunChange change = take_sample(monitor_state);
    if (monitor_state.follow) {
        // A run that follows takes what falls due for up to follow_batch_ms (at Interval 0
        // every sample, none taken inside the start) and shows them in one frame: frames
        // at a bounded rate, and events handled between the batches.
        for (int taken = 1; monitor_state.active; ++taken) {
            const timespec t = monotonic_now();
            if (seconds_between(now, t) * 1000.0 >= follow_batch_ms || sampling_wait_ms(monitor_state, t) > 0) break;
            // An event waiting ends the batch; reading the connection every few samples.
            if (taken % 16 == 0 && XEventsQueued(app_display, QueuedAfterReading) > 0) break;
            add_step(change, take_sample(monitor_state));
        }
    }
    // A log row may wait for the worker's: still within the watched step.
    act_on_run_alarms(change);
    end_watched_step();
    show_run_change(change);
    loop.frame_due = true;
    // The queue was empty when the sample fell due: its frame is drawn without reading
    // again, as at once (what came meanwhile, the frame's flush reads).
    loop.queue_current = !background_worker_running();
    return {};
}

NextTurn event_loop_turn(EventLoop& loop) {
    // A worker thread's requests may read events into the queue at any time: then every
    // look at the queue reads.
    const bool alone = !background_worker_running();
    // Ended alarm commands, looked at without waiting; nothing at all while none runs.
    reap_alarm_commands(run_alarm_commands);
    if (requested_action != WindowAction::none) {
        // A live run's start reads every sensor.
        begin_watched_step();
        perform_window_action(std::exchange(requested_action, WindowAction::none));
        end_watched_step();
        loop.frame_due = true;
    }
    if (loop.frame_due &&
        XEventsQueued(app_display, loop.queue_current ? QueuedAlready : QueuedAfterReading) == 0) {
        redraw_all();
        loop.frame_due = false;
        loop.queue_current = alone;
    }
    const int queued = loop.queue_current ? XEventsQueued(app_display, QueuedAlready) : XPending(app_display);
    loop.queue_current = false;
    if (queued == 0) return sampling_turn(loop, monotonic_now());
    XEvent event;
    XNextEvent(app_display, &event);
    bool consumed = false;
    switch (event.type) {
    case KeyPress: {
        const KeyOutcome outcome = route_key(event.xkey);
        // Ctrl+Q and Ctrl+W: the window's close, by the window manager's path.
        if (outcome == KeyOutcome::close) loop.closing = true;
        consumed = outcome == KeyOutcome::consumed;
        break;
    }
    case ButtonPress:
        consumed = route_press(event.xbutton.x, event.xbutton.y, event.xbutton.button);
        break;
    case ButtonRelease:
        consumed = route_release(event.xbutton.x, event.xbutton.y, event.xbutton.button);
        break;
    case MotionNotify:
        consumed = route_motion(event.xmotion.x, event.xmotion.y);
        break;
    case Expose:
        // The retained mode's repair copies the whole frame: once, at a series' last event.
        if (render_mode() == RenderMode::retained && event.xexpose.count > 0) break;
        // A repair copies the last frame: it must be the one for the events routed so far.
        // Immediate mode repairs with the frame owed, drawn once the queue is empty: a
        // series of exposures costs one frame, not one each.
        if (loop.frame_due && render_mode() != RenderMode::immediate) {
            redraw_all();
            loop.frame_due = false;
        }
        consumed = !handle_expose(app_display, main_window, event.xexpose.x, event.xexpose.y, event.xexpose.width,
                                  event.xexpose.height);
        break;
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
        track_window_event(known_window, event);
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_atom) loop.closing = true;
        break;
    default:
        break;
    }
    // A consumed event is answered with the whole window, not only what its frame
    // changed: what another client drew on it without an exposure is painted over too
    // (one copy of the back buffer, not a frame more).
    if (consumed) {
        loop.frame_due = true;
        show_whole_next();
    }
    return {};
}

int run_event_loop() {
    const int fd = ConnectionNumber(app_display);
    // With --follow, a stop signal's pipe too: it ends the loop as the window's close.
    const int stop_fd = stop_signal_fd();
    start_close_watch(app_display, main_window, wm_delete_atom, close_window_now);
    EventLoop loop;
    for (;;) {
        const NextTurn next = event_loop_turn(loop);
        if (loop.closing || stop_signal_received()) return close_window();
        if (next.at_once()) continue;
        const int wait_ms = next.sleep_ms;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (stop_fd >= 0) FD_SET(stop_fd, &readable);
        timeval timeout{wait_ms / 1000, (wait_ms % 1000) * 1000};
        // EINTR or a timeout both just send us round the loop again. A timeout over an
        // empty queue leaves it empty: nothing came.
        const int ready = select(std::max(fd, stop_fd) + 1, &readable, nullptr, nullptr, &timeout);
        loop.queue_current = ready == 0 && !background_worker_running();
    }
}
