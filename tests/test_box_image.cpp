// Properties of the box rasteriser, the blend formula, the box key hash and the box
// image cache; pure, no X server.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "toolkit/box_cache.h"
#include "toolkit/box_image.h"

// Readable failure messages for the rectangles.
void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}

namespace {

// A 180 x 34 button with the rounded look's defaults at strength 1.
BoxSpec button_spec(double shadow_alpha = 0.45) {
    // Top and bottom differ by 40 in each channel, so a gradient step worked out for red holds for
    // green and blue too. The backdrop is what the opaque variant paints around the box, and it is
    // part of the key as well.
    BoxSpec s;
    s.width = 180;
    s.height = 34;
    s.radius = 8;
    s.border_width = 1;
    s.shadow_offset = 6;
    s.shadow_blur = 16;
    s.shadow_alpha = shadow_alpha;
    s.top = Rgb{60, 120, 200};
    s.bottom = Rgb{20, 80, 160};
    s.border = Rgb{230, 230, 230};
    s.backdrop = Rgb{13, 17, 23};
    return s;
}

uint32_t at(const BoxImage& img, int col, int row) {
    // Column and row count from the image's corner, margin included: box pixel (x, y) is at
    // (margin + x, margin + y). There is no range check.
    return img.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(img.width) +
                      static_cast<std::size_t>(col)];
}

uint32_t alpha(uint32_t p) {
    return p >> 24;
}

// A mask image from rows of '#' (opaque), '+' (partly transparent) and '.' (clear).
struct Mask {
    // Pixels are stored row by row without padding, width times height of them.
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
Mask mask(std::initializer_list<const char*> rows) {
    Mask m;
    for (const char* row : rows) {
        const std::string r = row;
        // The width is overwritten by each row, so all rows of a mask must have the same length.
        m.width = static_cast<int>(r.size());
        ++m.height;
        for (char c : r) m.pixels.push_back(c == '#' ? 0xFF102030u : c == '+' ? 0x7F102030u : 0u);
    }
    return m;
}

long long area(const PixelRect& r) {
    // The far edges are exclusive, so the width is x1 - x0 with no 1 added. The cast comes before
    // the product, which is then computed in long long.
    return r.empty() ? 0 : static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0);
}

// An empty rectangle gives true, so callers that need a real one must check for that separately.
// The rectangle has to lie inside the image, as the pixels are read without a range check.
bool all_alpha(const uint32_t* pixels, int width, const PixelRect& r, uint32_t a) {
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (alpha(pixels[y * width + x]) != a) return false;
    return true;
}

// The largest opaque area by trying every rectangle.
long long brute_force_opaque_area(const Mask& m) {
    // Stays 0 when no pixel is opaque, which matches the area of an empty rectangle. The end
    // coordinates run up to and including the image size because they are exclusive.
    long long best = 0;
    for (int y0 = 0; y0 < m.height; ++y0)
        for (int y1 = y0 + 1; y1 <= m.height; ++y1)
            for (int x0 = 0; x0 < m.width; ++x0)
                for (int x1 = x0 + 1; x1 <= m.width; ++x1)
                    if (all_alpha(m.pixels.data(), m.width, {x0, y0, x1, y1}, 255))
                        best = std::max(best, area({x0, y0, x1, y1}));
    return best;
}

uint32_t rgb_of(Rgb c) {
    // The top byte is 0, so pixels that carry an alpha must be masked with 0xFFFFFF before they
    // are compared with this.
    return static_cast<uint32_t>((c.r << 16) | (c.g << 8) | c.b);
}

}  // namespace

TEST(BoxImage, SizeAndMargin) {
    struct Case {
        int width, height, offset, blur;
        double shadow_alpha;
        int margin, image_w, image_h;
    };
    // With a shadow the margins add up as 6 + 16 + 2 = 24, taking the offset without its sign;
    // with shadow alpha 0 only the 2 remains. The image grows by twice the margin: 180 + 48 = 228
    // and 34 + 48 = 82.
    const Case cases[] = {
        {180, 34, 6, 16, 0.45, 24, 228, 82},
        {180, 34, 6, 16, 0.0, 2, 184, 38},
        {180, 34, -6, 16, 0.225, 24, 228, 82},  // an upward shadow needs the same margin
        {920, 175, 6, 16, 0.45, 24, 968, 223},
    };
    for (const Case& c : cases) {
        BoxSpec s = button_spec(c.shadow_alpha);
        s.width = c.width;
        s.height = c.height;
        s.shadow_offset = c.offset;
        s.shadow_blur = c.blur;
        EXPECT_EQ(box_margin(s), c.margin) << c.width << "x" << c.height << " sa " << c.shadow_alpha;
        const BoxImage img = render_box_rgba(s);
        EXPECT_EQ(img.margin, c.margin);
        EXPECT_EQ(img.width, c.image_w);
        EXPECT_EQ(img.height, c.image_h);
        EXPECT_EQ(img.pixels.size(), static_cast<std::size_t>(c.image_w) * static_cast<std::size_t>(c.image_h));
        EXPECT_EQ(img.hash, box_spec_hash(s));
    }
}

