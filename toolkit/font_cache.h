// Loaded core fonts by display and name; fonts are never unloaded.
#pragma once
#include <X11/Xlib.h>
#include <string>

// XLoadQueryFont through the cache; null for an empty name or a font the server
// does not have (failures are not cached).
XFontStruct* load_font(Display* display, const std::string& name);
