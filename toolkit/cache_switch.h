// One answer for the font, colour and text-width caches, the kept boxes and the
// recomposing of only what changed: off is the reference path, every frame whole.
#pragma once
#include "toolkit/settings.h"

// True unless ORVEL_NO_CACHE turned the caches off (one of the toolkit's settings).
inline bool caching_enabled() { return toolkit_settings().caching; }