TEST(BoxImage, RowColoursRunFromTopToBottomAndClampOutside) {
    const BoxSpec s = button_spec();
    // Rows outside the box take the nearest end colour instead of continuing the gradient.
    EXPECT_EQ(box_row_color(s, -5), s.top);
    EXPECT_EQ(box_row_color(s, 0), s.top);
    EXPECT_EQ(box_row_color(s, 33), s.bottom);
    EXPECT_EQ(box_row_color(s, 40), s.bottom);
    // Row 11 of 34: f = 1/3, 60 - 40/3 = 46.67 -> 47.
    EXPECT_EQ(box_row_color(s, 11), (Rgb{47, 107, 187}));
    BoxSpec flat = s;
    // With one row the divisor height - 1 would be 0, so this height is a case of its own and must
    // give the top colour.
    flat.height = 1;
    EXPECT_EQ(box_row_color(flat, 0), s.top);
}

TEST(BoxImage, PixelCentredOnTheEdgeIsBorderColourAtHalfAlpha) {
    // Without a shadow the alpha is the box's coverage alone: 0.5 * 255 = 127.5, rounded up to
    // 128.
    const BoxSpec s = button_spec(0.0);
    // Centre (0, H/2) is on the left edge: d = 0, coverage 0.5, border weight 1.
    const uint32_t p = box_edge_pixel_rgba(s, box_row_color(s, 17), 0.0, 17.0);
    EXPECT_EQ(alpha(p), 128u);
    EXPECT_EQ(p & 0xFFFFFFu, rgb_of(s.border));
}

TEST(BoxImage, WithoutShadowOutsideIsTransparentAndEdgesKeepTheirColour) {
    BoxSpec s = button_spec(0.0);
    // Fill and border share one colour, so a pixel of another colour can only come from coverage
    // leaking into the channels.
    s.top = s.bottom = s.border = Rgb{200, 100, 50};
    const BoxImage img = render_box_rgba(s);
    const int m = img.margin;
    int partial = 0;
    for (int row = 0; row < img.height; ++row) {
        for (int col = 0; col < img.width; ++col) {
            const uint32_t p = at(img, col, row);
            const int x = col - m, y = row - m;
            if (x < 0 || x >= s.width || y < 0 || y >= s.height) {
                EXPECT_EQ(p, 0u) << "outside the box at " << x << "," << y;
                continue;
            }
            if (alpha(p) == 0) {
                // A clear pixel must be zero as a whole, not a colour with alpha 0.
                EXPECT_EQ(p, 0u);
                continue;
            }
            // Coverage lives in the alpha only: the colour is not scaled by it.
            EXPECT_EQ(p & 0xFFFFFFu, rgb_of(s.top)) << x << "," << y;
            if (alpha(p) < 255) ++partial;
        }
    }
    // Makes sure the loop met pixels with partial alpha; with hard corners the colour check above
    // would prove little.
    EXPECT_GT(partial, 0) << "corners are anti-aliased";
    EXPECT_EQ(at(img, m, m), 0u) << "the box's own corner pixel lies outside the rounded shape";
}

TEST(BoxImage, ShadowBelowTheBoxIsBlackWithPartialAlpha) {
    const BoxSpec s = button_spec();
    const BoxImage img = render_box_rgba(s);
    const int m = img.margin;
    // The middle column is far from the rounded corners. The twelve rows checked below the box lie
    // inside the margin of 24.
    const int col = m + s.width / 2;
    for (int y = s.height; y < s.height + 12; ++y) {
        const uint32_t p = at(img, col, m + y);
        EXPECT_EQ(p & 0xFFFFFFu, 0u) << "row " << y;
        EXPECT_GT(alpha(p), 0u) << "row " << y;
        EXPECT_LT(alpha(p), 255u) << "row " << y;
    }
    EXPECT_EQ(at(img, 0, 0), 0u) << "far corner of the margin is clear";
}

