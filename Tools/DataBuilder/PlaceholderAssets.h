#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Sprite;
class Texture2D;

// A placeholder image described in text, as Data/**/<name>.texture and
// <name>.sprite hold it: one entry per line; a line starting with '#' is a
// comment.
//   size <width> <height>            in pixels (required, 1 to 2048)
//   color <#RRGGBB[AA]>              the fill (white)
//   frame <width> <#RRGGBB[AA]>      a frame of that many pixels round the edge
//   checker <cell> <#RRGGBB[AA]>     every second square of cell pixels in that colour
//   filter <point|bilinear>          (bilinear)
//   wrap <repeat|clamp>              (clamp)
// and for a sprite, which draws the whole image:
//   pixelsPerUnit <n>                (100)
//   pivot <x> <y>                    in fractions of the size (0.5 0.5)
//   border <left> <bottom> <right> <top>
//                                    nine-slice borders in pixels (0 0 0 0)
struct PlaceholderImage
{
    // RGBA.
    struct Color
    {
        uint8_t rgba[4] = {255, 255, 255, 255};
    };
    int width = 0;
    int height = 0;
    Color fill;
    int frameWidth = 0;
    Color frame;
    int checkerCell = 0;
    Color checker;
    bool pointFilter = false;
    bool repeat = false;
    float pixelsPerUnit = 100.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    float border[4] = {};
};

// False, with "line <n>: <problem>", when the text is not understood; the
// sprite entries only when `sprite` is set.
bool ParsePlaceholderImage(const std::string& text, bool sprite, PlaceholderImage& image, std::string& error);
// The image's pixels, RGBA, rows from the bottom.
std::vector<uint8_t> PlaceholderPixels(const PlaceholderImage& image);
// Gives the texture the image's size, pixels and sampling.
void FillPlaceholderTexture(const PlaceholderImage& image, Texture2D& texture);
// Makes the sprite a quad over the whole texture with the image's pivot,
// borders and pixels per unit.
void DescribePlaceholderSprite(const PlaceholderImage& image, Texture2D& texture, Sprite& sprite);

// A sound described in text, as Data/**/<name>.sound holds it: one entry per
// line, '#' starting a comment; the notes follow each other.
//   rate <samples per second>        (22050)
//   volume <0 to 1>                  the notes' peak level (0.5)
//   note <frequency in Hz> <seconds> a sine tone, faded in and out over 5 ms
//   rest <seconds>                   silence
// The sound needs at least one note or rest and lasts at most 30 seconds.
// Answers the bytes of a RIFF wave file of 16-bit mono samples; false, with
// "line <n>: <problem>", when the text is not understood.
bool GenerateWaveFile(const std::string& text, std::vector<uint8_t>& wave, std::string& error);
