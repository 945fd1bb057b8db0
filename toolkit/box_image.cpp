// Rasteriser of composited boxes (signed distance to a rounded rectangle, smoothstep
// shadow, one-pixel coverage ramp) and the integer blend of its pixels.
#include "toolkit/box_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Turns a BoxSpec into pixels and blends finished pixels. Both render functions share rasterise,
// which walks the box plus its margin and hands a lambda each row's gradient colour and the
// pixel's box coordinates; the lambda takes the flat interior shortcut or asks edge_terms for
// coverage and shadow. The straight-alpha variant keeps those as alpha and then measures its
// opaque and visible rectangles, while the opaque variant mixes them into the backdrop. The row
// functions at the end need only words, not a spec. Nothing is kept between calls.
constexpr uint64_t hash_seed = 1469598103934665603ull;
constexpr uint64_t hash_prime = 0x100000001b3ull;

// The multiplication wraps at 64 bits and the result depends on the order of folding, so
// box_spec_hash must feed the fields in one fixed order.
uint64_t fold(uint64_t h, uint64_t v) {
    return (h ^ v) * hash_prime;
}

uint64_t fold_int(uint64_t h, int v) {
    return fold(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
}

uint64_t pack_key(Rgb c) {
    return static_cast<uint64_t>(static_cast<int64_t>((c.r << 16) | (c.g << 8) | c.b));
}

int round_channel(double v) {
    return static_cast<int>(std::lround(v));
}

// Channels are masked, not clamped: 256 becomes 0. The top byte stays 0 so that callers can OR an
// alpha into it.
uint32_t pack_rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
}

uint32_t pack_rgb(Rgb c) {
    return pack_rgb(c.r, c.g, c.b);
}

// qx and qy are offsets from the corner circle's centre, folded into one quadrant. The result is
// negative inside, 0 on the outline and positive outside: offsets 3 and 4 with radius 4 give 5 - 4
// = 1. With both offsets negative, the larger one, nearer its edge, decides.
double sdf(double qx, double qy, double radius) {
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// What every pixel outside the interior needs: shadow alpha sa, distance d and
// coverage c of the box at pixel centre (cx, cy).
struct EdgeTerms {
    double sa = 0;
    double d = 0;
    double c = 0;
};

EdgeTerms edge_terms(const BoxSpec& s, double cx, double cy) {
    const double half_w = s.width / 2.0;
    const double half_h = s.height / 2.0;
    const double r = s.radius;
    const double qx = std::fabs(cx - half_w) - (half_w - r);
    EdgeTerms e;
    if (s.shadow_alpha > 0) {
        const double qs = std::fabs(cy - s.shadow_offset - half_h) - (half_h - r);
        // A blur of 0 would divide by zero below; 1 gives a one-pixel ramp instead.
        const double blur = s.shadow_blur > 0 ? s.shadow_blur : 1.0;
        // t is 0.5 on the shadow's own outline. With blur 8 it reaches 1 four pixels inside and 0
        // four pixels outside; two pixels outside, t = 0.25 gives a factor of about 0.16.
        const double t = 0.5 - sdf(qx, qs, r) / blur;
        const double factor = t <= 0 ? 0.0 : t >= 1 ? 1.0 : t * t * (3 - 2 * t);
        e.sa = s.shadow_alpha * factor;
    }
    const double qy = std::fabs(cy - half_h) - (half_h - r);
    e.d = sdf(qx, qy, r);
    // Pixel centres lie half a pixel from a straight edge, so d is -0.5 or 0.5 there and coverage
    // is exactly 1 or 0. Partial values come from the rounded corners.
    e.c = std::clamp(0.5 - e.d, 0.0, 1.0);
    return e;
}

// The row colour moved toward the border colour inside the border band.
Rgb border_mix(const BoxSpec& s, Rgb row, double d) {
    // Also keeps a zero border width out of the division below.
    if (s.border_width <= 0 || d <= -s.border_width) return row;
    // k grows from 0 at the band's inner side to 1 at the outline: width 2 and d = -0.5 give 0.75.
    const double k = std::clamp((d + s.border_width) / s.border_width, 0.0, 1.0);
    return Rgb{round_channel(row.r + (s.border.r - row.r) * k), round_channel(row.g + (s.border.g - row.g) * k),
               round_channel(row.b + (s.border.b - row.b) * k)};
}

// Must accept only pixels where the slow path would give full coverage and no border tint, since
// callers then write the row colour directly. For 20 x 10, radius 4 and border 1 it accepts x 5 to
// 14 and y 2 to 7.
bool in_interior(const BoxSpec& s, int x, int y) {
    const int w = s.width, h = s.height, r = s.radius, bw = s.border_width;
    return r < x && x < w - r - 1 && bw < y && y < h - bw - 1 && bw < x && x < w - bw - 1;
}

// Fills an image of spec's size; pixel(row colour, x, y) gives each value.
template <typename PixelFn>
BoxImage rasterise(const BoxSpec& s, PixelFn pixel) {
    BoxImage img;
    img.spec = s;
    img.margin = box_margin(s);
    img.width = s.width + 2 * img.margin;
    img.height = s.height + 2 * img.margin;
    img.hash = box_spec_hash(s);
    img.pixels.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height), 0);
    for (int row = 0; row < img.height; ++row) {
        // Negative in the top margin; box_row_color clamps such rows to the top colour.
        const int y = row - img.margin;
        const Rgb colour = box_row_color(s, y);
        uint32_t* out = img.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(img.width);
        for (int col = 0; col < img.width; ++col) out[col] = pixel(colour, col - img.margin, y);
    }
    return img;
}

}  // namespace

