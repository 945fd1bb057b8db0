// The window icon's pixels: the sizes, the _NET_WM_ICON layout, the alpha of the
// panel's corners, inside and along its rounded edge, and the design's parts (bulb,
// red column, tube, trace, panel, grid line) where the SVG puts them, at every size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "toolkit/window_icon.h"

namespace {

uint32_t alpha(uint32_t p) { return p >> 24; }

// The pixel under the design point (u, v) of the 128-unit view box.
uint32_t at_design(const IconImage& icon, double u, double v) {
    const int x = static_cast<int>(u * icon.size / 128), y = static_cast<int>(v * icon.size / 128);
    return icon.argb[static_cast<size_t>(y * icon.size + x)];
}

// Opaque and within tolerance of 0xRRGGBB in every channel.
bool looks_like(uint32_t p, uint32_t rgb, int tolerance) {
    if (alpha(p) != 255) return false;
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

int luminance(uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

TEST(WindowIcon, SizesAndNetWmIconLayout) {
    const std::vector<unsigned long> data = net_wm_icon_data();
    std::size_t at = 0;
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const IconImage icon = render_window_icon(size);
        EXPECT_EQ(icon.size, size);
        ASSERT_EQ(icon.argb.size(), static_cast<size_t>(size * size));
        ASSERT_LE(at + 2 + icon.argb.size(), data.size());
        EXPECT_EQ(data[at], static_cast<unsigned long>(size)) << "width";
        EXPECT_EQ(data[at + 1], static_cast<unsigned long>(size)) << "height";
        for (std::size_t i = 0; i < icon.argb.size(); ++i) {
            ASSERT_EQ(data[at + 2 + i], icon.argb[i]) << "pixel " << i;
            ASSERT_LE(data[at + 2 + i], 0xFFFFFFFFul) << "a CARDINAL holds 32 bits";
        }
        at += 2 + icon.argb.size();
    }
    EXPECT_EQ(at, data.size()) << "nothing after the three icons";
    // Sizes below one give one pixel, never an empty or negative image.
    for (int size : {1, 0, -5}) EXPECT_EQ(render_window_icon(size).argb.size(), 1u) << size;
}

TEST(WindowIcon, PanelAlphaCornersInsideAndEdge) {
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const IconImage icon = render_window_icon(size);
        const int last = size - 1;
        // The panel leaves 8 of 128 units on each side: the corners are clear, and a
        // fully transparent pixel carries no colour.
        for (int corner : {0, last, last * size, last * size + last}) EXPECT_EQ(icon.argb[corner], 0u);
        int partial = 0, clear = 0;
        for (uint32_t p : icon.argb) {
            if (alpha(p) == 0) {
                EXPECT_EQ(p, 0u);
                ++clear;
            } else if (alpha(p) < 255) {
                ++partial;
            }
        }
        EXPECT_GT(clear, 0);
        EXPECT_GT(partial, 0) << "an anti-aliased edge";
        // Inside the panel every pixel is opaque; the rounded corner is not.
        for (int y = size / 4; y < size - size / 4; ++y)
            for (int x = size / 4; x < size - size / 4; ++x)
                EXPECT_EQ(alpha(icon.argb[static_cast<size_t>(y * size + x)]), 255u) << x << "," << y;
        EXPECT_LT(alpha(at_design(icon, 10, 10)), 255u) << "rounded corner";
        EXPECT_EQ(alpha(at_design(icon, 64, 10)), 255u) << "straight top edge, inside";
    }
}

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

TEST(WindowIcon, DesignPartsWhereTheSvgPutsThem) {
    struct Part {
        const char* what;
        double u, v;
        uint32_t rgb;
        int tolerance;
        int min_size;  // smaller, the part is thinner than a pixel and blends with its neighbours
    };
    const Part parts[] = {
        {"red bulb centre", 40, 94, 0xbf616a, 24, 16},
        {"tube top", 40, 27, 0xeceff4, 40, 16},
        {"panel, lower right", 104, 108, 0x1b1f27, 16, 16},
        {"panel, upper right", 100, 20, 0x2e3440, 16, 16},
        {"red column", 40, 60, 0xbf616a, 40, 32},
        {"bulb rim", 40, 107, 0xeceff4, 60, 32},
        {"trace between two points", 90, 55, 0xebcb8b, 60, 32},
    };
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const IconImage icon = render_window_icon(size);
        for (const Part& p : parts) {
            if (size < p.min_size) continue;
            EXPECT_TRUE(looks_like(at_design(icon, p.u, p.v), p.rgb, p.tolerance))
                << p.what << ": " << std::hex << at_design(icon, p.u, p.v);
        }
        // Blended or not, the column is red and the trace yellow, brighter than the panel.
        const uint32_t column = at_design(icon, 40, 60), trace = at_design(icon, 90, 55);
        const uint32_t panel = at_design(icon, 104, 108);
        EXPECT_GT(channel(column, 16), channel(column, 8) + 30) << std::hex << column;
        EXPECT_GT(channel(trace, 16), channel(trace, 0) + 20) << std::hex << trace;
        EXPECT_GT(channel(trace, 8), channel(trace, 0) + 10) << std::hex << trace;
        EXPECT_GT(luminance(trace), luminance(panel) + 60) << std::hex << trace;
        // The gradient darkens downward; the grid line is lighter than the panel by it.
        EXPECT_GT(luminance(at_design(icon, 100, 14)), luminance(at_design(icon, 100, 112)));
        if (size >= 32) {
            EXPECT_GT(luminance(at_design(icon, 100, 64)), luminance(at_design(icon, 100, 68)) + 20) << "grid line";
        }
    }
}

}  // namespace
