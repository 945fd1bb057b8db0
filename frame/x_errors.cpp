// The tolerant X error handler and its count of dropped errors.
#include "frame/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <atomic>

namespace {

// Filters X errors by request code: tolerant_error_handler counts those from three read-back
// requests in the shared x_error_tolerance and forwards the others to the handler
// install_x_error_handler saved there.
struct XErrorTolerance {
    XErrorHandler previous = nullptr;
    std::atomic<int> ignored{0};  // the worker thread's screenshot may fail too
};

XErrorTolerance x_error_tolerance;

bool is_tolerated_request(unsigned char request_code) {
    return request_code == X_GetImage || request_code == X_GetGeometry || request_code == X_GetWindowAttributes;
}

int tolerant_error_handler(Display* display, XErrorEvent* error) {
    if (is_tolerated_request(error->request_code)) {
        x_error_tolerance.ignored.fetch_add(1);
        return 0;
    }
    if (x_error_tolerance.previous != nullptr) return x_error_tolerance.previous(display, error);
    return 0;
}

}  // namespace

void install_x_error_handler() {
    XErrorHandler old = XSetErrorHandler(tolerant_error_handler);
    // A second install gets this very handler back; saving it as previous would make it call
    // itself without end.
    if (old != tolerant_error_handler) x_error_tolerance.previous = old;
}

int x_errors_ignored() {
    return x_error_tolerance.ignored.load();
}
