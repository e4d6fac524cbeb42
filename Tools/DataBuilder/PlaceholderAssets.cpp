/*
 * Makes simple images, sprites and sounds from short texts. An image text is parsed line by line
 * into a PlaceholderImage, from which the pixels, the texture and the sprite's geometry are each
 * computed. A sound text is turned into samples while it is read, so the order of its lines
 * matters, and the samples are then wrapped as a WAVE file.
 */
#include "Tools/DataBuilder/PlaceholderAssets.h"

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Tools/DataBuilder/SourceText.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
// With 4 bytes a pixel, the largest image takes 2048 x 2048 x 4 bytes, or 16 MiB.
constexpr int kMaxImageSide = 2048;
constexpr int kDefaultSampleRate = 22050;
constexpr double kMaxSoundSeconds = 30.0;
constexpr double kNoteFadeSeconds = 0.005;

bool ReadColor(std::istringstream& words, PlaceholderImage::Color& color)
{
    std::string word;
    return words >> word && ParseHexColor(word, color.rgba);
}

bool AtEnd(std::istringstream& words)
{
    std::string extra;
    return !(words >> extra);
}

// Values are stored in the image before they are checked, so after a failure the image is not to
// be used. The problem string has to come in empty, because the result is read from it.
bool ParseImageLine(const std::string& line, bool sprite, PlaceholderImage& image, std::string& problem)
{
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    bool understood = false;
    if (keyword == "size")
        understood = words >> image.width >> image.height && image.width >= 1 && image.height >= 1 &&
                     image.width <= kMaxImageSide && image.height <= kMaxImageSide;
    else if (keyword == "color")
        understood = ReadColor(words, image.fill);
    else if (keyword == "frame")
        understood = words >> image.frameWidth && image.frameWidth >= 0 && ReadColor(words, image.frame);
    else if (keyword == "checker")
        understood = words >> image.checkerCell && image.checkerCell >= 1 && ReadColor(words, image.checker);
    else if (keyword == "filter")
    {
        std::string mode;
        understood = words >> mode && (mode == "point" || mode == "bilinear");
        image.pointFilter = mode == "point";
    }
    else if (keyword == "wrap")
    {
        std::string mode;
        understood = words >> mode && (mode == "repeat" || mode == "clamp");
        image.repeat = mode == "repeat";
    }
    else if (sprite && keyword == "pixelsPerUnit")
        understood = words >> image.pixelsPerUnit && image.pixelsPerUnit > 0.0f;
    else if (sprite && keyword == "pivot")
        understood = static_cast<bool>(words >> image.pivotX >> image.pivotY);
    else if (sprite && keyword == "border")
        understood = words >> image.border[0] >> image.border[1] >> image.border[2] >> image.border[3] &&
                     image.border[0] >= 0 && image.border[1] >= 0 && image.border[2] >= 0 && image.border[3] >= 0;
    else
    {
        problem = "unknown entry '" + keyword + "'";
        return false;
    }
    // Leftover words make the line fail too, so "size 64 64 64" is refused and not read as 64 x
    // 64.
    if (!understood || !AtEnd(words))
        problem = "'" + keyword + "' is not understood as written";
    return problem.empty();
}

const PlaceholderImage::Color& PixelColor(const PlaceholderImage& image, int x, int y)
{
    const int f = image.frameWidth;
    // The frame wins over the checker. With width 0 none of these tests holds for a pixel inside
    // the image; with half the side or more, the frame covers everything.
    if (x < f || y < f || x >= image.width - f || y >= image.height - f)
        return image.frame;
    const int cell = image.checkerCell;
    // Cells are counted from pixel (0, 0) of the image, not from the frame's inner edge. With
    // cells of 8, pixel (8, 0) gives 1 + 0 and takes the checker colour, while (8, 8) gives 1 + 1
    // and keeps the fill.
    if (cell > 0 && (x / cell + y / cell) % 2 == 1)
        return image.checker;
    return image.fill;
}

