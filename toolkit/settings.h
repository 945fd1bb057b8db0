// The toolkit's settings for the process: the render mode, the rounded look's switch
// and the caches' switch, applied once at start-up from the parsed options.
#pragma once
#include "frame/options.h"

// The settings in force. A process that applies no options (a test program) has the
// environment's, read at the first access.
ToolkitSettings& toolkit_settings();

// Start-up's one writer: the parsed options' settings replace whatever was read.
void apply_toolkit_settings(const ToolkitSettings& settings);
