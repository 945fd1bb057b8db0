// Test bed: whether a text is shown in the real program's window, read back as pixels.
#pragma once
#include <cstdint>
#include <string>

#include "monitor/window_content.h"
#include "support/app_session.h"

// Whether text, in the window's font and in colour rgb, is shown somewhere inside row:
// at one place the window has rgb exactly where the font inks the text and nowhere else
// in its cells. The text is drawn for comparison on the same server with that font.
bool shows_text(const AppSession& app, const WindowRow& row, const std::string& text, uint32_t rgb);
