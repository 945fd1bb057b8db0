// Window capture: grab with retries while unpainted, convert to RGB, hand to the PNG writer.
#include "frame/screenshot.h"

#include <X11/Xutil.h>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "frame/png_writer.h"

namespace {

// Reads a window's pixels from the X server and turns them into packed RGB bytes. grab_window_rgb
// settles the size and the PixelFormat once, before its loop, so each attempt covers the same
// rectangle and is decoded with the same masks or palette. visual_pixel_format builds that format,
// convert_image applies it through pixel_to_rgb, and whether it found a non-zero byte decides if
// another attempt follows. capture_window_png passes a successful grab to the PNG writer.
constexpr int capture_attempts = 3;
constexpr useconds_t settle_us = 300000;  // lets drawing the main thread issued reach the screen

// The settle time, or less when cancel_fd becomes readable first (then false).
bool settle(int cancel_fd) {
    // Nothing can cancel the wait without a descriptor, so a plain sleep does.
    if (cancel_fd < 0) {
        usleep(settle_us);
        return true;
    }
    timespec now {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The deadline is fixed once and the overflow carried into seconds: 900000000 ns plus 300 ms
    // is 1200000000, stored as one more second and 200000000 ns. The sum stays below 1300000000,
    // which fits a 32-bit long.
    end.tv_nsec += static_cast<long>(settle_us) * 1000;
    end.tv_sec += end.tv_nsec / 1000000000;
    end.tv_nsec %= 1000000000;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Recomputed on each turn, so a poll cut short by a signal waits only for the remainder,
        // not another 300 ms.
        const long long left_ns = (static_cast<long long>(end.tv_sec) - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
        if (left_ns <= 0) return true;
        pollfd fd {cancel_fd, POLLIN, 0};
        // Rounded up, since poll takes whole milliseconds: with 500000 ns left the division gives
        // 0, and poll would return at once, before the deadline.
        const int ready = poll(&fd, 1, static_cast<int>(left_ns / 1000000) + 1);
        if (ready > 0) return false;
        if (ready == 0 || errno != EINTR) return true;
    }
}

// Fills rgb from the image; true when any byte is not zero.
bool convert_image(XImage* image, int width, int height, const PixelFormat& format, Bytes& rgb) {
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // rgb must already hold width x height x 3 bytes; nothing here grows it.
            pixel_to_rgb(format, XGetPixel(image, x, y), &rgb[i]);
            i += 3;
        }
    }
    for (uint8_t b : rgb)
        if (b != 0) return true;
    return false;
}

}  // namespace

ChannelBits channel_bits(unsigned long mask) {
    ChannelBits bits;
    // The loop below looks for a set bit and would never end on an empty mask.
    if (mask == 0) return bits;
    // For 0x07E0 five shifts leave 0x3F, so shift is 5 and max 63.
    while (!(mask & 1ul)) {
        mask >>= 1;
        ++bits.shift;
    }
    bits.max = mask;
    return bits;
}

PixelFormat mask_pixel_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
    PixelFormat format;
    format.red = channel_bits(red_mask);
    format.green = channel_bits(green_mask);
    format.blue = channel_bits(blue_mask);
    return format;
}