TEST(BoxImage, InteriorIsOpaqueInTheRowColour) {
    for (double sa : {0.0, 0.45}) {
        const BoxSpec s = button_spec(sa);
        const BoxImage img = render_box_rgba(s);
        const int m = img.margin;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                // The corner squares, 8 by 8 here, hold the arcs and their partly covered pixels,
                // so they are left out.
                const bool in_corner = (x < s.radius || x >= s.width - s.radius) &&
                                       (y < s.radius || y >= s.height - s.radius);
                if (in_corner) continue;
                const uint32_t p = at(img, m + x, m + y);
                ASSERT_EQ(alpha(p), 255u) << x << "," << y << " sa " << sa;
                // The two outermost pixels on each side can be mixed with the border colour. They
                // must be opaque, but only pixels further in must have the pure row colour.
                if (x > 1 && x < s.width - 2 && y > 1 && y < s.height - 2) {
                    ASSERT_EQ(p & 0xFFFFFFu, rgb_of(box_row_color(s, y))) << x << "," << y;
                }
            }
        }
    }
}

TEST(BoxImage, LeftRightSymmetricAndAlphaNeverRisesOutward) {
    for (double sa : {0.0, 0.45}) {
        BoxSpec s = button_spec(sa);
        // With the shadow the image is 61 + 48 = 109 wide and column 54 is its own mirror image,
        // which gives the outward walk below an exact starting point.
        s.width = 61;  // odd: the centre is a pixel
        const BoxImage img = render_box_rgba(s);
        for (int row = 0; row < img.height; ++row) {
            for (int col = 0; col < img.width; ++col)
                ASSERT_EQ(at(img, col, row), at(img, img.width - 1 - col, row)) << col << "," << row;
            // Only the right half is walked: the mirror check above has already tied the left half
            // to it.
            for (int col = img.width / 2; col + 1 < img.width; ++col)
                ASSERT_GE(alpha(at(img, col, row)), alpha(at(img, col + 1, row))) << col << "," << row << " sa " << sa;
        }
    }
}

TEST(BoxImage, OpaqueVariantPaintsTheShadowedBackdrop) {
    const BoxSpec s = button_spec();
    const BoxImage img = render_box_opaque(s);
    const int m = img.margin;
    EXPECT_EQ(img.width, 228);
    // This variant leaves the top byte at 0 although each pixel is fully painted, so alpha says
    // nothing about coverage here.
    for (uint32_t p : img.pixels) ASSERT_EQ(alpha(p), 0u);
    EXPECT_EQ(at(img, 0, 0), rgb_of(s.backdrop));
    EXPECT_EQ(at(img, m + 90, m + 17), rgb_of(box_row_color(s, 17)));
    // Straight left edge: full coverage, colour half way to the border.
    const Rgb row = box_row_color(s, 17);
    // The added 1 rounds halves up. Red is 39 in row 17, so the edge has (39 + 230 + 1) / 2 = 135.
    const Rgb half{(row.r + s.border.r + 1) / 2, (row.g + s.border.g + 1) / 2, (row.b + s.border.b + 1) / 2};
    EXPECT_EQ(at(img, m, m + 17), rgb_of(half));
    // The black shadow falls on the backdrop here, so the channels must drop below the backdrop's
    // own values.
    const uint32_t below = at(img, m + 90, m + s.height + 3);
    EXPECT_LT(below & 0xFFu, static_cast<uint32_t>(s.backdrop.b));
    EXPECT_LT((below >> 16) & 0xFFu, static_cast<uint32_t>(s.backdrop.r));
}

TEST(BoxImage, BlendIsIntegerAndTruncates) {
    struct Case {
        uint32_t s, d, want;
    };
    // Source and destination are weighted by a and 255 - a, and fractions are dropped. In the
    // fourth case red is 255 * 128 / 255 = 128 and blue is 127. The top byte of the result is 0
    // whatever the two inputs carry.
    const Case cases[] = {
        {0xFF123456u, 0x00ABCDEFu, 0x123456u},  // opaque source replaces
        {0x00123456u, 0xFFABCDEFu, 0xABCDEFu},  // transparent keeps d without its top byte
        {0x80FFFFFFu, 0x00000000u, 0x808080u},  // 255 * 128 / 255
        {0x80FF0000u, 0x000000FFu, 0x80007Fu},  // 255 * 127 / 255 = 127
        {0x80010101u, 0x00000000u, 0x000000u},  // 128 / 255 truncates to 0
        {0x01FFFFFFu, 0x00000000u, 0x010101u},
        {0xFE000000u, 0x00FFFFFFu, 0x010101u},  // 255 * 1 / 255
    };
    for (const Case& c : cases) EXPECT_EQ(blend_pixel(c.s, c.d), c.want) << std::hex << c.s << " over " << c.d;
}

