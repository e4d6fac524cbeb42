#pragma once

#include <cstdint>

// The pixel format code of 32-bit BGRA, the one format the layer's readers
// and capture outputs deliver.
constexpr uint32_t kMediaPixelFormat32BGRA = 0x42475241;
