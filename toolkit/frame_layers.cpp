// The layers of the frame being composed, and the pixmaps of boxes blended over known
// and drawn layers, kept from frame to frame.
#include "toolkit/frame_layers.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstring>

#include "toolkit/box_cache.h"
#include "toolkit/cache_switch.h"
#include "toolkit/pixel_rect.h"
#include "toolkit/quiet_copy.h"
#include "toolkit/rounded_look.h"

FrameLayers frame_layers;
bool keep_known_boxes = true;

namespace {

// A box blended over the same layers: the words of `area` are always the same.
struct KeptBox {
    BoxSpec spec;
    int x0 = 0, y0 = 0;
    PixelRect area;
    unsigned long background = 0;
    std::vector<FrameLayer> under;    // everything under area, in order
    std::vector<unsigned char> data;  // the drawn layers' points and bytes
    Pixmap pixmap = 0;
    unsigned long long used = 0;  // when last drawn: the longest unused goes first
};

// The kept pixmaps belong to this display and were made for frames on this pixmap.
struct KeptBoxes {
    Display* display = nullptr;
    Drawable frame = 0;
    std::vector<KeptBox> boxes;
    long long pixels = 0;
    unsigned long long clock = 0;
};
KeptBoxes kept;

// Enough for every box of a window in a few states; the server's memory for them
// stays within a few frames' worth.
constexpr std::size_t max_kept_boxes = 64;
constexpr long long kept_frames_of_pixels = 3;

void free_kept(bool server_side) {
    if (server_side)
        for (const KeptBox& k : kept.boxes) XFreePixmap(kept.display, k.pixmap);
    kept.boxes.clear();
    kept.pixels = 0;
}

// Room for one more kept box of `pixels`: the longest unused ones go. False when it
// would not fit even alone.
bool make_room(long long pixels) {
    const long long budget =
        kept_frames_of_pixels * static_cast<long long>(frame_layers.width) * static_cast<long long>(frame_layers.height);
    if (pixels > budget) return false;
    while (!kept.boxes.empty() && (kept.boxes.size() >= max_kept_boxes || kept.pixels + pixels > budget)) {
        auto oldest = std::min_element(kept.boxes.begin(), kept.boxes.end(),
                                       [](const KeptBox& a, const KeptBox& b) { return a.used < b.used; });
        XFreePixmap(kept.display, oldest->pixmap);
        kept.pixels -= area_of(oldest->area);
        kept.boxes.erase(oldest);
    }
    return true;
}

// Whether a layer changing r decides pixels that a draw over area writes: it meets
// area where this frame draws (within the damaged areas when recomposed in part).
bool decides(PixelRect r, PixelRect area) {
    if (!rects_meet(r, area)) return false;
    if (!frame_layers.partial) return true;
    const PixelRect in = intersection_of(r, area);
    return std::any_of(frame_layers.damage.begin(), frame_layers.damage.end(),
                       [&](const PixelRect& d) { return rects_meet(in, d); });
}

// Whether every pixel of area is this frame's own: a whole frame, or area within the
// recomposed areas (the rest holds the last frame's finished pixels).
bool frame_owns(PixelRect area) {
    return !frame_layers.partial || uncovered_parts({area}, frame_layers.damage).empty();
}

// Two layers with their data (the frame's or a kept entry's) change the same pixels
// the same way.
bool same_layer(const FrameLayer& a, const unsigned char* a_data, const FrameLayer& b, const unsigned char* b_data) {
    if (a.kind != b.kind || !(a.rect == b.rect)) return false;
    switch (a.kind) {
    case FrameLayer::Kind::fill:
        return a.pixel == b.pixel;
    case FrameLayer::Kind::box:
        return a.spec == b.spec && a.x0 == b.x0 && a.y0 == b.y0;
    case FrameLayer::Kind::drawn:
        return a.op == b.op && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.a == b.a &&
               a.b == b.b && a.state == b.state && a.clipped == b.clipped && (!a.clipped || a.clip == b.clip) &&
               a.data_size == b.data_size &&
               (a.data_size == 0 || std::memcmp(a_data + a.data_at, b_data + b.data_at, a.data_size) == 0);
    case FrameLayer::Kind::unknown:
        break;
    }
    return false;
}

// The layers deciding what a draw over area writes, in order; false when one of them
// is unknown. all_known: none of them is drawn either.
bool layers_under(PixelRect area, std::vector<const FrameLayer*>& under, bool& all_known) {
    under.clear();
    all_known = true;
    for (const FrameLayer& l : frame_layers.layers) {
        if (!decides(l.rect, area)) continue;
        if (l.kind == FrameLayer::Kind::unknown) return false;
        if (l.kind == FrameLayer::Kind::drawn) all_known = false;
        under.push_back(&l);
    }
    return true;
}

// Whether k's pixels are those of a draw of spec at (x0, y0) over area now: the same
// box and background, and the same layers where this frame draws.
bool kept_matches(const KeptBox& k, const BoxSpec& spec, int x0, int y0, PixelRect area,
                  const std::vector<const FrameLayer*>& under) {
    if (!(k.x0 == x0 && k.y0 == y0 && k.area == area && k.background == frame_layers.background && k.spec == spec))
        return false;
    std::size_t i = 0;
    for (const FrameLayer& l : k.under) {
        if (!decides(l.rect, area)) continue;
        if (i == under.size() || !same_layer(l, k.data.data(), *under[i], frame_layers.data.data())) return false;
        ++i;
    }
    return i == under.size();
}

// A new kept entry for spec's box over `under`, the drawn layers' data copied; its
// pixmap is still to be made and filled.
KeptBox kept_entry(const BoxSpec& spec, int x0, int y0, PixelRect area, const std::vector<const FrameLayer*>& under) {
    KeptBox k{spec, x0, y0, area, frame_layers.background, {}, {}, 0, ++kept.clock};
    k.under.reserve(under.size());
    for (const FrameLayer* l : under) {
        k.under.push_back(*l);
        if (l->kind != FrameLayer::Kind::drawn || l->data_size == 0) continue;
        const unsigned char* from = frame_layers.data.data() + l->data_at;
        k.under.back().data_at = static_cast<uint32_t>(k.data.size());
        k.data.insert(k.data.end(), from, from + l->data_size);
    }
    return k;
}

void note_box(const BoxSpec& spec, int x0, int y0, PixelRect area) {
    FrameLayer l;
    // Within the widget's own clip only part of it is drawn.
    l.kind = frame_layers.clipped ? FrameLayer::Kind::unknown : FrameLayer::Kind::box;
    l.rect = area;
    l.spec = spec;
    l.x0 = x0;
    l.y0 = y0;
    frame_layers.layers.push_back(l);
}

// Blends the box image over the words of area where it lies (top-left at x0, y0).
void blend_box_into(const BoxSpec& spec, int x0, int y0, PixelRect area, uint32_t* words) {
    const BoxImage& box = cached_box_image(spec);
    const int ox = x0 - box.margin, oy = y0 - box.margin;
    const PixelRect on = intersection_of(area, PixelRect{ox, oy, ox + box.width, oy + box.height});
    const int aw = area.x1 - area.x0;
    for (int y = on.y0; y < on.y1; ++y) {
        const uint32_t* src = box.pixels.data() + static_cast<std::size_t>(y - oy) * static_cast<std::size_t>(box.width);
        uint32_t* dst = words + static_cast<std::size_t>(y - area.y0) * static_cast<std::size_t>(aw);
        for (int x = on.x0; x < on.x1; ++x) dst[x - area.x0] = blend_pixel(src[x - ox], dst[x - area.x0]);
    }
}

// Scratch for the layers under a box; it only grows.
std::vector<const FrameLayer*> under_scratch;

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
    frame_layers.noting = keep_known_boxes && caching_enabled() && rounding_active();
    frame_layers.layers.clear();
    frame_layers.data.clear();
}