void AppendLittle(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    // Lowest byte first, whatever the host's order: 22050 is 0x5622 and becomes 0x22, 0x56.
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

struct Sound
{
    int rate = kDefaultSampleRate;
    // Applies to the notes that follow it; samples already made keep the volume they were made
    // with.
    double volume = 0.5;
    std::vector<int16_t> samples;
};

void AppendNote(Sound& sound, double frequency, double seconds)
{
    const size_t count = size_t(std::lround(seconds * sound.rate));
    // At 22050 samples a second the fade lasts 110.25 samples. The level climbs from 0 over that
    // stretch and falls again at the end, which avoids a click where notes meet. A note shorter
    // than both fades together, 10 ms, does not reach full level.
    const double fade = kNoteFadeSeconds * sound.rate;
    for (size_t i = 0; i < count; ++i)
    {
        const double envelope = std::min({1.0, double(i) / fade, double(count - i) / fade});
        const double level =
            sound.volume * envelope * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sound.rate);
        // Volume and envelope are at most 1 and the sine lies within -1 to 1, so the result fits
        // 16 bits.
        sound.samples.push_back(int16_t(std::lround(level * 32767.0)));
    }
}

bool ParseSoundLine(const std::string& line, Sound& sound, std::string& problem)
{
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    bool understood = false;
    double frequency = 0.0;
    double seconds = 0.0;
    if (keyword == "rate")
        understood = words >> sound.rate && sound.rate >= 8000 && sound.rate <= 96000 && sound.samples.empty();
    else if (keyword == "volume")
        understood = words >> sound.volume && sound.volume >= 0.0 && sound.volume <= 1.0;
    else if (keyword == "note")
        understood = words >> frequency >> seconds && frequency > 0.0 && frequency < sound.rate / 2.0 && seconds > 0.0;
    else if (keyword == "rest")
        understood = words >> seconds && seconds > 0.0;
    else
    {
        problem = "unknown entry '" + keyword + "'";
        return false;
    }
    if (!understood || !AtEnd(words))
    {
        problem = "'" + keyword + "' is not understood as written" +
                  (keyword == "rate" ? std::string(" (8000 to 96000, before the first note)") : std::string());
        return false;
    }
    // Runs before any samples are added, so a huge duration is refused without allocating for it.
    // After 29.5 seconds a note of 0.6 fails, while one of 0.5 just fits. For rate and volume
    // lines, seconds is still 0.
    if (double(sound.samples.size()) / sound.rate + seconds > kMaxSoundSeconds)
    {
        problem = "the sound runs past 30 seconds";
        return false;
    }
    if (keyword == "note")
        AppendNote(sound, frequency, seconds);
    else if (keyword == "rest")
        sound.samples.resize(sound.samples.size() + size_t(std::lround(seconds * sound.rate)), 0);
    return true;
}
} // namespace

bool ParsePlaceholderImage(const std::string& text, bool sprite, PlaceholderImage& image, std::string& error)
{
    image = PlaceholderImage();
    if (!ParseSourceLines(
            text, error,
            [&](const std::string& line, std::string& problem) { return ParseImageLine(line, sprite, image, problem); },
            SourceComments::kWholeLines))
        return false;
    // An accepted size line sets both sides to at least 1, so a width of 0 can only be the default
    // left by the reset above.
    if (image.width == 0)
    {
        error = "the image needs a size";
        return false;
    }
    return true;
}

std::vector<uint8_t> PlaceholderPixels(const PlaceholderImage& image)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(image.width) * size_t(image.height) * 4);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const PlaceholderImage::Color& color = PixelColor(image, x, y);
            pixels.insert(pixels.end(), color.rgba, color.rgba + 4);
        }
    }
    return pixels;
}

void FillPlaceholderTexture(const PlaceholderImage& image, Texture2D& texture)
{
    texture.InitTexture(image.width, image.height, kTexFormatRGBA32, 0, 1, -1);
    const std::vector<uint8_t> pixels = PlaceholderPixels(image);
    // The pixels are width x height x 4 bytes, matching the RGBA32 format given to InitTexture,
    // which has to run first to provide the buffer.
    memcpy(texture.GetTextureData()->GetData(), pixels.data(), pixels.size());
    GLTextureSettings& settings = texture.GetWritableSettings();
    settings.m_FilterMode = image.pointFilter ? 0 : 1;
    settings.m_WrapMode = image.repeat ? 0 : 1;
}

