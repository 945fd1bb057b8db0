// Grabbing the application's own window from the X server into a PNG file.
#pragma once
#include <X11/Xlib.h>
#include <string>

// Reads the window's current size (width and height are used only when its attributes
// cannot be read), then grabs it up to three times, each after XSync and 300 ms, while
// it reads as solid black (not painted yet), and writes the last grab with write_png_rgb.
// Pixels are split as red bits 16..23, green 8..15, blue 0..7 (the default 24-bit
// TrueColor visual). Errors: "XGetImage failed" (no further grab; needs an X error
// handler that lets the request's error pass, as install_x_error_handler does, for a
// window that is unviewable or not wholly on the screen), "screenshot is solid black
// after retries", or the writer's text. The caller holds the display lock.
bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string* error);
