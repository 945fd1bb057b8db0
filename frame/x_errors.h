// A tolerant X error handler: failed read-back requests become failed calls instead
// of ending the program, while every other X error still reaches the previous handler.
#pragma once

// Installs the handler (call right after XOpenDisplay; it is process-wide in Xlib).
// Errors of X_GetImage, X_GetGeometry and X_GetWindowAttributes are counted and
// dropped, so XGetImage of a window partly off the screen just returns null; all
// other errors go to the handler that was installed before. Installing it again
// keeps that earlier handler.
void install_x_error_handler();

// How many errors the handler has dropped since the process started.
int x_errors_ignored();
