#pragma once

#include "Tools/DataBuilder/PlaceholderAssets.h"

#include <cstdint>
#include <vector>

class Sprite;
class Texture2D;

// Placeholder sprites packed into atlas textures: rectangles on shelves, each
// image inside a gutter of its own edge pixels, so that bilinear sampling at
// a region's edge reads what a texture of its own would give (clamped), not
// its neighbour. One pixel would do for exact coordinates; the software
// rasterizer's coarser ones reach a little further on minified edges.
constexpr int kAtlasGutter = 2;
constexpr int kMaxAtlasSide = 2048;

// Packing bits of a sprite's render data (settingsRaw): packed into an atlas,
// and by rectangles (which keeps its texture rectangle valid).
constexpr uint32_t kSpriteSettingsPacked = 1u << 0;
constexpr uint32_t kSpriteSettingsRectanglePacking = 1u << 1;

struct AtlasLayout
{
    struct Page
    {
        int width = 0;
        int height = 0;
    };
    // Where an image's pixels start (its gutter round them), from the bottom left.
    struct Region
    {
        int page = 0;
        int x = 0;
        int y = 0;
    };
    std::vector<Page> pages;
    // One per image, in the order given.
    std::vector<Region> regions;
};

// Whether an image takes part: a repeating one needs its own texture, and
// one too large for a page with its gutter stays alone too.
bool FitsAtlas(const PlaceholderImage& image);
// Packs the images (which must fit) on shelves, the tallest first: onto the
// single page of least area whose width is a power of two no larger than
// kMaxAtlasSide (its height a multiple of 4 up to that), onto more pages of
// that side only when one does not hold them.
AtlasLayout PackAtlas(const std::vector<const PlaceholderImage*>& images);
// The page's pixels, RGBA, rows from the bottom; transparent between the
// regions' gutters.
std::vector<uint8_t> AtlasPagePixels(const AtlasLayout& layout, int page,
                                     const std::vector<const PlaceholderImage*>& images);
// Gives the texture the page's size and pixels, sampled as the images are
// (their filter, clamped).
void FillAtlasTexture(const AtlasLayout& layout, int page, const std::vector<const PlaceholderImage*>& images,
                      Texture2D& texture);
// Points a sprite that DescribePlaceholderSprite made over its own image at
// its region of the atlas, marked rectangle-packed.
void MoveSpriteIntoAtlas(const AtlasLayout::Region& region, Texture2D& atlas, Sprite& sprite);
