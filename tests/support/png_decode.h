// Test bed: a PNG file read back with libpng, an independent decoder. Header only:
// only the test programs that link libpng include it.
#pragma once
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Pixels as libpng decodes them (8-bit RGB, row by row); empty, with libpng's
// message in error, when the file cannot be read.
inline std::vector<uint8_t> decode_png(const std::filesystem::path& p, int& width, int& height,
                                       std::string& error) {
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) {
        error = image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}
