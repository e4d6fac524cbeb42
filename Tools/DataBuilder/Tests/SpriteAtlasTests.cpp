/*
 * Checks the way of placeholder images into a shared texture. FitsAtlas decides which images may
 * go in, PackAtlas gives each one a region on a page, and AtlasPagePixels or FillAtlasTexture
 * draws a page from that layout. MoveSpriteIntoAtlas then points a sprite at its region. Regions
 * are matched to images by position, so the drawing calls need the same list of pointers, in the
 * same order, that PackAtlas was given.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/DataBuilder/SpriteAtlas.h"
#include "Tools/DataBuilder/Tests/ImagePixels.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace
{
// Sets the size alone. The pixel test relies on the defaults for the rest, among them the 255 in
// the colour channels it does not set.
PlaceholderImage SizedImage(int width, int height)
{
    PlaceholderImage image;
    image.width = width;
    image.height = height;
    return image;
}

// The pointers lead into `images`, so the vector must outlive them and must not grow or shrink
// while they are in use.
std::vector<const PlaceholderImage*> Pointers(const std::vector<PlaceholderImage>& images)
{
    std::vector<const PlaceholderImage*> pointers;
    for (const PlaceholderImage& image : images)
        pointers.push_back(&image);
    return pointers;
}

} // namespace

// Whatever the sizes, every image and its gutter lie inside its page and
// apart from the others, on pages a power of two wide and no larger than the
// largest side.
TEST(SpriteAtlas, RegionsWithTheirGuttersStayInsideTheirPagesAndApart)
{
    struct Case
    {
        const char* name;
        std::vector<PlaceholderImage> images;
        size_t pages;
    };
    // "a whole page" is as large as an image can be: with a gutter on both sides it takes up
    // exactly kMaxAtlasSide each way.
    std::vector<Case> cases = {
        {"one", {SizedImage(4, 4)}, 1},
        {"icons", std::vector<PlaceholderImage>(28, SizedImage(32, 32)), 1},
        {"mixed",
         {SizedImage(48, 96), SizedImage(48, 112), SizedImage(16, 16), SizedImage(8, 8), SizedImage(64, 40),
          SizedImage(1, 1)},
         1},
        {"a whole page", {SizedImage(kMaxAtlasSide - 2 * kAtlasGutter, kMaxAtlasSide - 2 * kAtlasGutter)}, 1},
        {"more than a page", std::vector<PlaceholderImage>(5, SizedImage(1000, 1000)), 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::vector<const PlaceholderImage*> images = Pointers(test.images);
        const AtlasLayout layout = PackAtlas(images);
        ASSERT_EQ(layout.pages.size(), test.pages);
        // Has to hold before the loops below, which take regions[i] as the place of images[i].
        ASSERT_EQ(layout.regions.size(), images.size());
        for (const AtlasLayout::Page& page : layout.pages)
        {
            // std::has_single_bit accepts unsigned types only, hence the conversion. The height
            // need not be a power of two, just a multiple of 4.
            EXPECT_TRUE(std::has_single_bit(unsigned(page.width))) << page.width;
            EXPECT_LE(page.width, kMaxAtlasSide);
            EXPECT_LE(page.height, kMaxAtlasSide);
            EXPECT_EQ(page.height % 4, 0);
        }
        for (size_t i = 0; i < images.size(); ++i)
        {
            const AtlasLayout::Region& a = layout.regions[i];
            const AtlasLayout::Page& page = layout.pages[size_t(a.page)];
            // A region's x and y give the corner of the image itself, so its gutter starts
            // kAtlasGutter before them and ends kAtlasGutter after the image.
            EXPECT_GE(a.x - kAtlasGutter, 0);
            EXPECT_GE(a.y - kAtlasGutter, 0);
            EXPECT_LE(a.x + images[i]->width + kAtlasGutter, page.width);
            EXPECT_LE(a.y + images[i]->height + kAtlasGutter, page.height);
            for (size_t j = i + 1; j < images.size(); ++j)
            {
                const AtlasLayout::Region& b = layout.regions[j];
                // Two rectangles are apart when, on at least one axis, one ends no later than the
                // other begins. Each is widened by its own gutter first; the gutters may touch,
                // but not overlap, so neighbouring images keep at least two gutters between them.
                const bool apart = a.page != b.page || a.x + images[i]->width + kAtlasGutter <= b.x - kAtlasGutter ||
                                   b.x + images[j]->width + kAtlasGutter <= a.x - kAtlasGutter ||
                                   a.y + images[i]->height + kAtlasGutter <= b.y - kAtlasGutter ||
                                   b.y + images[j]->height + kAtlasGutter <= a.y - kAtlasGutter;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

TEST(SpriteAtlas, RepeatingAndOversizedImagesKeepTexturesOfTheirOwn)
{
    PlaceholderImage repeating = SizedImage(8, 8);
    repeating.repeat = true;
    EXPECT_FALSE(FitsAtlas(repeating));
    // A side of kMaxAtlasSide leaves no room for the gutters; two gutters less is the largest that
    // fits.
    EXPECT_FALSE(FitsAtlas(SizedImage(kMaxAtlasSide, 8)));
    EXPECT_TRUE(FitsAtlas(SizedImage(kMaxAtlasSide - 2 * kAtlasGutter, 8)));
}

// Each region holds its image, its gutter the image's nearest edge pixels;
// what lies between gutters stays transparent.
TEST(SpriteAtlas, APageHoldsEachImageInsideItsEdgesRepeated)
{
    std::vector<PlaceholderImage> images = {SizedImage(3, 2), SizedImage(2, 2)};
    images[0].fill.rgba[0] = 10;
    // In an image 3 wide and 2 high, a frame of 1 covers every pixel, so the fill of 10 must not
    // show at any of the places read below.
    images[0].frameWidth = 1;
    images[0].frame.rgba[0] = 200;
    images[1].fill.rgba[0] = 99;
    const std::vector<const PlaceholderImage*> pointers = Pointers(images);
    const AtlasLayout layout = PackAtlas(pointers);
    const std::vector<uint8_t> pixels = AtlasPagePixels(layout, 0, pointers);
    const int width = layout.pages[0].width;
    const AtlasLayout::Region& first = layout.regions[0];
    const AtlasLayout::Region& second = layout.regions[1];
    const std::vector<uint8_t> frame = {200, 255, 255, 255};
    const std::vector<uint8_t> fill = {99, 255, 255, 255};
    EXPECT_EQ(PixelAt(pixels, width, first.x, first.y), frame);
    EXPECT_EQ(PixelAt(pixels, width, first.x - kAtlasGutter, first.y - kAtlasGutter), frame);
    // The image's last pixel is at (2, 1). Going one gutter further on both axes reaches the
    // outermost corner of the gutter, which must repeat that pixel.
    EXPECT_EQ(PixelAt(pixels, width, first.x + 2 + kAtlasGutter, first.y + 1 + kAtlasGutter), frame);
    EXPECT_EQ(PixelAt(pixels, width, second.x - kAtlasGutter, second.y + 1), fill);
    EXPECT_EQ(PixelAt(pixels, width, second.x + 1 + kAtlasGutter, second.y + 1 + kAtlasGutter), fill);
    // The page's last pixel lies beyond both gutters, so it shows what a page holds where nothing
    // was drawn: zero in all four channels, alpha included.
    EXPECT_EQ(PixelAt(pixels, width, width - 1, layout.pages[0].height - 1), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A sprite moved into its region is rectangle-packed (its texture rectangle
// valid) and its corners' coordinates span its region of the atlas.
TEST(SpriteAtlas, ASpriteMovedIntoTheAtlasSpansItsRegion)
{
    PlaceholderImage image = SizedImage(50, 100);
    image.pixelsPerUnit = 50;
    image.pivotX = 0.25f;
    image.pivotY = 0.0f;
    const std::vector<const PlaceholderImage*> images = {&image};
    const AtlasLayout layout = PackAtlas(images);
    ScopedObject<Texture2D> atlas;
    ScopedObject<Sprite> sprite;
    // The order matters: the texture is filled first, the sprite is then described as if the image
    // stood alone, and only then moved, which replaces its texture rectangle with the region's.
    FillAtlasTexture(layout, 0, images, *atlas);
    DescribePlaceholderSprite(image, *atlas, *sprite);
    MoveSpriteIntoAtlas(layout.regions[0], *atlas, *sprite);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.texture.GetInstanceID(), atlas->GetInstanceID());
    EXPECT_EQ(rd.settingsRaw & 3u, 3u);
    EXPECT_FALSE(rd.IsTightPacked());
    const AtlasLayout::Region& region = layout.regions[0];
    EXPECT_EQ(rd.textureRect, Rectf(float(region.x), float(region.y), 50, 100));
    // The sprite's own rectangle stays at the origin with the image's size; only textureRect
    // follows the region.
    EXPECT_EQ(sprite->GetRect(), Rectf(0, 0, 50, 100));
    // The coordinates are generated in a copy, because `rd` is a const reference to the sprite's
    // own data.
    SpriteRenderData computed = rd;
    Sprite::GenerateUVs(computed, true, sprite->GetPivot(), sprite->GetRect());
    const float width = float(atlas->GetGLWidth());
    const float height = float(atlas->GetGLHeight());
    // Vertices 0 and 3 are opposite corners. A coordinate is a pixel position divided by the
    // texture's size: a region at x 4 on a page 128 wide would run from 4 / 128 to 54 / 128.
    EXPECT_FLOAT_EQ(computed.vertices[0].uv.x, float(region.x) / width);
    EXPECT_FLOAT_EQ(computed.vertices[0].uv.y, float(region.y) / height);
    EXPECT_FLOAT_EQ(computed.vertices[3].uv.x, float(region.x + 50) / width);
    EXPECT_FLOAT_EQ(computed.vertices[3].uv.y, float(region.y + 100) / height);
}
