// composite_box: read back the drawable under a box, blend the cached image over it
// on the client and write it back; the opaque variant when reading back fails.
#include "toolkit/composite.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "toolkit/box_cache.h"
#include "toolkit/box_image.h"
#include "toolkit/rounded_look.h"

namespace {

uint32_t load_le32(const unsigned char* p) {
    uint32_t v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
    }
    return v;
}

// Wraps words (0x00RRGGBB, width x height) in an LSBFirst image of the root visual,
// puts it at (x, y) and lets go of the image without freeing the words.
bool put_words(Display* display, Drawable drawable, GC gc, uint32_t* words, int width, int height, int x, int y) {
    const int scr = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, scr), static_cast<unsigned>(DefaultDepth(display, scr)),
                                 ZPixmap, 0, reinterpret_cast<char*>(words), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    image->byte_order = LSBFirst;
    XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    return true;
}

// Blends the rectangle of box (starting at column sx, row sy) over the read-back.
void blend_over(const BoxImage& box, int sx, int sy, XImage* under, int width, int height, uint32_t* out) {
    const bool direct = under->bits_per_pixel == 32 && under->byte_order == LSBFirst;
    for (int j = 0; j < height; ++j) {
        const uint32_t* src = box.pixels.data() + static_cast<std::size_t>(sy + j) * static_cast<std::size_t>(box.width) +
                              static_cast<std::size_t>(sx);
        uint32_t* dst = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(under->data) + static_cast<std::size_t>(j) * under->bytes_per_line;
        for (int i = 0; i < width; ++i) {
            const uint32_t s = src[i];
            if ((s >> 24) == 255) {
                dst[i] = s & 0xFFFFFFu;
                continue;
            }
            const uint32_t d =
                direct ? load_le32(row + static_cast<std::size_t>(i) * 4) : static_cast<uint32_t>(XGetPixel(under, i, j));
            dst[i] = blend_pixel(s, d);
        }
    }
}

}  // namespace

bool composite_visual_ok(Display* display) {
    const int scr = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, scr);
    const int depth = DefaultDepth(display, scr);
    if (visual->c_class != TrueColor || depth < 24) return false;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    if (formats == nullptr) return false;
    bool words = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) words = formats[i].bits_per_pixel == 32;
    XFree(formats);
    return words;
}

bool composite_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius, Rgb top,
                   Rgb bottom, Rgb border, double strength, const Rgb* backdrop) {
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 2 || h <= 2) return false;
    if (!composite_visual_ok(display)) return false;

    BoxSpec spec;
    spec.width = w;
    spec.height = h;
    spec.radius = std::min(radius, std::min(w, h) >> 1);
    spec.border_width = rounded_look.border_width;
    spec.shadow_offset = rounded_look.shadow_offset;
    spec.shadow_blur = rounded_look.shadow_blur;
    spec.shadow_alpha = strength * rounded_look.shadow_opacity;
    spec.top = top;
    spec.bottom = bottom;
    spec.border = border;
    spec.backdrop = backdrop != nullptr ? *backdrop : rounded_look.backdrop_rgb;
    const BoxImage& box = cached_box_image(spec);

    Window root;
    int gx = 0, gy = 0;
    unsigned int dw = 0, dh = 0, border_px = 0, depth = 0;
    if (!XGetGeometry(display, drawable, &root, &gx, &gy, &dw, &dh, &border_px, &depth)) return false;
    // Words of another depth would be refused by the server.
    if (static_cast<int>(depth) != DefaultDepth(display, DefaultScreen(display))) return false;

    const int ox = x0 - box.margin;
    const int oy = y0 - box.margin;
    const int cx0 = std::max(ox, 0);
    const int cy0 = std::max(oy, 0);
    const int cx1 = std::min(static_cast<int>(dw), ox + box.width);
    const int cy1 = std::min(static_cast<int>(dh), oy + box.height);
    if (cx0 >= cx1 || cy0 >= cy1) return true;
    const int cw = cx1 - cx0;
    const int ch = cy1 - cy0;

    XImage* under = XGetImage(display, drawable, cx0, cy0, static_cast<unsigned>(cw), static_cast<unsigned>(ch),
                              AllPlanes, ZPixmap);
    if (under == nullptr) {
        BoxImage opaque = render_box_opaque(spec);
        return put_words(display, drawable, gc, opaque.pixels.data(), opaque.width, opaque.height, ox, oy);
    }
    // Every word is written by the blend, so the buffer is left uninitialised.
    std::unique_ptr<uint32_t[]> out(new uint32_t[static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch)]);
    blend_over(box, cx0 - ox, cy0 - oy, under, cw, ch, out.get());
    XDestroyImage(under);
    return put_words(display, drawable, gc, out.get(), cw, ch, cx0, cy0);
}
