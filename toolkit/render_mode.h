// The process-wide render mode: how exposed areas of the window are repaired.
#pragma once
#include "toolkit/settings.h"

// Read and write access to the current mode, one of the toolkit's settings.
inline RenderMode& render_mode() { return toolkit_settings().render_mode; }
