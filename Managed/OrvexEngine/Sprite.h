#pragma once

#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
// A region of a texture with nine-slice borders, as the UI draws it.
class Sprite : public Object
{
public:
    // The sprite's rectangle in its texture, in pixels.
    Rect get_rect();
    float get_pixelsPerUnit();
    Texture2D* get_texture();
    // Raises for a tightly packed sprite, whose region is no rectangle.
    Rect get_textureRect();
    // Left, bottom, right, top.
    Vector4 get_border();

private:
    void INTERNAL_get_rect(Rect* value);
    void INTERNAL_get_textureRect(Rect* value);
    void INTERNAL_get_border(Vector4* value);
};

namespace Sprites
{
// The geometry of a sprite that the UI's image needs.
class DataUtility : public System::Object
{
public:
    // Texture coordinates (left, bottom, right, top) of the region inside the
    // borders and of the whole region; (0, 0, 1, 1) without a texture.
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    // The transparent margins trimmed off each side.
    static Vector4 GetPadding(Sprite* sprite);
    // The borders' total width and height.
    static Vector2 GetMinSize(Sprite* sprite);

private:
    static void Internal_GetMinSize(Sprite* sprite, Vector2* output);
};
} // namespace Sprites
} // namespace OrvexEngine
