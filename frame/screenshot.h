// Grabbing the application's own window from the X server into a PNG file, and the
// conversion of the window's pixel values to 8-bit RGB (pure, tested directly).
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <vector>

// One colour channel of a TrueColor pixel: the bits of (pixel >> shift) & max.
struct ChannelBits {
    int shift = 0;
    unsigned long max = 0;  // all ones, as wide as the channel; 0 for an empty mask
};

// How a window's pixel values become red, green and blue bytes.
struct PixelFormat {
    bool indexed = false;         // colours come from palette, else from the channels
    ChannelBits red, green, blue;
    std::vector<uint8_t> palette; // red, green, blue of pixel value i at 3 i, when indexed
};

// The shift and width of a contiguous colour mask (0xF800 gives shift 11, max 31).
ChannelBits channel_bits(unsigned long mask);

// A TrueColor format from the visual's three masks.
PixelFormat mask_pixel_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask);

// A channel value 0..max scaled exactly to 0..255, rounded to the nearest (0 when max is 0).
uint8_t scale_channel(unsigned long value, unsigned long max);

// A colormap component 0..65535 as 0..255, rounded to the nearest.
uint8_t scale_colormap_component(unsigned short value);

// The red, green and blue bytes of one pixel value into out[0..2]. An indexed pixel
// beyond the palette is black.
void pixel_to_rgb(const PixelFormat& format, unsigned long pixel, uint8_t* out);

// The format of a window with this visual and colormap: the masks for TrueColor; for
// PseudoColor, StaticColor, GrayScale and StaticGray every colour of the colormap,
// read with one XQueryColors. False, with *error, for a DirectColor visual.
bool visual_pixel_format(Display* display, const Visual* visual, Colormap colormap, PixelFormat& format,
                         std::string* error);

// Where the screenshot is grabbed from when not the window itself: a drawable of the
// window's depth holding exactly its last complete frame (an off-screen back buffer),
// and its size. drawable 0 means the window.
struct GrabSource {
    Drawable drawable = 0;
    int width = 0;
    int height = 0;
};
// Asked before every grab, with the display lock held. The frame cannot see the
// toolkit's back buffer, so the application hands this across.
using GrabSourceFn = GrabSource (*)(Display* display, Window window);

// The picture of a grab: width x height pixels of red, green and blue bytes, top row first.
struct GrabbedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

enum class Grab { grabbed, failed, cancelled };

// Reads the window's current size (width and height are used only when its attributes
// cannot be read), then grabs it up to three times, each after XSync and 300 ms, while
// it reads as solid black (not painted yet). A grab reads what grab_source names when
// that has the window's current size (so windows on top of it do not show), else the
// window. Pixels are converted with the window's visual (visual_pixel_format). Takes the
// display lock only while it talks to the server (a caller may hold it too: it nests),
// so the 300 ms pass unlocked; they are waited on cancel_fd when it is not negative, and
// its becoming readable ends the grab with cancelled. Errors: the conversion's text,
// "XGetImage failed" (no further grab; needs an X error handler that lets the request's
// error pass, as install_x_error_handler does, for a window that is unviewable or not
// wholly on the screen), "screenshot is solid black after retries".
Grab grab_window_rgb(Display* display, Window window, int width, int height, GrabSourceFn grab_source,
                     int cancel_fd, GrabbedImage& image, std::string* error);

// grab_window_rgb without cancelling, then write_png_rgb of the picture (its errors too).
bool capture_window_png(Display* display, Window window, int width, int height, const std::string& path,
                        std::string* error, GrabSourceFn grab_source = nullptr);