void end_frame_layers() {
    if (frame_layers.partial && frame_layers.clip_gc != nullptr)
        XSetClipMask(frame_layers.display, frame_layers.clip_gc, None);
    frame_layers.drawable = 0;
    frame_layers.clipped = false;
    frame_layers.noting = false;
    frame_layers.layers.clear();
    frame_layers.data.clear();
    frame_layers.damage.clear();
    frame_layers.partial = false;
    frame_layers.clip_gc = nullptr;
}

void limit_frame_to(Display* display, GC gc, const std::vector<PixelRect>& areas) {
    frame_layers.damage = areas;
    frame_layers.partial = true;
    frame_layers.clip_gc = gc;
    clip_for_frame(display, frame_layers.drawable, gc, nullptr);
}

void clip_for_frame(Display* display, Drawable d, GC gc, const PixelRect* within) {
    const bool on_frame = composing_on(d);
    if (on_frame) {
        frame_layers.clipped = within != nullptr;
        if (within) frame_layers.clip = *within;
    }
    if (!on_frame || !frame_layers.partial) {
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
        const PixelRect r = within ? intersection_of(a, *within) : a;
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        rects.push_back(XRectangle{static_cast<short>(r.x0), static_cast<short>(r.y0),
                                   static_cast<unsigned short>(r.x1 - r.x0), static_cast<unsigned short>(r.y1 - r.y0)});
    }
    // No rectangle at all clips everything away, as the empty meeting should.
    XSetClipRectangles(display, gc, 0, 0, rects.data(), static_cast<int>(rects.size()), Unsorted);
}

