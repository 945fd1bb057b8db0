// The process-wide render mode, filled from ORVEL_RENDER_MODE on first access.
#include "toolkit/render_mode.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns an environment string into a render mode once and hands out a reference to the stored
// value, so an assignment through it lasts and the environment is not read again.
struct RenderModeSetting {
    bool filled = false;
    RenderMode mode = RenderMode::retained;
};

RenderModeSetting render_mode_setting;

}  // namespace

// Matching is exact and case-sensitive, so "Dirty" gives retained.
RenderMode render_mode_from_env(const char* value) {
    if (value == nullptr) return RenderMode::retained;
    if (std::strcmp(value, "immediate") == 0) return RenderMode::immediate;
    if (std::strcmp(value, "dirty") == 0) return RenderMode::dirty;
    return RenderMode::retained;
}

RenderMode& render_mode() {
    if (!render_mode_setting.filled) {
        render_mode_setting.mode = render_mode_from_env(std::getenv("ORVEL_RENDER_MODE"));
        render_mode_setting.filled = true;
    }
    return render_mode_setting.mode;
}
