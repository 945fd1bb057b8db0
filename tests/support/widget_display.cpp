// Test bed for drawing tests: the shared connection, the default style, the pixmap
// fixture and pixel read-back.
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include <algorithm>

#include "support/box_operations.h"
#include "toolkit/rounded_look.h"

// Opens one X connection for the whole test program and builds the drawing fixtures on it. A
// derived SetUp runs its base's first, so display, screen and GC are in ctx before the pixmap is
// created and filled, and the style is added last. Teardown frees the pixmap but leaves the
// connection to the environment. Pixels come back masked to 24 bits, so tests compare plain
// integers.
SharedDisplay shared_display;

void SharedDisplayEnvironment::SetUp() {
    shared_display.dpy = open_test_display(&shared_display.error);
    // This failure is not fatal, so the cases still run; with dpy null, those on SharedDisplayTest
    // then stop at its assertion.
    if (!shared_display.dpy) ADD_FAILURE() << shared_display.error;
}

void SharedDisplayEnvironment::TearDown() {
    if (shared_display.dpy) XCloseDisplay(shared_display.dpy);
    shared_display.dpy = nullptr;
}

void add_default_style(ToolkitContext& ctx, Rgb background, Rgb pressed, Rgb border, Rgb text) {
    ctx.add_style("default", background, pressed, border, text, 6, 1, test_font);
}

int Pixels::count(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : data) n += p == rgb;
    return n;
}

Pixels read_pixels(Display* dpy, Drawable d, int x, int y, int width, int height) {
    Pixels p;
    XImage* img = XGetImage(dpy, d, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    if (!img) {
        ADD_FAILURE() << "XGetImage of " << width << " x " << height << " at " << x << "," << y << " failed";
        return p;
    }
    p.width = width;
    p.height = height;
    p.data.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Row by row, the order Pixels::at indexes: with width 4, pixel (1, 2) is entry 2 * 4 + 1 = 9.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            p.data.push_back(static_cast<uint32_t>(XGetPixel(img, col, row)) & 0xFFFFFFu);
    XDestroyImage(img);
    return p;
}

void SharedDisplayTest::SetUp() {
    ASSERT_NE(shared_display.dpy, nullptr) << shared_display.error;
    dpy = shared_display.dpy;
    screen = DefaultScreen(dpy);
    gc = DefaultGC(dpy, screen);
    ctx.display = dpy;
    ctx.screen = screen;
    ctx.gc = gc;
}

void SharedPixmapTest::SetUp() {
    // A failed ASSERT in the base returns from the base's SetUp alone; without this wrapper the
    // lines below would go on with a null dpy.
    ASSERT_NO_FATAL_FAILURE(SharedDisplayTest::SetUp());
    ASSERT_EQ(DefaultDepth(dpy, screen), 24);
    pixmap = XCreatePixmap(dpy, RootWindow(dpy, screen), static_cast<unsigned>(pixmap_width),
                           static_cast<unsigned>(pixmap_height), 24);
    ctx.window = pixmap;
    clear();
}

void SharedPixmapTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so either may still be unset.
    if (dpy && pixmap) XFreePixmap(dpy, pixmap);
    pixmap = 0;
}

void PlainLookPixmapTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
    rounded_look = RoundedLook{};
    add_default_style(ctx, {200, 200, 200}, {100, 100, 100}, {10, 20, 30}, {0, 0, 0});
}

void PlainLookPixmapTest::TearDown() {
    rounded_look = RoundedLook{};
    SharedPixmapTest::TearDown();
}

void SharedPixmapTest::clear() {
    // This is the screen's default GC, the same one ctx holds, so the background colour stays its
    // foreground after clear.
    XSetForeground(dpy, gc, background);  // 24-bit TrueColor: the pixel is the colour
    XFillRectangle(dpy, pixmap, gc, 0, 0, static_cast<unsigned>(pixmap_width), static_cast<unsigned>(pixmap_height));
}

std::vector<uint32_t> SharedPixmapTest::grab(int x0, int y0, int x1, int y1) const {
    return read_pixels(dpy, pixmap, x0, y0, x1 - x0, y1 - y0).data;
}