// max is odd (all ones), so value x 255 / max never lies exactly halfway.
uint8_t scale_channel(unsigned long value, unsigned long max) {
    if (max == 0) return 0;
    // Adding half of max turns the truncating division into rounding: 16 of 31 gives (4080 + 15) /
    // 31 = 132, where 4080 / 31 alone would give 131.
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

uint8_t scale_colormap_component(unsigned short value) { return scale_channel(value, 65535); }

void pixel_to_rgb(const PixelFormat& format, unsigned long pixel, uint8_t* out) {
    if (format.indexed) {
        if (pixel < format.palette.size() / 3) {
            const uint8_t* c = &format.palette[pixel * 3];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        } else {
            out[0] = out[1] = out[2] = 0;
        }
        return;
    }
    // Bits outside the masks drop out. With masks F800, 07E0 and 001F, pixel 0xF81F yields 31, 0
    // and 31, so 255, 0, 255.
    out[0] = scale_channel((pixel >> format.red.shift) & format.red.max, format.red.max);
    out[1] = scale_channel((pixel >> format.green.shift) & format.green.max, format.green.max);
    out[2] = scale_channel((pixel >> format.blue.shift) & format.blue.max, format.blue.max);
}

bool visual_pixel_format(Display* display, const Visual* visual, Colormap colormap, PixelFormat& format,
                         std::string* error) {
    switch (visual->c_class) {
    case TrueColor:
        format = mask_pixel_format(visual->red_mask, visual->green_mask, visual->blue_mask);
        return true;
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray: {
        std::vector<XColor> colors(static_cast<size_t>(visual->map_entries > 0 ? visual->map_entries : 0));
        // XQueryColors takes the pixel field as input and fills in red, green and blue, so entry i
        // must ask for pixel i to land at 3 i in the palette.
        for (size_t i = 0; i < colors.size(); ++i) colors[i].pixel = i;
        if (!colors.empty()) XQueryColors(display, colormap, colors.data(), static_cast<int>(colors.size()));
        format = PixelFormat{};
        format.indexed = true;
        format.palette.reserve(colors.size() * 3);
        for (const XColor& c : colors) {
            format.palette.push_back(scale_colormap_component(c.red));
            format.palette.push_back(scale_colormap_component(c.green));
            format.palette.push_back(scale_colormap_component(c.blue));
        }
        return true;
    }
    default:
        if (error) *error = "cannot convert the pixels of a DirectColor window";
        return false;
    }
}

Grab grab_window_rgb(Display* display, Window window, int width, int height, GrabSourceFn grab_source,
                     int cancel_fd, GrabbedImage& image, std::string* error) {
    XLockDisplay(display);
    XWindowAttributes attributes;
    // The screen's defaults stand in, with the caller's size, if the window's attributes cannot be
    // read.
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    if (XGetWindowAttributes(display, window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
        visual = attributes.visual;
        colormap = attributes.colormap;
    }
    PixelFormat format;
    // Kept in a variable so that the lock is released before a failure returns.
    const bool convertible = visual_pixel_format(display, visual, colormap, format, error);
    XUnlockDisplay(display);
    if (!convertible) return Grab::failed;
    Bytes rgb;
    bool painted = false;
    for (int attempt = 0; attempt < capture_attempts && !painted; ++attempt) {
        XLockDisplay(display);
        // Waits until the server has handled the requests sent so far; False keeps the queued
        // events for the event loop.
        XSync(display, False);
        XUnlockDisplay(display);
        if (!settle(cancel_fd)) return Grab::cancelled;
        XLockDisplay(display);
        Drawable source = window;
        if (grab_source) {
            const GrabSource s = grab_source(display, window);
            // The request below asks for width x height pixels, and XGetImage fails on a pixmap
            // smaller than that, so a buffer of another size is passed over for the window.
            if (s.drawable != 0 && s.width == width && s.height == height) source = s.drawable;
        }
        // An empty size sends no request and ends as a failed grab.
        XImage* grabbed = width > 0 && height > 0
                              ? XGetImage(display, source, 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap)
                              : nullptr;
        XUnlockDisplay(display);
        if (!grabbed) {
            if (error) *error = "XGetImage failed";
            return Grab::failed;
        }
        rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
        painted = convert_image(grabbed, width, height, format, rgb);
        XDestroyImage(grabbed);
    }
    // A window that really is all black ends here too, after three waits of 300 ms.
    if (!painted) {
        if (error) *error = "screenshot is solid black after retries";
        return Grab::failed;
    }
    // The caller's image is touched only on success; a failed or cancelled grab leaves it as it
    // was.
    image.width = width;
    image.height = height;
    image.rgb = std::move(rgb);
    return Grab::grabbed;
}

bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string* error, GrabSourceFn grab_source) {
    GrabbedImage image;
    return grab_window_rgb(display, window, width, height, grab_source, -1, image, error) == Grab::grabbed &&
           write_png_rgb(path, image.width, image.height, image.rgb, error);
}
