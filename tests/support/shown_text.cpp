// Test bed: a text drawn once more with the window's font, looked for in the window.
#include <gtest/gtest.h>

#include "support/shown_text.h"

#include <X11/Xutil.h>
#include <vector>

// Renders the text white on black into an off-screen pixmap, reads that and the row back as
// images, and reduces both to yes/no masks: inked or not, and colour rgb or not. The text's mask
// is then slid over the row until one offset agrees in each pixel. The text must not be empty,
// since a pixmap of zero width is an X error, and the row has to lie inside a viewable window for
// the read. A missing font or a failed read is reported as a test failure and gives false.
bool shows_text(const AppSession& app, const WindowRow& row, const std::string& text, uint32_t rgb) {
    Display* dpy = app.dpy;
    XFontStruct* font = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--13-*");
    if (!font) {
        ADD_FAILURE() << "the window's font is not on the server";
        return false;
    }
    const int w = XTextWidth(font, text.data(), static_cast<int>(text.size()));
    const int h = font->ascent + font->descent;
    const int screen = DefaultScreen(dpy);
    const Pixmap pm = XCreatePixmap(dpy, RootWindow(dpy, screen), static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    static_cast<unsigned>(DefaultDepth(dpy, screen)));
    const GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, BlackPixel(dpy, screen));
    XFillRectangle(dpy, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XSetFont(dpy, gc, font->fid);
    XDrawString(dpy, pm, gc, 0, font->ascent, text.data(), static_cast<int>(text.size()));
    XImage* ink = XGetImage(dpy, pm, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    XImage* shown = XGetImage(dpy, app.window, row.x, row.y, static_cast<unsigned>(row.width),
                              static_cast<unsigned>(row.height), AllPlanes, ZPixmap);
    bool found = false;
    if (ink && shown) {
        std::vector<char> inked(static_cast<size_t>(w * h));
        // Black is expected to have its low 24 bits zero, so a nonzero pixel is ink. The mask
        // drops the bits above them, which may hold padding or alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) inked[static_cast<size_t>(y * w + x)] = (XGetPixel(ink, x, y) & 0xFFFFFF) != 0;
        std::vector<char> coloured(static_cast<size_t>(row.width * row.height));
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                coloured[static_cast<size_t>(y * row.width + x)] = (XGetPixel(shown, x, y) & 0xFFFFFF) == rgb;
        // Offsets keep the text wholly inside the row: a text 60 wide in a row 100 wide is tried
        // at ox 0 to 40. If the text is wider or taller than the row, the body never runs and the
        // answer is false.
        for (int oy = 0; oy + h <= row.height && !found; ++oy)
            for (int ox = 0; ox + w <= row.width && !found; ++ox) {
                bool same = true;
                for (int y = 0; y < h && same; ++y)
                    for (int x = 0; x < w && same; ++x)
                        same = inked[static_cast<size_t>(y * w + x)] ==
                               coloured[static_cast<size_t>((oy + y) * row.width + ox + x)];
                found = same;
            }
    } else {
        ADD_FAILURE() << "cannot read back the text or the window";
    }
    // One read may have failed while the other succeeded, so each image is freed on its own.
    if (ink) XDestroyImage(ink);
    if (shown) XDestroyImage(shown);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    XFreeFont(dpy, font);
    return found;
}

