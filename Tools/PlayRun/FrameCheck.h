#pragma once

#include "Runtime/Core/Image/Image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the recorded game run's frames must show: enough of a screen over the
// cameras' clear colours, and no two frames alike.

using FrameColour = std::array<std::uint8_t, 3>;

// A PNG file as RGBA32, bottom row first; false for a file that is no PNG picture.
bool ReadPngFile(const std::string& path, Image& image);

// Writes the image as a PNG file, past the engine's file system (which the
// tools do not start); false when it cannot be encoded or written.
bool WritePngFile(const std::string& path, const ImageView& image);

// The share of the frame's pixels (RGBA32) whose colour is none of the
// clear colours.
double ShownShare(const ImageView& frame, const std::vector<FrameColour>& clearColours);

// Whether the two frames (RGBA32) differ in size or in any pixel.
bool FramesDiffer(const ImageView& a, const ImageView& b);

// "RRGGBB" as a colour; false for any other text.
bool ParseFrameColour(const std::string& text, FrameColour& colour);
