// Window capture: grab with retries while unpainted, convert to RGB, hand to the PNG writer.
#include "frame/screenshot.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include "frame/png_writer.h"

namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t settle_us = 300000;  // lets drawing the main thread issued reach the screen

// Fills rgb from the image; true when any byte is not zero.
bool convert_image(XImage* image, int width, int height, Bytes& rgb) {
    bool any_set = false;
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb[i++] = static_cast<uint8_t>(pixel >> 16);
            rgb[i++] = static_cast<uint8_t>(pixel >> 8);
            rgb[i++] = static_cast<uint8_t>(pixel);
            any_set = any_set || (pixel & 0xFFFFFFul) != 0;
        }
    }
    return any_set;
}

}  // namespace

bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string* error) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
    Bytes rgb;
    bool painted = false;
    for (int attempt = 0; attempt < capture_attempts && !painted; ++attempt) {
        XSync(display, False);
        usleep(settle_us);
        XImage* image = width > 0 && height > 0
                            ? XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), AllPlanes, ZPixmap)
                            : nullptr;
        if (!image) {
            if (error) *error = "XGetImage failed";
            return false;
        }
        rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
        painted = convert_image(image, width, height, rgb);
        XDestroyImage(image);
    }
    if (!painted) {
        if (error) *error = "screenshot is solid black after retries";
        return false;
    }
    return write_png_rgb(path, width, height, rgb, error);
}
