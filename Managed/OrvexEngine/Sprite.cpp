/*
 * Forwards each sprite query to the engine through an internal call and keeps no data of its own.
 * Results come back in two ways: some calls return the value directly, while others write it
 * through a pointer to a zeroed local that the public method then returns. The constants at the
 * end register both classes with the runtime.
 */
#include "Managed/OrvexEngine/Sprite.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
Rect Sprite::get_rect()
{
    Rect value{};
    INTERNAL_get_rect(&value);
    return value;
}

void Sprite::INTERNAL_get_rect(Rect* value)
{
    // The instance goes first in the native argument list, although the signature in the call's
    // name leaves it out.
    InternalCall<"OrvexEngine.Sprite::INTERNAL_get_rect(OrvexEngine.Rect&)", void(Sprite*, Rect*)>()(this, value);
}

float Sprite::get_pixelsPerUnit()
{
    return InternalCall<"OrvexEngine.Sprite::get_pixelsPerUnit()", float(Sprite*)>()(this);
}

Texture2D* Sprite::get_texture()
{
    return InternalCall<"OrvexEngine.Sprite::get_texture()", Texture2D*(Sprite*)>()(this);
}

Rect Sprite::get_textureRect()
{
    Rect value{};
    INTERNAL_get_textureRect(&value);
    return value;
}

void Sprite::INTERNAL_get_textureRect(Rect* value)
{
    InternalCall<"OrvexEngine.Sprite::INTERNAL_get_textureRect(OrvexEngine.Rect&)", void(Sprite*, Rect*)>()(this,
                                                                                                            value);
}

Vector4 Sprite::get_border()
{
    Vector4 value{};
    INTERNAL_get_border(&value);
    return value;
}

void Sprite::INTERNAL_get_border(Vector4* value)
{
    InternalCall<"OrvexEngine.Sprite::INTERNAL_get_border(OrvexEngine.Vector4&)", void(Sprite*, Vector4*)>()(this,
                                                                                                             value);
}

namespace Sprites
{
Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    // A static call, so the sprite is an ordinary argument and does appear in the name. It is
    // passed on without a null check here.
    return InternalCall<"OrvexEngine.Sprites.DataUtility::GetInnerUV(OrvexEngine.Sprite)", Vector4(Sprite*)>()(sprite);
}

Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    return InternalCall<"OrvexEngine.Sprites.DataUtility::GetOuterUV(OrvexEngine.Sprite)", Vector4(Sprite*)>()(sprite);
}

Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    return InternalCall<"OrvexEngine.Sprites.DataUtility::GetPadding(OrvexEngine.Sprite)", Vector4(Sprite*)>()(sprite);
}

Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    // Unlike the Vector4 queries above, this one is filled in through a pointer.
    Vector2 output{};
    Internal_GetMinSize(sprite, &output);
    return output;
}

void DataUtility::Internal_GetMinSize(Sprite* sprite, Vector2* output)
{
    InternalCall<"OrvexEngine.Sprites.DataUtility::Internal_GetMinSize(OrvexEngine.Sprite,OrvexEngine.Vector2&)",
                 void(Sprite*, Vector2*)>()(sprite, output);
}
} // namespace Sprites

namespace
{
// Names the engine's Object as the parent, matching the C++ base class; DataUtility below names
// none.
const auto s_Sprite = Moxtar::ClassBuilder<Sprite>("OrvexEngine.dll", "OrvexEngine", "Sprite").Parent<Object>();
const auto s_DataUtility =
    Moxtar::ClassBuilder<Sprites::DataUtility>("OrvexEngine.dll", "OrvexEngine.Sprites", "DataUtility");
} // namespace
} // namespace OrvexEngine