TEST(BoxImage, SpecHashFoldsEveryFieldFromTheSeed) {
    constexpr uint64_t prime = 0x100000001b3ull;
    // All fields zero: eleven folds of 0 (six ints, the zero double, four colours).
    uint64_t want = 1469598103934665603ull;
    // Folding in a 0 leaves the value as it is before the multiplication, so each empty field
    // contributes just one factor. The unsigned product wraps around, as the hash expects.
    for (int i = 0; i < 11; ++i) want *= prime;
    EXPECT_EQ(box_spec_hash(BoxSpec{}), want);

    BoxSpec negative;
    negative.width = -1;  // sign-extended: folds 0xFFFFFFFFFFFFFFFF
    // The width is the first field folded in, so its bits meet the bare seed; the ten
    // multiplications after it stand for the remaining zero fields.
    uint64_t neg = (1469598103934665603ull ^ ~0ull) * prime;
    for (int i = 0; i < 10; ++i) neg *= prime;
    EXPECT_EQ(box_spec_hash(negative), neg);

    const BoxSpec base = button_spec();
    BoxSpec other = base;
    EXPECT_EQ(box_spec_hash(other), box_spec_hash(base));
    other.shadow_alpha = 0.225;
    EXPECT_NE(box_spec_hash(other), box_spec_hash(base));
    // Going back to the base first leaves the backdrop as the only difference, and there by a
    // single step from 23 to 24.
    other = base;
    other.backdrop.b = 24;
    EXPECT_NE(box_spec_hash(other), box_spec_hash(base));
}

TEST(BoxCache, OneImagePerAppearanceAndEmptiedPastTheLimit) {
    // The cache is shared by the whole program, so sizes are compared with the count found here.
    // The two specs cached next must not have been cached by an earlier test, or the count would
    // not grow.
    const std::size_t before = box_cache_size();
    const BoxImage& first = cached_box_image(button_spec());
    EXPECT_EQ(box_cache_size(), before + 1);
    const BoxImage& again = cached_box_image(button_spec());
    // The same address, not just equal pixels: a hit must hand out the stored image.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(box_cache_size(), before + 1);
    cached_box_image(button_spec(0.225));
    EXPECT_EQ(box_cache_size(), before + 2);

    // Fill to 1025 distinct images; the next new one empties the table first.
    BoxSpec s = button_spec();
    // Tiny boxes without a shadow keep the fill cheap: 3 by 3 plus a margin of 2 makes images of 7
    // by 7.
    s.width = 3;
    s.height = 3;
    s.shadow_alpha = 0;
    int k = 0;
    while (box_cache_size() < 1025) {
        // The counter is spread over red and green, so the keys stay distinct past 255: k = 256
        // gives {0, 1, 7}.
        s.top = Rgb{k & 0xFF, (k >> 8) & 0xFF, 7};
        ++k;
        cached_box_image(s);
    }
    cached_box_image(s);  // a hit changes nothing
    // The table is already past the limit of 1024 here, so this shows that only a miss empties it.
    EXPECT_EQ(box_cache_size(), 1025u);
    // The loop raised k after its last use, so this colour has not been cached yet.
    s.top = Rgb{k & 0xFF, (k >> 8) & 0xFF, 7};
    const BoxImage& fresh = cached_box_image(s);
    // The table is emptied before the new image goes in, which leaves that image as the only entry
    // and its reference usable.
    EXPECT_EQ(box_cache_size(), 1u);
    EXPECT_EQ(fresh.spec, s);
}

