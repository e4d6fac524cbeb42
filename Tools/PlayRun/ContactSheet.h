#pragma once

#include "Runtime/Core/Image/Image.h"

#include <string>
#include <vector>

// One frame of a contact sheet: its picture (RGBA32, bottom row first, as the
// engine keeps images) and the label printed under it (ASCII).
struct ContactSheetFrame
{
    std::string label;
    const ImageView* image = nullptr;
};

// The frames as labelled thumbnails on a dark background, left to right and
// top to bottom in their order, four to a row; each thumbnail is scaled to
// the same width, keeping its frame's shape. The labels are drawn with the
// font file (any face FreeType reads). False, with the reason in `error`,
// without frames or when the font cannot be read.
bool ComposeContactSheet(const std::vector<ContactSheetFrame>& frames, const std::string& fontFile, Image& sheet,
                         std::string& error);

// The sheet's layout, in pixels.
constexpr int kContactSheetColumns = 4;
constexpr int kContactSheetThumbnailWidth = 180;
constexpr int kContactSheetMargin = 8;
constexpr int kContactSheetLabelHeight = 20;
