#pragma once

#include "Runtime/Core/Image/Image.h"

#include <string>
#include <string_view>

// What the window test compares: the frame the player captured and the
// window's picture that the X server dumped (xwd), and whether the window's
// text shows glyphs.

// An X window dump (ZPixmap of 24 or 32 bits a pixel in true or direct
// colour) as RGBA32, bottom row first as ReadPngFile reads a frame; false,
// with the reason, for bytes that are no such dump.
bool ReadXwdDump(std::string_view bytes, Image& image, std::string& error);
bool ReadXwdFile(const std::string& path, Image& image, std::string& error);

// The largest difference of one channel (0 to 255) between the window's
// picture and the frame as the window shows it: scaled to the window's size,
// each window pixel taking the frame's pixel under its centre. Both are
// RGBA32 bottom row first; alpha is not compared.
int LargestWindowDifference(const ImageView& frame, const ImageView& window);

// The share (0 to 1) of the window's pixels in a box (the window's pixels,
// counted from its top left) that show the frame as the window shows it: no
// channel differs by more than `tolerance` from the frame's pixel under
// their centre. 0 for a box without pixels in the window.
double ShowingShare(const ImageView& frame, const ImageView& window, int x, int y, int width, int height,
                    int tolerance);

// How solid the ink of a text's box is: the share of its ink pixels (those
// far from the box's most common colour) whose four neighbours are ink too.
// Glyphs' strokes are a pixel or two wide, so few of their pixels are inside
// the ink; a glyph drawn as a filled quad is ink all through. 0 without ink.
// The box is in the picture's pixels, counted from its top left.
double SolidInkShare(const ImageView& picture, int x, int y, int width, int height);
