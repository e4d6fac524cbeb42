#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstdint>

// Decodes one PVRTC level (formats 30 to 33, power-of-two sides) into 8-bit
// R, G, B, A pixels, rows stride pixels apart. The source holds the level's
// blocks (ComputeTextureLevelSize bytes). False, with nothing written, for
// other formats and for sides that are not powers of two.
bool DecompressPVRTC(TextureFormat format, int width, int height, const std::uint8_t* source, int stride,
                     std::uint8_t* destination);

// The two halves of a block's index in the level's block order.
std::uint32_t PVRTCTwiddleY(std::uint32_t yBlocks, std::uint32_t xBlocks, std::uint32_t blockY);
std::uint32_t PVRTCTwiddleX(std::uint32_t yBlocks, std::uint32_t xBlocks, std::uint32_t blockX);
