// ORVEL_NO_CACHE: one answer for the font, colour and text-width caches, read once.
#pragma once

// True unless ORVEL_NO_CACHE was exactly "1" or "on" at the first call.
bool caching_enabled();

// The answer a value of ORVEL_NO_CACHE (null when unset) gives.
bool caching_enabled_for(const char* value);
