// The process-wide X objects of the main window: opened by start-up, used by the
// window's content and the event loop alike.
#pragma once
#include <X11/Xlib.h>

inline Display* app_display = nullptr;
inline Window main_window = 0;
inline Atom wm_delete_atom = 0;
// The window's background: theme colour 0, or the screen's white pixel.
inline unsigned long app_background_pixel = 0;