// The margin is the same on all sides, so the offset counts by size whatever its sign: offset -3
// and blur 8 give 13.
int shadow_margin(int shadow_offset, int shadow_blur) { return std::abs(shadow_offset) + shadow_blur + 2; }

int box_margin(const BoxSpec& spec) {
    return spec.shadow_alpha > 0 ? shadow_margin(spec.shadow_offset, spec.shadow_blur) : 2;
}

uint64_t box_spec_hash(const BoxSpec& s) {
    uint64_t h = hash_seed;
    for (int v : {s.width, s.height, s.radius, s.border_width, s.shadow_offset, s.shadow_blur}) h = fold_int(h, v);
    // 0.0 and -0.0 compare equal in BoxSpec, so both must fold to the same value.
    const uint64_t d = s.shadow_alpha == 0.0 ? 0 : static_cast<uint64_t>(std::hash<double>{}(s.shadow_alpha));
    h = fold(h, d);
    for (const Rgb& c : {s.top, s.bottom, s.border, s.backdrop}) h = fold(h, pack_key(c));
    return h;
}

Rgb box_row_color(const BoxSpec& s, int y) {
    double f = 0;
    // A box one row high would divide by zero, so f stays 0 and the top colour is used.
    if (s.height >= 2) f = std::clamp(static_cast<double>(y) / (s.height - 1), 0.0, 1.0);
    return Rgb{round_channel(s.top.r + (s.bottom.r - s.top.r) * f), round_channel(s.top.g + (s.bottom.g - s.top.g) * f),
               round_channel(s.top.b + (s.bottom.b - s.top.b) * f)};
}

uint32_t box_edge_pixel_rgba(const BoxSpec& s, Rgb row, double cx, double cy) {
    const EdgeTerms e = edge_terms(s, cx, cy);
    if (e.c == 0) {
        if (e.sa <= 0) return 0;
        // Outside the box only the shadow remains: black, with its strength as alpha.
        return static_cast<uint32_t>(std::lround(255 * e.sa)) << 24;
    }
    const double a = e.c + e.sa * (1 - e.c);
    const Rgb colour = border_mix(s, row, e.d);
    // The black shadow adds no colour, so the box colour is weighted by its share of the total
    // alpha. With c and sa both 0.5, a is 0.75 and a channel of 240 is stored as 160. Here c is
    // above 0, so a is too.
    const double scale = e.c / a;
    return (static_cast<uint32_t>(std::lround(255 * a)) << 24) |
           pack_rgb(round_channel(colour.r * scale), round_channel(colour.g * scale), round_channel(colour.b * scale));
}

