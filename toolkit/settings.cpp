// The toolkit's process-wide settings and their one writer at start-up.
#include "toolkit/settings.h"

#include <optional>

namespace {

std::optional<ToolkitSettings> settings_in_force;

}  // namespace

ToolkitSettings& toolkit_settings() {
    if (!settings_in_force) settings_in_force = read_environment_settings();
    return *settings_in_force;
}

void apply_toolkit_settings(const ToolkitSettings& settings) { settings_in_force = settings; }
