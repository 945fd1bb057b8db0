// Test bed: _XReply defined in the executable, so Xlib's own calls to it land here
// first; the real one is found behind it with dlsym(RTLD_NEXT).
#include "support/round_trips.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<long> replies{0};

using ReplyFunction = Status (*)(Display*, xReply*, int, Bool);

// Looked up before main, long before the first request.
const ReplyFunction real_reply = reinterpret_cast<ReplyFunction>(dlsym(RTLD_NEXT, "_XReply"));

}  // namespace

extern "C" Status _XReply(Display* display, xReply* reply, int extra, Bool discard) {
    ++replies;
    return real_reply(display, reply, extra, discard);
}

long round_trips() { return replies.load(); }
