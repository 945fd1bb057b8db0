// composite_spec: read back the drawable around a box's opaque interior, blend the
// cached image over it on the client and write it back; the opaque variant when
// reading back fails.
#include "toolkit/composite.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <vector>

#include "toolkit/box_cache.h"
#include "toolkit/box_image.h"
#include "toolkit/rounded_look.h"

namespace {

// Words are blended and put in bands of rows of at most this many (64 KiB): a box as
// wide as the window then needs no buffer of its whole size.
constexpr std::size_t band_words = 16384;

// The words of the current band; it only grows to a band, so draws reuse memory that
// is already mapped.
std::vector<uint32_t> composite_scratch;

// An extra read-back is a round trip to the server, which costs about as much as
// reading this many more pixels in the same request.
constexpr long long pixels_per_round_trip = 4096;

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

const uint32_t* box_row(const BoxImage& box, int col, int row) {
    return box.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(box.width) +
           static_cast<std::size_t>(col);
}

// Blends the width x height pixels of box from column sx, row sy over rows from
// under_row of the read-back into out, whose rows are width words apart.
void blend_over(const BoxImage& box, int sx, int sy, XImage* under, int under_row, int width, int height,
                uint32_t* out) {
    const bool direct = under->bits_per_pixel == 32 && under->byte_order == LSBFirst;
    for (int j = 0; j < height; ++j) {
        const uint32_t* src = box_row(box, sx, sy + j);
        uint32_t* dst = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        if (direct) {
            const auto* row = reinterpret_cast<const unsigned char*>(under->data) +
                              static_cast<std::size_t>(under_row + j) * static_cast<std::size_t>(under->bytes_per_line);
            blend_row(src, row, dst, width);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const uint32_t s = src[i];
            dst[i] = (s >> 24) == 255 ? s & 0xFFFFFFu
                                      : blend_pixel(s, static_cast<uint32_t>(XGetPixel(under, i, under_row + j)));
        }
    }
}

// Puts rectangle r of the box (drawable coordinates, the image's top-left at ox, oy) in
// bands: each band's words made by make(band's first row in r, rows, out), then put.
template <class Make>
bool put_in_bands(Display* display, Drawable drawable, GC gc, PixelRect r, Make make) {
    const int w = r.x1 - r.x0;
    const int rows = std::max(1, static_cast<int>(band_words / static_cast<std::size_t>(w)));
    for (int y = r.y0; y < r.y1; y += rows) {
        const int h = std::min(rows, r.y1 - y);
        const std::size_t words = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (composite_scratch.size() < words) composite_scratch.resize(words);
        make(y - r.y0, h, composite_scratch.data());
        if (!put_words(display, drawable, gc, composite_scratch.data(), w, h, r.x0, y)) return false;
    }
    return true;
}

}  // namespace

CompositePlan plan_composite(const BoxImage& box, int ox, int oy, int dw, int dh) {
    CompositePlan plan;
    plan.area = intersection_of(shifted(box.visible, ox, oy), PixelRect{0, 0, dw, dh});
    const PixelRect& a = plan.area;
    if (a.empty()) return plan;
    const PixelRect in = intersection_of(shifted(box.opaque, ox, oy), a);
    if (!in.empty()) {
        const PixelRect around[4] = {{a.x0, a.y0, a.x1, in.y0},
                                     {a.x0, in.y1, a.x1, a.y1},
                                     {a.x0, in.y0, in.x0, in.y1},
                                     {in.x1, in.y0, a.x1, in.y1}};
        int count = 0;
        for (const PixelRect& r : around)
            if (!r.empty()) plan.strips[count++] = r;
        if (area_of(in) >= pixels_per_round_trip * (count - 1)) {
            plan.interior = in;
            plan.strip_count = count;
            return plan;
        }
    }
    plan.strips[0] = a;
    plan.strip_count = 1;
    return plan;
}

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

BoxSpec composited_box_spec(int w, int h, int radius, double strength, Rgb top, Rgb bottom, Rgb border,
                            const Rgb* backdrop) {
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
    return spec;
}

bool composite_spec(const DrawTarget& target, int x0, int y0, const BoxSpec& spec) {
    Display* display = target.display;
    const Drawable drawable = target.drawable;
    if (!composite_visual_ok(display)) return false;
    const BoxImage& box = cached_box_image(spec);

    unsigned int dw = static_cast<unsigned>(target.width), dh = static_cast<unsigned>(target.height);
    unsigned int depth = static_cast<unsigned>(target.depth);
    if (dw == 0 || dh == 0 || depth == 0) {
        Window root;
        int gx = 0, gy = 0;
        unsigned int border_px = 0;
        if (!XGetGeometry(display, drawable, &root, &gx, &gy, &dw, &dh, &border_px, &depth)) return false;
    }
    // Words of another depth would be refused by the server.
    if (static_cast<int>(depth) != DefaultDepth(display, DefaultScreen(display))) return false;

    const int ox = x0 - box.margin;
    const int oy = y0 - box.margin;
    const CompositePlan plan = plan_composite(box, ox, oy, static_cast<int>(dw), static_cast<int>(dh));
    if (plan.area.empty()) return true;
    // Strip by strip: they lie side by side, so what one puts is under no other.
    bool put = true;
    for (int k = 0; k < plan.strip_count && put; ++k) {
        const PixelRect& r = plan.strips[k];
        XImage* under = XGetImage(display, drawable, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                                  static_cast<unsigned>(r.y1 - r.y0), AllPlanes, ZPixmap);
        if (under == nullptr) {
            BoxImage opaque = render_box_opaque(spec);
            return put_words(display, drawable, target.gc, opaque.pixels.data(), opaque.width, opaque.height, ox, oy);
        }
        put = put_in_bands(display, drawable, target.gc, r, [&](int row, int h, uint32_t* out) {
            blend_over(box, r.x0 - ox, r.y0 - oy + row, under, row, r.x1 - r.x0, h, out);
        });
        XDestroyImage(under);
    }
    const PixelRect& in = plan.interior;
    if (put && !in.empty())
        put = put_in_bands(display, drawable, target.gc, in, [&](int row, int h, uint32_t* out) {
            for (int j = 0; j < h; ++j)
                opaque_row(box_row(box, in.x0 - ox, in.y0 - oy + row + j),
                           out + static_cast<std::size_t>(j) * static_cast<std::size_t>(in.x1 - in.x0), in.x1 - in.x0);
        });
    return put;
}