TEST(BoxImage, LargestOpaqueRectOfHandMadeMasks) {
    struct Case {
        const char* what;
        Mask m;
        PixelRect want;
    };
    // The shapes make full height and full width compete. The tall bar has 2 * 5 = 10 against 6
    // for the wide row; the taller rounded mask has 4 * 4 = 16 against 6 * 2 = 12; the wider one
    // has 10 * 2 = 20 against 4 * 4 = 16. In the last two cases areas tie, and the leftmost
    // rectangle is wanted.
    const Case cases[] = {
        {"all clear", mask({"...", "..."}), {}},
        {"partly transparent is not opaque", mask({"+++", "+++"}), {}},
        {"one pixel", mask({"...", ".#.", "..."}), {1, 1, 2, 2}},
        {"whole image", mask({"###", "###"}), {0, 0, 3, 2}},
        {"tall bar beats the wide one", mask({"..##..", "######", "..##..", "..##..", "..##.."}), {2, 0, 4, 5}},
        {"rounded corners, taller than wide", mask({"+####+", "######", "######", "+####+"}), {1, 0, 5, 4}},
        {"rounded corners, wider than tall",
         mask({"+++####+++", "##########", "##########", "+++####+++"}),
         {0, 1, 10, 3}},
        {"first of equal areas", mask({"##.##"}), {0, 0, 2, 1}},
        {"hole", mask({"#####", "##.##", "#####"}), {0, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(largest_opaque_rect(c.m.pixels.data(), c.m.width, c.m.height), c.want) << c.what;
    }
}

TEST(BoxImage, LargestOpaqueRectMatchesTryingEveryRectangle) {
    // Each run tries other masks. The trace puts the seed into the failure message, so a failing
    // run can be repeated with it.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        Mask m;
        // At most 9 by 8 pixels means at most 45 * 36 = 1620 rectangles for the brute force to
        // try.
        m.width = 1 + static_cast<int>(random() % 9);
        m.height = 1 + static_cast<int>(random() % 8);
        const unsigned clear_share = random() % 4;  // of 8
        // The pixels that are not opaque have alpha 0x40 instead of 0, so treating any visible
        // pixel as opaque would fail. A share of 0 gives a fully opaque mask.
        for (int i = 0; i < m.width * m.height; ++i) m.pixels.push_back(random() % 8 < clear_share ? 0x40000000u : 0xFF000000u);
        const PixelRect got = largest_opaque_rect(m.pixels.data(), m.width, m.height);
        ASSERT_TRUE(all_alpha(m.pixels.data(), m.width, got, 255)) << "round " << round;
        // Areas are compared, not rectangles, because several can tie for the largest. The check
        // before this one is still needed to show that the one returned is opaque.
        ASSERT_EQ(area(got), brute_force_opaque_area(m)) << "round " << round;
    }
}

TEST(BoxImage, VisibleBoundsHoldEveryNonTransparentPixel) {
    EXPECT_EQ(visible_bounds(mask({"...", "..."}).pixels.data(), 3, 2), PixelRect{});
    // The partly transparent pixel at (2, 1) counts as visible. Together with (4, 2) it gives {2,
    // 1, 5, 3}, with exclusive far edges.
    const Mask m = mask({".....", "..+..", "....#", "....."});
    EXPECT_EQ(visible_bounds(m.pixels.data(), m.width, m.height), (PixelRect{2, 1, 5, 3}));
}

// The rectangles recorded with a rasterised box are exact: the opaque one cannot
// grow by a row or column, the visible one cannot shrink.
TEST(BoxImage, RasterisedBoxRecordsItsOpaqueAndVisibleRectangles) {
    struct Case {
        int width, height, radius;
        double shadow_alpha;
    };
    const Case cases[] = {{180, 34, 8, 0.45}, {920, 175, 17, 0.45}, {180, 34, 8, 0.0}, {60, 40, 0, 0.225}, {5, 4, 2, 0.45}};
    for (const Case& c : cases) {
        BoxSpec s = button_spec(c.shadow_alpha);
        s.width = c.width;
        s.height = c.height;
        s.radius = c.radius;
        const BoxImage img = render_box_rgba(s);
        const uint32_t* px = img.pixels.data();
        const PixelRect& o = img.opaque;
        const PixelRect& v = img.visible;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " sa " + std::to_string(c.shadow_alpha));
        EXPECT_EQ(area(o), area(largest_opaque_rect(px, img.width, img.height)));
        // Needed before the checks below, since an empty rectangle would pass the opacity check.
        ASSERT_FALSE(o.empty());
        EXPECT_TRUE(all_alpha(px, img.width, o, 255));
        // Each side is tested with a strip one pixel thick just outside the rectangle, which must
        // hold a pixel that is not opaque. At the image's edge there is no such strip, and the
        // first half of the condition avoids reading it.
        EXPECT_TRUE(o.x0 == 0 || !all_alpha(px, img.width, {o.x0 - 1, o.y0, o.x0, o.y1}, 255));
        EXPECT_TRUE(o.x1 == img.width || !all_alpha(px, img.width, {o.x1, o.y0, o.x1 + 1, o.y1}, 255));
        EXPECT_TRUE(o.y0 == 0 || !all_alpha(px, img.width, {o.x0, o.y0 - 1, o.x1, o.y0}, 255));
        EXPECT_TRUE(o.y1 == img.height || !all_alpha(px, img.width, {o.x0, o.y1, o.x1, o.y1 + 1}, 255));
        // A wide box keeps all but its corner columns.
        if (c.width > 100) {
            // For the 180 wide box this means at least 180 - 16 = 164 columns.
            EXPECT_GE(o.x1 - o.x0, c.width - 2 * c.radius);
        }

        ASSERT_FALSE(v.empty());
        for (int row = 0; row < img.height; ++row)
            for (int col = 0; col < img.width; ++col)
                if (col < v.x0 || col >= v.x1 || row < v.y0 || row >= v.y1) {
                    ASSERT_EQ(px[row * img.width + col], 0u) << col << "," << row;
                }
        // Each outermost column and row must hold at least one pixel that is not clear, otherwise
        // the rectangle could be smaller.
        EXPECT_FALSE(all_alpha(px, img.width, {v.x0, v.y0, v.x0 + 1, v.y1}, 0));
        EXPECT_FALSE(all_alpha(px, img.width, {v.x1 - 1, v.y0, v.x1, v.y1}, 0));
        EXPECT_FALSE(all_alpha(px, img.width, {v.x0, v.y0, v.x1, v.y0 + 1}, 0));
        EXPECT_FALSE(all_alpha(px, img.width, {v.x0, v.y1 - 1, v.x1, v.y1}, 0));
    }
    const BoxImage flat = render_box_opaque(button_spec());
    EXPECT_TRUE(flat.opaque.empty() && flat.visible.empty()) << "the opaque variant records none";
}