bool outside_frame_damage(Drawable d, PixelRect r) {
    if (!composing_on(d) || !frame_layers.partial) return false;
    return std::none_of(frame_layers.damage.begin(), frame_layers.damage.end(),
                        [&](const PixelRect& a) { return rects_meet(r, a); });
}

bool composing_on(Drawable d) { return d != 0 && d == frame_layers.drawable; }

void note_unknown(Drawable d, PixelRect r) {
    if (!composing_on(d) || !frame_layers.noting || r.empty()) return;
    FrameLayer l;
    l.rect = r;
    frame_layers.layers.push_back(l);
}

void note_fill(Drawable d, PixelRect r, unsigned long pixel) {
    if (!composing_on(d) || !frame_layers.noting) return;
    if (frame_layers.clipped) r = intersection_of(r, frame_layers.clip);
    if (r.empty()) return;
    FrameLayer l;
    l.kind = FrameLayer::Kind::fill;
    l.rect = r;
    l.pixel = pixel;
    frame_layers.layers.push_back(l);
}

void note_drawn(Display* display, Drawable d, GC gc, const DrawnRequest& request, PixelRect r, const void* data,
                std::size_t size) {
    if (!composing_on(d) || !frame_layers.noting) return;
    if (frame_layers.clipped) r = intersection_of(r, frame_layers.clip);
    if (r.empty()) return;
    // Xlib's copy of the GC's values: no round trip.
    XGCValues v;
    const unsigned long mask = GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth | GCLineStyle |
                               GCCapStyle | GCJoinStyle | GCFillStyle | GCArcMode | GCDashOffset | GCFont;
    const unsigned long planes =
        frame_layers.depth >= 32 ? 0xFFFFFFFFul : (1ul << static_cast<unsigned>(frame_layers.depth)) - 1;
    if (!XGetGCValues(display, gc, mask, &v) || v.function != GXcopy || v.fill_style != FillSolid ||
        (v.plane_mask & planes) != planes) {
        note_unknown(d, r);
        return;
    }
    FrameLayer l;
    l.kind = FrameLayer::Kind::drawn;
    l.rect = r;
    l.op = request.op;
    l.x0 = request.x0;
    l.y0 = request.y0;
    l.x1 = request.x1;
    l.y1 = request.y1;
    l.a = request.a;
    l.b = request.b;
    l.state.foreground = v.foreground;
    switch (request.op) {
    case DrawOp::string:
        l.state.font = v.font;
        break;
    case DrawOp::fill_arc:
        l.state.arc_mode = v.arc_mode;
        break;
    default:
        l.state.line_width = v.line_width;
        l.state.line_style = v.line_style;
        l.state.cap_style = v.cap_style;
        l.state.join_style = v.join_style;
        if (v.line_style != LineSolid) l.state.dash_offset = v.dash_offset;
        if (v.line_style == LineDoubleDash) l.state.background = v.background;
        break;
    }
    l.clipped = frame_layers.clipped;
    if (l.clipped) l.clip = frame_layers.clip;
    l.data_at = static_cast<uint32_t>(frame_layers.data.size());
    l.data_size = static_cast<uint32_t>(size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size > 0) frame_layers.data.insert(frame_layers.data.end(), bytes, bytes + size);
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
        const PixelRect r = intersection_of(l.rect, area);
        for (int y = r.y0; y < r.y1; ++y)
            std::fill_n(out.data() + static_cast<std::size_t>(y - area.y0) * static_cast<std::size_t>(aw) + (r.x0 - area.x0),
                        r.x1 - r.x0, static_cast<uint32_t>(l.pixel & 0xFFFFFFu));
    }
    blend_box_into(spec, x0, y0, area, out.data());
}

