#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Image/Image.h"

#include <cstdint>

// Pictures are written top row first, so the view's last row comes first.

// RGBA when the view's format has alpha, else RGB; true when bytes were produced.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<std::uint8_t>& output);
// quality: 0 to 100.
bool EncodeImageToJPG(const ImageView& image, dynamic_array<std::uint8_t>& output, int quality);
bool EncodeImageToPNGFile(const ImageView& image, const char* path);
