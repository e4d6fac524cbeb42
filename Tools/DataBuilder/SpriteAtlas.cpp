/*
 * Packs placeholder images into shared pages, paints those pages and repoints sprites at them.
 * PackAtlas tries PackShelves at several widths to get a layout; AtlasPagePixels and
 * FillAtlasTexture turn one page of it into texture data, and MoveSpriteIntoAtlas shifts a sprite
 * by its region. Regions belong to images by index alone, so the painting needs the same list in
 * the same order as the packing. FitsAtlas has to pick the images beforehand, as the packing does
 * not check them.
 */
#include "Tools/DataBuilder/SpriteAtlas.h"

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace
{
// Has to agree with the kTexFormatRGBA32 texture that FillAtlasTexture copies the pixels into.
constexpr int kBytesPerPixel = 4;
// Page heights are whole multiples of this.
constexpr int kPageHeightStep = 4;

// The width an image takes up on a shelf: 28 pixels need 28 + 2 * 2 = 32.
int CellWidth(const PlaceholderImage& image)
{
    return image.width + 2 * kAtlasGutter;
}

int CellHeight(const PlaceholderImage& image)
{
    return image.height + 2 * kAtlasGutter;
}

// 33 gives 64, 32 stays 32; zero and negative values count as 1, since a negative one would turn
// huge as unsigned.
int PowerOfTwoAtLeast(int value)
{
    return int(std::bit_ceil(unsigned(std::max(value, 1))));
}

// Shelves of the given width, tallest images first, a new page when a shelf
// would pass `height`.
void PackShelves(const std::vector<const PlaceholderImage*>& images, const std::vector<size_t>& order, int width,
                 int height, AtlasLayout& layout)
{
    layout.pages.assign(1, {width, 0});
    layout.regions.assign(images.size(), {});
    int x = 0;
    int shelfY = 0;
    int shelfHeight = 0;
    for (size_t index : order)
    {
        const PlaceholderImage& image = *images[index];
        if (x + CellWidth(image) > width)
        {
            shelfY += shelfHeight;
            x = 0;
            shelfHeight = 0;
        }
        // Later cells on a shelf are no taller than its first, given the order PackAtlas passes,
        // so this can only hold for a cell that opens a shelf.
        if (shelfY + CellHeight(image) > height)
        {
            layout.pages.push_back({width, 0});
            shelfY = 0;
            x = 0;
            shelfHeight = 0;
        }
        AtlasLayout::Page& page = layout.pages.back();
        // The region starts inside the gutter, so reading or painting kAtlasGutter pixels before
        // it stays on the page.
        layout.regions[index] = {int(layout.pages.size() - 1), x + kAtlasGutter, shelfY + kAtlasGutter};
        x += CellWidth(image);
        shelfHeight = std::max(shelfHeight, CellHeight(image));
        page.height = std::max(page.height, shelfY + shelfHeight);
    }
    // Rounds up, 33 to 36; kMaxAtlasSide is itself a multiple of the step, so no page grows past
    // it.
    for (AtlasLayout::Page& page : layout.pages)
        page.height = (page.height + kPageHeightStep - 1) / kPageHeightStep * kPageHeightStep;
}
} // namespace

bool FitsAtlas(const PlaceholderImage& image)
{
    return !image.repeat && CellWidth(image) <= kMaxAtlasSide && CellHeight(image) <= kMaxAtlasSide;
}

