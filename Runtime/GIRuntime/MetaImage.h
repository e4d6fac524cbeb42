#pragma once

// The CPU half of the meta pass: filling the gaps between UV charts of a
// read-back meta image and reducing it to the albedo size. Texels are 4
// bytes, R, G, B, A; a texel of alpha 0 was not drawn.

#include <cstdint>

struct ChartMap;

// One dilation pass from source into destination (both width x height): a
// drawn texel is copied; an undrawn one becomes the alpha-weighted mean of
// its drawn 3 x 3 neighbours (those of its own chart when charts are given,
// one identifier per texel), alpha their mean alpha; without any such
// neighbour the destination texel keeps what it held.
void DilateMetaImage(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts);
// Halves the image in place (integer division of both sides): each texel is
// the truncated mean of its four sources, per byte.
void DownsampleMetaImage(uint8_t* image, int width, int height);

// Without postProcess the width x height image is copied to the destination.
// With it the image is dilated dilationPasses times and halved
// downsamplePasses times into the destination. A chart map that does not
// cover the image texel for texel is ignored.
void PostProcessMetaImage(const uint8_t* image, int width, int height, uint8_t* destination, int downsamplePasses,
                          int dilationPasses, bool postProcess, const ChartMap* chartMap);
