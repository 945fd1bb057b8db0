// The tolerant X error handler: failed read-backs come back as failed calls, every
// other error still reaches the handler that was installed before.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <X11/Xproto.h>

#include "frame/x_errors.h"

namespace {

// Stands in for the earlier handler (Xlib's default one would end the test program).
struct RecordedErrors {
    int count = 0;
    unsigned char request_code = 0;
    unsigned char error_code = 0;
};
RecordedErrors recorded;

int recording_handler(Display*, XErrorEvent* error) {
    ++recorded.count;
    recorded.request_code = error->request_code;
    recorded.error_code = error->error_code;
    return 0;
}

class XErrorsTest : public XDisplayTest {
protected:
    void SetUp() override {
        XDisplayTest::SetUp();
        recorded = {};
        XSetErrorHandler(recording_handler);
        install_x_error_handler();
    }
    void TearDown() override {
        XSetErrorHandler(nullptr);
        XDisplayTest::TearDown();
    }
};

}  // namespace

TEST_F(XErrorsTest, ReadBackOfWindowPartlyOffScreenFailsQuietly) {
    int screen_width = DisplayWidth(dpy, screen);
    Window w = make_window(screen_width - 60, 10, 200, 100, WhitePixel(dpy, screen));
    int before = x_errors_ignored();

    XImage* image = XGetImage(dpy, w, 0, 0, 200, 100, AllPlanes, ZPixmap);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(x_errors_ignored(), before + 1);

    // The visible part can still be read: the connection is intact.
    image = XGetImage(dpy, w, 0, 0, 20, 20, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    XDestroyImage(image);
    EXPECT_EQ(recorded.count, 0);
}

TEST_F(XErrorsTest, GeometryAndAttributesOfMissingWindowFailQuietly) {
    Window missing = XAllocID(dpy);  // ours to name, never created
    int before = x_errors_ignored();

    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    EXPECT_EQ(XGetGeometry(dpy, missing, &root, &x, &y, &width, &height, &border, &depth), 0);
    XWindowAttributes attributes;
    EXPECT_EQ(XGetWindowAttributes(dpy, missing, &attributes), 0);
    XSync(dpy, False);

    EXPECT_EQ(x_errors_ignored(), before + 2);
    EXPECT_EQ(recorded.count, 0);
}

TEST_F(XErrorsTest, OtherErrorsReachThePreviousHandler) {
    int before = x_errors_ignored();
    XFreePixmap(dpy, XAllocID(dpy));
    XSync(dpy, False);

    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.request_code, X_FreePixmap);
    EXPECT_EQ(recorded.error_code, BadPixmap);
    EXPECT_EQ(x_errors_ignored(), before);
}

TEST_F(XErrorsTest, InstallingTwiceKeepsThePreviousHandler) {
    install_x_error_handler();
    XFreePixmap(dpy, XAllocID(dpy));
    XSync(dpy, False);
    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.request_code, X_FreePixmap);
}
