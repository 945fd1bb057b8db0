// Steering the next frame of the back buffer from a test or benchmark: the program
// never asks for a whole frame itself (its look and styles are fixed at start-up).
#pragma once
#include "toolkit/back_buffer.h"

// The next frame is composed whole, as after a new pixmap.
inline void recompose_whole_next() { back_buffer.fresh = true; }
