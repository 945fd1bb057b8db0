// Rgb: the colour triple every layer passes around (three ints 0..255).
#pragma once

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