PixelRect largest_opaque_rect(const uint32_t* pixels, int width, int height) {
    // Row by row, the largest rectangle under the histogram of opaque runs ending
    // in that row (a stack of columns of rising height).
    std::vector<int> run(static_cast<std::size_t>(std::max(width, 0)), 0);
    std::vector<int> rising;
    PixelRect best;
    long long best_area = 0;
    for (int row = 0; row < height; ++row) {
        const uint32_t* line = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int col = 0; col < width; ++col) {
            int& r = run[static_cast<std::size_t>(col)];
            r = (line[col] >> 24) == 255 ? r + 1 : 0;
        }
        rising.clear();
        // The extra step at col == width has height 0, which empties the stack and measures the
        // rectangles that reach the right edge.
        for (int col = 0; col <= width; ++col) {
            const int h = col < width ? run[static_cast<std::size_t>(col)] : 0;
            // Equal heights are popped too; the last of them measures the full span. Runs 2, 3, 3
            // first give area 3 for column 1, then 6 for columns 1 and 2.
            while (!rising.empty() && run[static_cast<std::size_t>(rising.back())] >= h) {
                const int tall = run[static_cast<std::size_t>(rising.back())];
                rising.pop_back();
                const int left = rising.empty() ? 0 : rising.back() + 1;
                const long long area = static_cast<long long>(tall) * (col - left);
                if (area > best_area) {
                    best_area = area;
                    best = PixelRect{left, row - tall + 1, col, row + 1};
                }
            }
            rising.push_back(col);
        }
    }
    return best;
}

PixelRect visible_bounds(const uint32_t* pixels, int width, int height) {
    // Starts inverted, so the first visible pixel sets all four sides and an image without one
    // still counts as empty.
    PixelRect b{width, height, 0, 0};
    for (int row = 0; row < height; ++row) {
        const uint32_t* line = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int col = 0; col < width; ++col) {
            if ((line[col] >> 24) == 0) continue;
            b.x0 = std::min(b.x0, col);
            b.x1 = std::max(b.x1, col + 1);
            b.y0 = std::min(b.y0, row);
            b.y1 = row + 1;
        }
    }
    return b.empty() ? PixelRect{} : b;
}

BoxImage render_box_rgba(const BoxSpec& s) {
    BoxImage img = rasterise(s, [&s](Rgb row, int x, int y) {
        if (in_interior(s, x, y)) return 0xFF000000u | pack_rgb(row);
        return box_edge_pixel_rgba(s, row, x + 0.5, y + 0.5);
    });
    // Both scans read the alpha bytes, so they must follow the complete rasterising pass.
    img.opaque = largest_opaque_rect(img.pixels.data(), img.width, img.height);
    img.visible = visible_bounds(img.pixels.data(), img.width, img.height);
    return img;
}

BoxImage render_box_opaque(const BoxSpec& s) {
    return rasterise(s, [&s](Rgb row, int x, int y) {
        if (in_interior(s, x, y)) return pack_rgb(row);
        const EdgeTerms e = edge_terms(s, x + 0.5, y + 0.5);
        const Rgb& b = s.backdrop;
        // A black shadow over the backdrop is a plain scaling: 200 with sa 0.25 becomes 150. The
        // box colour is then mixed in by coverage.
        const Rgb shadowed{round_channel(b.r - b.r * e.sa), round_channel(b.g - b.g * e.sa),
                           round_channel(b.b - b.b * e.sa)};
        if (e.c <= 0) return pack_rgb(shadowed);
        const Rgb colour = border_mix(s, row, e.d);
        return pack_rgb(round_channel(shadowed.r + (colour.r - shadowed.r) * e.c),
                        round_channel(shadowed.g + (colour.g - shadowed.g) * e.c),
                        round_channel(shadowed.b + (colour.b - shadowed.b) * e.c));
    });
}

namespace {

uint32_t load_le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

#if defined(__SSE2__)
// Two pixels widened to 16-bit channels: s * a + d * (255 - a), at most 255 * 255, then
// divided by 255 as (x + 1 + (x >> 8)) >> 8, which is exact below 65535.
__m128i blend_two(__m128i s, __m128i d) {
    // 0xFF selects lane 3, the alpha, for all four lanes of each pixel.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The low 16 bits of each product suffice because the sum is at most 65025. The alpha lane is
    // blended as well, and blend_row masks it off.
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
#endif

}  // namespace

void blend_row(const uint32_t* src, const unsigned char* under, uint32_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + 4 * static_cast<std::size_t>(i)));
        const __m128i lo = blend_two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blend_two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
    }
#endif
    // Finishes the last zero to three pixels, or the whole row without SSE2. It must round like
    // the vector path, or a pixel's colour would depend on its column.
    for (; i < n; ++i) out[i] = blend_pixel(src[i], load_le32(under + 4 * static_cast<std::size_t>(i)));
}

void opaque_row(const uint32_t* src, uint32_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(s, rgb));
    }
#endif
    for (; i < n; ++i) out[i] = src[i] & 0xFFFFFFu;
}
