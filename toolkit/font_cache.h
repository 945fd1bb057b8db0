// Loaded core fonts by display and name; fonts are never unloaded.
#pragma once
#include <X11/Xlib.h>
#include <string>

// XLoadQueryFont through the cache; null for an empty name or a font the server
// does not have (failures are not cached).
XFontStruct* load_font(Display* display, const std::string& name);

// Drops the entries of a display about to be closed (without unloading the fonts), so
// that a later connection at the same address does not receive stale fonts. Tests
// that open a display per case call it before XCloseDisplay.
void forget_fonts(Display* display);