// Every source alpha and channel over every destination channel, the destination's
// top byte set, at odd lengths and an unaligned destination.
TEST(BoxImage, BlendRowEqualsBlendPixelForEveryValue) {
    std::vector<uint32_t> src(256), out(256);
    // The one extra byte lets the destination start at offset 1, so its 32-bit pixels are not
    // aligned.
    std::vector<unsigned char> under(4 * 256 + 1);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t sc = 0; sc < 256; ++sc) {
            for (uint32_t i = 0; i < 256; ++i) {
                // Red takes the outer value, green its complement and blue a mix with the column,
                // so the three channels differ and a swapped channel would show.
                src[i] = a << 24 | sc << 16 | (255 - sc) << 8 | (sc ^ i);
                const uint32_t d = 0xAB000000u | i << 16 | (i ^ 0x5A) << 8 | (255 - i);
                // Stores the pixel lowest byte first, one byte at a time, because the address is
                // not aligned for a 32-bit write.
                for (int b = 0; b < 4; ++b) under[1 + 4 * i + static_cast<uint32_t>(b)] = static_cast<unsigned char>(d >> (8 * b));
            }
            // Lengths run from 256 down to 253, so the last group of four pixels is full or has 3,
            // 2 or 1 left.
            const int n = 256 - static_cast<int>(sc % 4);
            blend_row(src.data(), under.data() + 1, out.data(), n);
            for (int i = 0; i < n; ++i) {
                // Built again with the formula used for filling, which avoids reading 32-bit
                // values from the unaligned bytes.
                const uint32_t d = 0xAB000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(i ^ 0x5A) << 8 |
                                   static_cast<uint32_t>(255 - i);
                ASSERT_EQ(out[static_cast<std::size_t>(i)], blend_pixel(src[static_cast<std::size_t>(i)], d))
                    << std::hex << src[static_cast<std::size_t>(i)] << " over " << d;
            }
        }
    }
    std::vector<uint32_t> copy(7);
    const uint32_t opaque[7] = {0xFF123456u, 0xFF000000u, 0xFFFFFFFFu, 0xFFABCDEFu, 0xFF010203u, 0xFF7F7F7Fu, 0xFF800080u};
    opaque_row(opaque, copy.data(), 7);
    // All sources have alpha 255, so the white destination must not show: each result is the
    // source without its top byte.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(copy[static_cast<std::size_t>(i)], blend_pixel(opaque[i], 0x00FFFFFFu));
}
