// The toolkit's process-wide settings and their one writer at start-up.
#include "toolkit/settings.h"

#include <optional>

#include "toolkit/rounded_look.h"

namespace {

std::optional<ToolkitSettings> settings_in_force;

}  // namespace

ToolkitSettings& toolkit_settings() {
    if (!settings_in_force) settings_in_force = read_environment_settings();
    return *settings_in_force;
}

void apply_common_options(const CommonOptions& options) {
    settings_in_force = options.toolkit;
    apply_theme_look(options.theme);
}