AtlasLayout PackAtlas(const std::vector<const PlaceholderImage*>& images)
{
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Falling height wastes little of a shelf. Images of equal size keep their given order, so the
    // same input gives the same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return CellHeight(*images[a]) != CellHeight(*images[b]) ? CellHeight(*images[a]) > CellHeight(*images[b])
                                                                : CellWidth(*images[a]) > CellWidth(*images[b]);
    });
    int widest = 1;
    for (const PlaceholderImage* image : images)
        widest = std::max(widest, CellWidth(*image));
    // The single page of least area (the narrowest of equal ones), else
    // pages of the largest side.
    AtlasLayout best;
    // Three 28 by 28 images have cells of 32: width 32 gives a 32 by 96 page (area 3072), width 64
    // gives 64 by 64 (4096), so the narrower page wins. With no images the result is one page of
    // height 0.
    for (int width = PowerOfTwoAtLeast(widest); width <= kMaxAtlasSide; width *= 2)
    {
        AtlasLayout layout;
        PackShelves(images, order, width, kMaxAtlasSide, layout);
        if (layout.pages.size() > 1)
            continue;
        const auto area = [](const AtlasLayout& candidate) {
            return int64_t(candidate.pages[0].width) * candidate.pages[0].height;
        };
        if (best.pages.empty() || area(layout) < area(best))
            best = std::move(layout);
    }
    if (best.pages.empty())
        PackShelves(images, order, kMaxAtlasSide, kMaxAtlasSide, best);
    return best;
}

std::vector<uint8_t> AtlasPagePixels(const AtlasLayout& layout, int page,
                                     const std::vector<const PlaceholderImage*>& images)
{
    const AtlasLayout::Page& size = layout.pages[size_t(page)];
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * kBytesPerPixel, 0);
    for (size_t i = 0; i < images.size(); ++i)
    {
        const AtlasLayout::Region& region = layout.regions[i];
        if (region.page != page)
            continue;
        const PlaceholderImage& image = *images[i];
        const std::vector<uint8_t> own = PlaceholderPixels(image);
        // Every pixel of the cell takes the image's nearest pixel: the image
        // inside, its edges repeated over the gutter.
        for (int y = -kAtlasGutter; y < image.height + kAtlasGutter; ++y)
        {
            // Clamping repeats the edges: for a width of 3, x runs from -2 to 4 and reads columns
            // 0, 0, 0, 1, 2, 2, 2.
            const int sourceY = std::clamp(y, 0, image.height - 1);
            for (int x = -kAtlasGutter; x < image.width + kAtlasGutter; ++x)
            {
                const int sourceX = std::clamp(x, 0, image.width - 1);
                std::memcpy(
                    &pixels[(size_t(region.y + y) * size_t(size.width) + size_t(region.x + x)) * kBytesPerPixel],
                    &own[(size_t(sourceY) * size_t(image.width) + size_t(sourceX)) * kBytesPerPixel], kBytesPerPixel);
            }
        }
    }
    return pixels;
}

void FillAtlasTexture(const AtlasLayout& layout, int page, const std::vector<const PlaceholderImage*>& images,
                      Texture2D& texture)
{
    const AtlasLayout::Page& size = layout.pages[size_t(page)];
    texture.InitTexture(size.width, size.height, kTexFormatRGBA32, 0, 1, -1);
    const std::vector<uint8_t> pixels = AtlasPagePixels(layout, page, images);
    std::memcpy(texture.GetTextureData()->GetData(), pixels.data(), pixels.size());
    GLTextureSettings& settings = texture.GetWritableSettings();
    // One filter serves the whole texture and comes from the first image of the full list,
    // whichever page that image is on, so images packed together should share their pointFilter.
    settings.m_FilterMode = !images.empty() && images.front()->pointFilter ? 0 : 1;
    settings.m_WrapMode = 1;
}

// The offsets are added to what the sprite already holds, in pixels and not as fractions of the
// page, so this may run only once per sprite. The x and z of uvTransform stay, as the image keeps
// its size.
void MoveSpriteIntoAtlas(const AtlasLayout::Region& region, Texture2D& atlas, Sprite& sprite)
{
    SpriteRenderData& rd = sprite.GetWritableRenderData();
    rd.texture = PPtr<Texture2D>(&atlas);
    rd.textureRect.x += float(region.x);
    rd.textureRect.y += float(region.y);
    rd.uvTransform.y += float(region.x);
    rd.uvTransform.w += float(region.y);
    rd.settingsRaw |= kSpriteSettingsPacked | kSpriteSettingsRectanglePacking;
    rd.textureChanged = true;
}
