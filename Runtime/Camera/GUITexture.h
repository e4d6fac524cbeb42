#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

class Material;
class Texture;

// Draws a texture into a rectangle in the coordinates of the device's current
// matrices (GUI pixels from the top left), with the corners snapped to whole
// pixels. With any border set the texture is drawn as a nine-slice whose
// borders keep their size in pixels. A null material takes the GUI-texture
// material; a null texture is reported and nothing is drawn.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
                    int bottom, ColorRGBA32 color, Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material);
