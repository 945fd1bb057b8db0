// End to end: what the window tells a window manager, read back from the X server as
// xprop would: WM_CLASS, WM_CLIENT_MACHINE, _NET_WM_PID, WM_NORMAL_HINTS with the
// smallest size --geometry accepts, WM_HINTS, _NET_WM_ICON with the toolkit's icon, and
// the title as WM_NAME, WM_ICON_NAME and _NET_WM_NAME.
#include "support/app_session.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "toolkit/window_icon.h"

namespace {

// A format-32 property as the longs Xlib hands back; empty when missing or of another type.
std::vector<unsigned long> cardinals(Display* dpy, Window w, const char* name, Atom type = XA_CARDINAL) {
    const Atom property = XInternAtom(dpy, name, True);
    std::vector<unsigned long> values;
    if (property == None) return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 20, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32 && data) {
        // Xlib widens each 32-bit value to a long; only the low 32 bits are the value.
        const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    return values;
}

// A format-8 property's bytes and type name; found is false when it is missing.
struct TextProperty {
    bool found = false;
    std::string type;
    int format = 0;
    std::string bytes;
};
TextProperty text_property(Display* dpy, Window w, const char* name) {
    TextProperty p;
    const Atom property = XInternAtom(dpy, name, True);
    if (property == None) return p;
    Atom actual = None;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, AnyPropertyType, &actual, &p.format, &count, &after,
                           &data) == Success &&
        actual != None) {
        p.found = true;
        char* type_name = XGetAtomName(dpy, actual);
        p.type = type_name ? type_name : "";
        if (type_name) XFree(type_name);
        if (data && p.format == 8) p.bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return p;
}

struct Placement {
    const char* what;
    std::vector<std::string> args;
    int x, y, width, height;  // the place and size asked for (PPosition, PSize)
};

TEST(WindowProperties, WhatTheWindowManagerReads) {
    const Placement cases[] = {
        {"default size", {}, 20, 20, 960, 680},
        {"--geometry", {"--geometry", "1200x800"}, 20, 20, 1200, 800},
        {"smallest --geometry", {"--geometry", "200x150"}, 20, 20, 200, 150},
        // The private server's screen is 1280 x 1024.
        {"--fullscreen", {"--fullscreen"}, 0, 0, 1278, 1022},
    };
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        AppSession app;
        ASSERT_TRUE(app.launch(c.args)) << app.error;

        XClassHint class_hint{};
        ASSERT_TRUE(XGetClassHint(app.dpy, app.window, &class_hint));
        EXPECT_STREQ(class_hint.res_name, "warmtrace");
        EXPECT_STREQ(class_hint.res_class, "Warmtrace");
        XFree(class_hint.res_name);
        XFree(class_hint.res_class);

        XTextProperty machine{};
        ASSERT_TRUE(XGetWMClientMachine(app.dpy, app.window, &machine));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
        XFree(machine.value);

        EXPECT_EQ(cardinals(app.dpy, app.window, "_NET_WM_PID"),
                  std::vector<unsigned long>{static_cast<unsigned long>(app.proc.pid)});

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(app.dpy, app.window, &hints, &supplied));
        EXPECT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, 200);
        EXPECT_EQ(hints.min_height, 150);
        EXPECT_TRUE(hints.flags & PSize);
        EXPECT_EQ(hints.width, c.width);
        EXPECT_EQ(hints.height, c.height);
        EXPECT_TRUE(hints.flags & PPosition);
        EXPECT_EQ(hints.x, c.x);
        EXPECT_EQ(hints.y, c.y);

        XWMHints* wm = XGetWMHints(app.dpy, app.window);
        ASSERT_NE(wm, nullptr);
        EXPECT_TRUE((wm->flags & InputHint) && wm->input) << "takes keyboard focus";
        XFree(wm);

        // The three icons, pixel for pixel the toolkit's raster.
        const std::vector<unsigned long> icon = cardinals(app.dpy, app.window, "_NET_WM_ICON");
        EXPECT_EQ(icon.size(), 2u * 3 + 16 * 16 + 32 * 32 + 48 * 48);
        EXPECT_TRUE(icon == net_wm_icon_data()) << "the icon as the toolkit rasterises it";

        char* name = nullptr;
        ASSERT_TRUE(XFetchName(app.dpy, app.window, &name));
        EXPECT_STREQ(name, warmtrace_title);
        XFree(name);
        // The same title for icons and task bars, and in UTF-8 for EWMH window managers;
        // none of the three carries a terminating NUL.
        struct Named {
            const char* property;
            const char* type;
        } names[] = {{"WM_NAME", "STRING"}, {"WM_ICON_NAME", "STRING"}, {"_NET_WM_NAME", "UTF8_STRING"}};
        for (const Named& n : names) {
            SCOPED_TRACE(n.property);
            const TextProperty p = text_property(app.dpy, app.window, n.property);
            ASSERT_TRUE(p.found);
            EXPECT_EQ(p.type, n.type);
            EXPECT_EQ(p.format, 8);
            EXPECT_EQ(p.bytes, warmtrace_title);
        }
        char* icon_name = nullptr;
        ASSERT_TRUE(XGetIconName(app.dpy, app.window, &icon_name));
        EXPECT_STREQ(icon_name, warmtrace_title);
        XFree(icon_name);
        EXPECT_EQ(app.close().exit_code, 0);
    }
}

}  // namespace
