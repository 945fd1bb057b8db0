// The layers of the frame being composed, and the pixmaps of boxes blended over known
// layers, kept from frame to frame.
#include "toolkit/frame_layers.h"

#include <X11/Xutil.h>
#include <algorithm>

#include "toolkit/box_cache.h"
#include "toolkit/cache_switch.h"
#include "toolkit/quiet_copy.h"

FrameLayers frame_layers;
bool keep_known_boxes = true;

namespace {

// A box blended over the same known layers: the words of `area` are always the same.
struct KeptBox {
    BoxSpec spec;
    int x0 = 0, y0 = 0;
    PixelRect area;
    unsigned long background = 0;
    std::vector<FrameLayer> under;
    Pixmap pixmap = 0;
};

// The kept pixmaps belong to this display and were made for frames on this pixmap.
struct KeptBoxes {
    Display* display = nullptr;
    Drawable frame = 0;
    std::vector<KeptBox> boxes;
};
KeptBoxes kept;

// Enough for every box of a window in a few states; more are all let go at once.
constexpr std::size_t max_kept_boxes = 64;

bool meets(PixelRect a, PixelRect b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

PixelRect intersection(PixelRect a, PixelRect b) {
    return PixelRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

void free_kept(bool server_side) {
    if (server_side)
        for (const KeptBox& k : kept.boxes) XFreePixmap(kept.display, k.pixmap);
    kept.boxes.clear();
}

// Blends the box image over the words of area where it lies (top-left at x0, y0).
void blend_box_into(const BoxSpec& spec, int x0, int y0, PixelRect area, uint32_t* words) {
    const BoxImage& box = cached_box_image(spec);
    const int ox = x0 - box.margin, oy = y0 - box.margin;
    const PixelRect on = intersection(area, PixelRect{ox, oy, ox + box.width, oy + box.height});
    const int aw = area.x1 - area.x0;
    for (int y = on.y0; y < on.y1; ++y) {
        const uint32_t* src = box.pixels.data() + static_cast<std::size_t>(y - oy) * static_cast<std::size_t>(box.width);
        uint32_t* dst = words + static_cast<std::size_t>(y - area.y0) * static_cast<std::size_t>(aw);
        for (int x = on.x0; x < on.x1; ++x) dst[x - area.x0] = blend_pixel(src[x - ox], dst[x - area.x0]);
    }
}

}  // namespace

void begin_frame_layers(Display* display, Drawable pixmap, int width, int height, int depth,
                        unsigned long background) {
    if (kept.display != display) {
        // Another connection: the kept pixmaps were its own (it may be closed).
        free_kept(false);
        kept.display = display;
    } else if (kept.frame != pixmap) {
        free_kept(true);
    }
    kept.frame = pixmap;
    frame_layers.display = display;
    frame_layers.drawable = pixmap;
    frame_layers.width = width;
    frame_layers.height = height;
    frame_layers.depth = depth;
    frame_layers.background = background;
    frame_layers.clipped = false;
    frame_layers.layers.clear();
}

void end_frame_layers() {
    if (!frame_layers.damage.empty() && frame_layers.clip_gc != nullptr)
        XSetClipMask(frame_layers.display, frame_layers.clip_gc, None);
    frame_layers.drawable = 0;
    frame_layers.layers.clear();
    frame_layers.damage.clear();
    frame_layers.clip_gc = nullptr;
}

void limit_frame_to(Display* display, GC gc, const std::vector<PixelRect>& areas) {
    frame_layers.damage = areas;
    frame_layers.clip_gc = gc;
    clip_for_frame(display, frame_layers.drawable, gc, nullptr);
}

void clip_for_frame(Display* display, Drawable d, GC gc, const PixelRect* within) {
    const bool partial = composing_on(d) && !frame_layers.damage.empty();
    if (!partial) {
        if (within == nullptr) {
            XSetClipMask(display, gc, None);
            return;
        }
        XRectangle r{static_cast<short>(within->x0), static_cast<short>(within->y0),
                     static_cast<unsigned short>(within->x1 - within->x0),
                     static_cast<unsigned short>(within->y1 - within->y0)};
        XSetClipRectangles(display, gc, 0, 0, &r, 1, Unsorted);
        return;
    }
    std::vector<XRectangle> rects;
    for (const PixelRect& a : frame_layers.damage) {
        const PixelRect r = within ? intersection(a, *within) : a;
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        rects.push_back(XRectangle{static_cast<short>(r.x0), static_cast<short>(r.y0),
                                   static_cast<unsigned short>(r.x1 - r.x0), static_cast<unsigned short>(r.y1 - r.y0)});
    }
    // No rectangle at all clips everything away, as the empty meeting should.
    XSetClipRectangles(display, gc, 0, 0, rects.data(), static_cast<int>(rects.size()), Unsorted);
}

bool composing_on(Drawable d) { return d != 0 && d == frame_layers.drawable; }

void note_unknown(Drawable d, PixelRect r) {
    if (!composing_on(d) || r.empty()) return;
    FrameLayer l;
    l.rect = r;
    frame_layers.layers.push_back(l);
}

void note_fill(Drawable d, PixelRect r, unsigned long pixel) {
    if (!composing_on(d) || r.empty()) return;
    FrameLayer l;
    l.kind = frame_layers.clipped ? FrameLayer::Kind::unknown : FrameLayer::Kind::fill;
    l.rect = r;
    l.pixel = pixel;
    frame_layers.layers.push_back(l);
}

void compose_known(const FrameLayers& frame, const std::vector<FrameLayer>& under, const BoxSpec& spec, int x0,
                   int y0, PixelRect area, std::vector<uint32_t>& out) {
    const int aw = area.x1 - area.x0;
    out.assign(static_cast<std::size_t>(aw) * static_cast<std::size_t>(area.y1 - area.y0),
               static_cast<uint32_t>(frame.background & 0xFFFFFFu));
    for (const FrameLayer& l : under) {
        if (l.kind == FrameLayer::Kind::box) {
            blend_box_into(l.spec, l.x0, l.y0, area, out.data());
            continue;
        }
        const PixelRect r = intersection(l.rect, area);
        for (int y = r.y0; y < r.y1; ++y)
            std::fill_n(out.data() + static_cast<std::size_t>(y - area.y0) * static_cast<std::size_t>(aw) + (r.x0 - area.x0),
                        r.x1 - r.x0, static_cast<uint32_t>(l.pixel & 0xFFFFFFu));
    }
    blend_box_into(spec, x0, y0, area, out.data());
}

bool copy_known_box(Display* display, Drawable d, GC gc, const BoxSpec& spec, int x0, int y0, PixelRect area) {
    if (!composing_on(d) || area.empty() || !keep_known_boxes || !caching_enabled()) return false;
    std::vector<FrameLayer> under;
    for (const FrameLayer& l : frame_layers.layers) {
        if (!meets(l.rect, area)) continue;
        if (l.kind == FrameLayer::Kind::unknown) return false;
        under.push_back(l);
    }
    const unsigned long background = frame_layers.background;
    auto same = [&](const KeptBox& k) {
        return k.x0 == x0 && k.y0 == y0 && k.area == area && k.background == background && k.spec == spec &&
               k.under == under;
    };
    auto found = std::find_if(kept.boxes.begin(), kept.boxes.end(), same);
    if (found == kept.boxes.end()) {
        if (kept.boxes.size() >= max_kept_boxes) free_kept(true);
        // Only on a miss, so not kept: a large box's words go back to the system at once.
        std::vector<uint32_t> words;
        compose_known(frame_layers, under, spec, x0, y0, area, words);
        const int aw = area.x1 - area.x0, ah = area.y1 - area.y0;
        const int scr = DefaultScreen(display);
        XImage* image = XCreateImage(display, DefaultVisual(display, scr), static_cast<unsigned>(frame_layers.depth),
                                     ZPixmap, 0, reinterpret_cast<char*>(words.data()),
                                     static_cast<unsigned>(aw), static_cast<unsigned>(ah), 32, 0);
        if (image == nullptr) return false;
        image->byte_order = LSBFirst;
        const Pixmap p = XCreatePixmap(display, d, static_cast<unsigned>(aw), static_cast<unsigned>(ah),
                                       static_cast<unsigned>(frame_layers.depth));
        // A GC of its own: the caller's may be clipped, and the kept words must be whole.
        GC put_gc = XCreateGC(display, p, 0, nullptr);
        XPutImage(display, p, put_gc, image, 0, 0, 0, 0, static_cast<unsigned>(aw), static_cast<unsigned>(ah));
        XFreeGC(display, put_gc);
        image->data = nullptr;
        XDestroyImage(image);
        kept.boxes.push_back(KeptBox{spec, x0, y0, area, background, std::move(under), p});
        found = kept.boxes.end() - 1;
    }
    copy_from_pixmap_quietly(display, found->pixmap, d, gc, 0, 0, area.x1 - area.x0, area.y1 - area.y0, area.x0,
                             area.y0);
    FrameLayer l;
    l.kind = frame_layers.clipped ? FrameLayer::Kind::unknown : FrameLayer::Kind::box;
    l.rect = area;
    l.spec = spec;
    l.x0 = x0;
    l.y0 = y0;
    frame_layers.layers.push_back(l);
    return true;
}

std::size_t kept_box_pixmaps() { return kept.boxes.size(); }
