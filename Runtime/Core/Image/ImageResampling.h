#pragma once

#include "Runtime/Core/Image/Image.h"

// Filtered resampling of one image into another of the same format; false
// when the format has no resampling rule or the resampler fails.
bool ResampleImage(const ImageView& destination, const ImageView& source, bool sRGB);
