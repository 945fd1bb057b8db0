// The process-wide render mode: how exposed areas of the window are repaired.
#pragma once

enum class RenderMode { immediate = 0, dirty = 1, retained = 2 };

// Read and write access to the current mode. The first access fills it from
// ORVEL_RENDER_MODE ("immediate", "dirty"; anything else or unset: retained), so a
// later write by the option parser wins over the variable.
RenderMode& render_mode();

// The mode a value of ORVEL_RENDER_MODE (or null when unset) selects.
RenderMode render_mode_from_env(const char* value);
