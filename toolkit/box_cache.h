// The process-wide cache of rasterised box images, keyed by appearance.
#pragma once
#include <cstddef>

#include "toolkit/box_image.h"

// The image for spec, rasterised on a miss; a cache of more than 1024 images is
// emptied before a new one goes in. The reference lasts until the next call.
const BoxImage& cached_box_image(const BoxSpec& spec);

// Number of images held (for tests).
std::size_t box_cache_size();
