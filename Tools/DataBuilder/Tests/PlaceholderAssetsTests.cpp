/*
 * Runs text descriptions of images, sprites and sounds through their parsers and generators and
 * checks the results in memory. Images go from text to a PlaceholderImage, then to pixels or to a
 * Texture2D and a Sprite. Sounds go from text to a wave file, which is read back through
 * ReadWaveSource before its samples are compared. Malformed texts must fail with an exact message,
 * which names no line where a required entry is absent altogether.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/AudioBank/AudioBankWriter.h"
#include "Tools/DataBuilder/AudioClipSource.h"
#include "Tools/DataBuilder/PlaceholderAssets.h"
#include "Tools/DataBuilder/Tests/ImagePixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Parses a text that is expected to be valid. A failure is recorded with the parser's message, but
// the image is still returned, because gtest's ASSERT macros cannot be used in a function with a
// return value.
PlaceholderImage ParseImage(const std::string& text, bool sprite)
{
    PlaceholderImage image;
    std::string error;
    EXPECT_TRUE(ParsePlaceholderImage(text, sprite, image, error)) << error;
    return image;
}

// An 8 x 6 image: a one-pixel frame, then squares of two pixels, every
// second one in the checker colour, counted from the bottom left.
TEST(PlaceholderImage, FillsTheFrameThenTheCheckerThenTheColour)
{
    const PlaceholderImage image = ParseImage("# comment\n"
                                              "size 8 6\n"
                                              "color #102030\n"
                                              "frame 1 #FFFFFF80\n"
                                              "checker 2 #00FF00\n",
                                              false);
    const std::vector<uint8_t> pixels = PlaceholderPixels(image);
    ASSERT_EQ(pixels.size(), 8u * 6u * 4u);
    // The last two hex digits are the alpha, so 80 gives 128; a colour written with six digits
    // gets 255.
    const std::vector<uint8_t> frame = {255, 255, 255, 128};
    const std::vector<uint8_t> fill = {0x10, 0x20, 0x30, 255};
    const std::vector<uint8_t> checker = {0, 255, 0, 255};
    struct Case
    {
        int x, y;
        const std::vector<uint8_t>& color;
    };
    // Squares are counted from the corner of the image, not from the inside of the frame: x / 2 +
    // y / 2 is even for the fill and odd for the checker. Pixel (2, 1) gives 1 + 0 and is checker,
    // (3, 3) gives 1 + 1 and is fill; (7, 5) is frame whatever its square.
    const Case cases[] = {{0, 0, frame},   {7, 5, frame}, {3, 0, frame},   {0, 3, frame}, {1, 1, fill}, {2, 1, checker},
                          {1, 2, checker}, {2, 2, fill},  {4, 2, checker}, {3, 3, fill},  {5, 4, fill}};
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(pixels, 8, c.x, c.y), c.color) << c.x << ", " << c.y;
}

TEST(PlaceholderImage, RefusesWhatItDoesNotUnderstand)
{
    struct Case
    {
        const char* text;
        bool sprite;
        const char* error;
    };
    const Case cases[] = {
        {"color #FFFFFF\n", false, "the image needs a size"},
        {"size 0 4\n", false, "line 1: 'size' is not understood as written"},
        {"size 4096 4\n", false, "line 1: 'size' is not understood as written"},
        {"size 4 4\ncolor red\n", false, "line 2: 'color' is not understood as written"},
        {"size 4 4\ncolor #FFF\n", false, "line 2: 'color' is not understood as written"},
        {"size 4 4\nframe 1 #FFFFFF extra\n", false, "line 2: 'frame' is not understood as written"},
        {"size 4 4\npivot 0 0\n", false, "line 2: unknown entry 'pivot'"},
        {"size 4 4\nborder 1 1 -1 1\n", true, "line 2: 'border' is not understood as written"},
        {"size 4 4\nfilter nearest\n", true, "line 2: 'filter' is not understood as written"},
    };
    for (const Case& c : cases)
    {
        PlaceholderImage image;
        std::string error;
        EXPECT_FALSE(ParsePlaceholderImage(c.text, c.sprite, image, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A 50 x 100 sprite at 50 pixels per unit standing on its pivot (0.5, 0): a
// quad one unit wide and two tall above the pivot, over the whole texture.
TEST(PlaceholderImage, ASpriteIsAQuadOverTheWholeTextureRoundItsPivot)
{
    const PlaceholderImage image = ParseImage("size 50 100\n"
                                              "pixelsPerUnit 50\n"
                                              "pivot 0.5 0\n"
                                              "border 1 2 3 4\n"
                                              "filter point\n",
                                              true);
    ScopedObject<Texture2D> texture;
    ScopedObject<Sprite> sprite;
    FillPlaceholderTexture(image, *texture);
    DescribePlaceholderSprite(image, *texture, *sprite);
    EXPECT_EQ(texture->GetDataWidth(), 50);
    EXPECT_EQ(texture->GetDataHeight(), 100);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(sprite->GetPivot(), Vector2f(0.5f, 0.0f));
    EXPECT_EQ(sprite->GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sprite->GetPixelsToUnits(), 50.0f);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.textureRect, Rectf(0, 0, 50, 100));
    ASSERT_EQ(rd.vertices.size(), 4u);
    // At 50 pixels per unit the quad is 1 by 2 units. The pivot takes half the width and none of
    // the height off each corner, so x runs from -0.5 to 0.5 and y from 0 to 2; vertex 0 is the
    // bottom left corner and vertex 3 the top right.
    EXPECT_EQ(rd.vertices[0].pos, Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(rd.vertices[3].pos, Vector3f(0.5f, 2.0f, 0.0f));
    EXPECT_EQ(rd.indices.size(), 6u);
    // As loading computes them, the corners' coordinates span the image
    // inside the texture as the device allocates it.
    SpriteRenderData computed = rd;
    Sprite::GenerateUVs(computed, true, sprite->GetPivot(), sprite->GetRect());
    // The device may allocate more than the image needs, so the expected values divide by the
    // allocated size: 50 pixels in a width of 64 would end at 0.78125, not at 1.
    const float u = 50.0f / float(texture->GetGLWidth());
    const float v = 100.0f / float(texture->GetGLHeight());
    EXPECT_EQ(computed.vertices[0].uv, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(computed.vertices[1].uv, Vector2f(u, 0.0f));
    EXPECT_EQ(computed.vertices[2].uv, Vector2f(0.0f, v));
    EXPECT_EQ(computed.vertices[3].uv, Vector2f(u, v));
}

std::vector<int16_t> Samples(const AudioBankEntry& entry)
{
    std::vector<int16_t> samples(entry.samples.size() / 2);
    memcpy(samples.data(), entry.samples.data(), entry.samples.size());
    return samples;
}

// The generated file is a wave file the builder's own reader takes: two
// notes and a rest at 8000 samples a second, faded in from silence.
TEST(GeneratedSound, IsAWaveFileOfItsNotesAndRestsOneAfterAnother)
{
    std::vector<uint8_t> wave;
    std::string error;
    ASSERT_TRUE(GenerateWaveFile("rate 8000\nvolume 0.5\nnote 440 0.25\nrest 0.125\nnote 880 0.5\n", wave, error))
        << error;
    AudioBankEntry entry;
    ASSERT_TRUE(ReadWaveSource(wave, entry, error)) << error;
    EXPECT_EQ(entry.frequency, 8000);
    EXPECT_EQ(entry.channels, 1);
    const std::vector<int16_t> samples = Samples(entry);
    // Length times rate for each entry: 0.25 s, 0.125 s and 0.5 s at 8000 samples a second. The
    // rest must take its full share, or the second note would start early.
    ASSERT_EQ(samples.size(), 2000u + 1000u + 4000u);
    EXPECT_EQ(samples[0], 0);
    int peak = 0;
    for (int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    // Half volume is half of the 16-bit range, about 16384; the lower bound shows that the notes
    // do reach it after their fade-in.
    EXPECT_LE(peak, 16384);
    EXPECT_GT(peak, 16000);
    for (size_t i = 2000; i < 3000; ++i)
        ASSERT_EQ(samples[i], 0) << i;
}

TEST(GeneratedSound, RefusesWhatItDoesNotUnderstand)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // A note of 4000 Hz is refused at 8000 samples a second, where it lies exactly at half the
    // rate, the limit of what samples can carry. The length limit counts the whole sound: 20 s
    // fit, and 11 more make 31, so the second line is blamed.
    const Case cases[] = {
        {"# nothing\n", "the sound needs a note or a rest"},
        {"note 440\n", "line 1: 'note' is not understood as written"},
        {"rate 8000\nnote 4000 1\n", "line 2: 'note' is not understood as written"},
        {"note 440 0.1\nrate 8000\n",
         "line 2: 'rate' is not understood as written (8000 to 96000, before the first note)"},
        {"volume 2\n", "line 1: 'volume' is not understood as written"},
        {"rest 20\nrest 11\n", "line 2: the sound runs past 30 seconds"},
        {"beep 440 1\n", "line 1: unknown entry 'beep'"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> wave;
        std::string error;
        EXPECT_FALSE(GenerateWaveFile(c.text, wave, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
} // namespace