bool copy_known_box(Display* display, Drawable d, GC gc, const BoxSpec& spec, int x0, int y0, PixelRect area) {
    if (!composing_on(d) || !frame_layers.noting || area.empty()) return false;
    std::vector<const FrameLayer*>& under = under_scratch;
    bool all_known = true;
    if (!layers_under(area, under, all_known)) return false;
    auto found = std::find_if(kept.boxes.begin(), kept.boxes.end(),
                              [&](const KeptBox& k) { return kept_matches(k, spec, x0, y0, area, under); });
    if (found == kept.boxes.end()) {
        // Drawn layers are only known to the server: read back, then keep.
        if (!all_known || !make_room(area_of(area))) return false;
        KeptBox k = kept_entry(spec, x0, y0, area, under);
        // Only on a miss, so not kept: a large box's words go back to the system at once.
        std::vector<uint32_t> words;
        compose_known(frame_layers, k.under, spec, x0, y0, area, words);
        const int aw = area.x1 - area.x0, ah = area.y1 - area.y0;
        const int scr = DefaultScreen(display);
        XImage* image = XCreateImage(display, DefaultVisual(display, scr), static_cast<unsigned>(frame_layers.depth),
                                     ZPixmap, 0, reinterpret_cast<char*>(words.data()),
                                     static_cast<unsigned>(aw), static_cast<unsigned>(ah), 32, 0);
        if (image == nullptr) return false;
        image->byte_order = LSBFirst;
        k.pixmap = XCreatePixmap(display, d, static_cast<unsigned>(aw), static_cast<unsigned>(ah),
                                 static_cast<unsigned>(frame_layers.depth));
        // A GC of its own: the caller's may be clipped, and the kept words must be whole.
        GC put_gc = XCreateGC(display, k.pixmap, 0, nullptr);
        XPutImage(display, k.pixmap, put_gc, image, 0, 0, 0, 0, static_cast<unsigned>(aw), static_cast<unsigned>(ah));
        XFreeGC(display, put_gc);
        image->data = nullptr;
        XDestroyImage(image);
        kept.pixels += area_of(area);
        kept.boxes.push_back(std::move(k));
        found = kept.boxes.end() - 1;
    }
    found->used = ++kept.clock;
    copy_from_pixmap_quietly(display, found->pixmap, d, gc, 0, 0, area.x1 - area.x0, area.y1 - area.y0, area.x0,
                             area.y0);
    note_box(spec, x0, y0, area);
    return true;
}

void note_read_back_box(Display* display, Drawable d, const BoxSpec& spec, int x0, int y0, PixelRect area) {
    if (!composing_on(d) || !frame_layers.noting || area.empty()) return;
    std::vector<const FrameLayer*>& under = under_scratch;
    bool all_known = true;
    // Within the widget's own clip the frame holds only part of the blend.
    if (!frame_layers.clipped && frame_owns(area) &&
        layers_under(area, under, all_known) && make_room(area_of(area))) {
        KeptBox k = kept_entry(spec, x0, y0, area, under);
        const int aw = area.x1 - area.x0, ah = area.y1 - area.y0;
        k.pixmap = XCreatePixmap(display, d, static_cast<unsigned>(aw), static_cast<unsigned>(ah),
                                 static_cast<unsigned>(frame_layers.depth));
        XGCValues quiet;
        quiet.graphics_exposures = False;
        GC copy_gc = XCreateGC(display, k.pixmap, GCGraphicsExposures, &quiet);
        XCopyArea(display, d, k.pixmap, copy_gc, area.x0, area.y0, static_cast<unsigned>(aw),
                  static_cast<unsigned>(ah), 0, 0);
        XFreeGC(display, copy_gc);
        kept.pixels += area_of(area);
        kept.boxes.push_back(std::move(k));
    }
    note_box(spec, x0, y0, area);
}

std::size_t kept_box_pixmaps() { return kept.boxes.size(); }