void DescribePlaceholderSprite(const PlaceholderImage& image, Texture2D& texture, Sprite& sprite)
{
    const float width = float(image.width);
    const float height = float(image.height);
    sprite.SetRect(Rectf(0, 0, width, height));
    // The pivot is a fraction of the size, the offset its distance in texels from the centre:
    // width 64 with pivotX 0.25 gives 16 - 32 = -16, and 0.5 gives 0.
    sprite.SetOffset(Vector2f(image.pivotX * width - width / 2, image.pivotY * height - height / 2));
    sprite.SetBorder(Vector4f(image.border[0], image.border[1], image.border[2], image.border[3]));
    sprite.SetPixelsToUnits(image.pixelsPerUnit);
    SpriteRenderData& rd = sprite.GetWritableRenderData();
    rd.texture = PPtr<Texture2D>(&texture);
    rd.textureRect = Rectf(0, 0, width, height);
    // World units to texels: the scale, then the pivot's texel; without it
    // every corner maps to the first texel and the sprite shows only its
    // frame's colour.
    rd.uvTransform = Vector4f(image.pixelsPerUnit, image.pivotX * width, image.pixelsPerUnit, image.pivotY * height);
    // A quad in world units round the pivot; the coordinates are computed when it loads.
    const float left = -image.pivotX * width / image.pixelsPerUnit;
    const float bottom = -image.pivotY * height / image.pixelsPerUnit;
    // With width 64, pivotX 0.5 and 32 pixels per unit, the quad runs from -1 to 1. The transform
    // above takes these back to texels: -1 x 32 + 32 = 0 and 1 x 32 + 32 = 64.
    const float right = left + width / image.pixelsPerUnit;
    const float top = bottom + height / image.pixelsPerUnit;
    rd.vertices.clear();
    rd.indices.clear();
    for (const Vector2f corner :
         {Vector2f(left, bottom), Vector2f(right, bottom), Vector2f(left, top), Vector2f(right, top)})
        rd.vertices.push_back(SpriteVertex{Vector3f(corner.x, corner.y, 0.0f), Vector2f(0.0f, 0.0f)});
    // The corners are numbered as pushed above: bottom left, bottom right, top left, top right.
    // Both triangles share the diagonal 1-2 and wind clockwise with y up; a new corner order needs
    // new indices.
    for (uint16_t index : {0, 2, 1, 1, 2, 3})
        rd.indices.push_back(index);
    rd.textureChanged = true;
}

bool GenerateWaveFile(const std::string& text, std::vector<uint8_t>& wave, std::string& error)
{
    Sound sound;
    if (!ParseSourceLines(text, error, [&](const std::string& line, std::string& problem) {
            return ParseSoundLine(line, sound, problem);
        }))
        return false;
    // A rest can be too short to count: 0.00001 seconds at 22050 rounds to 0 samples, and a text
    // with nothing else ends here.
    if (sound.samples.empty())
    {
        error = "the sound needs a note or a rest";
        return false;
    }
    constexpr uint32_t kFormatSize = 16;
    const uint32_t dataSize = uint32_t(sound.samples.size() * sizeof(int16_t));
    wave.clear();
    wave.insert(wave.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself. One second at 22050 has 44100 data bytes, so
    // it is 44136 and the whole file 44144 bytes.
    AppendLittle(wave, 4 + 8 + kFormatSize + 8 + dataSize, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLittle(wave, kFormatSize, 4);
    AppendLittle(wave, 1, 2); // integer PCM
    AppendLittle(wave, 1, 2); // mono
    AppendLittle(wave, uint32_t(sound.rate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // one channel of 16 bits and have to change together.
    AppendLittle(wave, uint32_t(sound.rate) * 2, 4);
    AppendLittle(wave, 2, 2);
    AppendLittle(wave, 16, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    AppendLittle(wave, dataSize, 4);
    // The cast keeps the two's complement bits, so -1 is written as 0xFF 0xFF. Two bytes a sample
    // keep the data size even, so the chunk needs no padding byte.
    for (int16_t sample : sound.samples)
        AppendLittle(wave, uint16_t(sample), 2);
    return true;
}
