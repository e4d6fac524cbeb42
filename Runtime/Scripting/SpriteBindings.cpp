/*
 * Gives scripts read access to sprites: their rectangles, border, texture, UVs, padding and
 * minimum size. Calls resolve the sprite through SpriteOf, which raises for a null or destroyed
 * one, and then copy a value out. Results leave either as return values or through a pointer
 * supplied by the caller, and each native must keep the form its script declaration expects.
 */
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Returns a const reference, so a binding that tried to change the sprite through it would not
// compile.
const Sprite& SpriteOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Sprite>(self);
}

void Sprite_INTERNAL_get_rect(ScriptObject* self, Rectf* value)
{
    *value = SpriteOf(self).GetRect();
}

float Sprite_get_pixelsPerUnit(ScriptObject* self)
{
    // The two names differ, but the value is returned as stored, with no inversion or scaling.
    return SpriteOf(self).GetPixelsToUnits();
}

ScriptObject* Sprite_get_texture(ScriptObject* self)
{
    // The texture comes from the render data, the same record that textureRect is read from, so
    // the rectangle belongs to this texture.
    Texture2D* texture = SpriteOf(self).GetRenderData().texture;
    return GetOrCreateScriptObject(texture);
}

// A tightly packed sprite's region follows its outline, not a rectangle.
void Sprite_INTERNAL_get_textureRect(ScriptObject* self, Rectf* value)
{
    // The packing test comes before the write, so a tightly packed sprite raises instead of
    // handing the script a rectangle that does not describe it.
    const SpriteRenderData& data = SpriteOf(self).GetRenderData();
    if (data.IsTightPacked())
        RaiseOrvexException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *value = data.textureRect;
}

void Sprite_INTERNAL_get_border(ScriptObject* self, Vector4f* value)
{
    *value = SpriteOf(self).GetBorder();
}

Vector4f DataUtility_GetInnerUV(ScriptObject* sprite)
{
    return SpriteOf(sprite).GetInnerUV();
}

Vector4f DataUtility_GetOuterUV(ScriptObject* sprite)
{
    return SpriteOf(sprite).GetOuterUV();
}

Vector4f DataUtility_GetPadding(ScriptObject* sprite)
{
    return SpriteOf(sprite).GetPadding();
}

// Writes through the pointer, unlike the other DataUtility natives, which return their vector by
// value.
void DataUtility_Internal_GetMinSize(ScriptObject* sprite, Vector2f* output)
{
    *output = SpriteOf(sprite).GetMinSize();
}
} // namespace

void RegisterSpriteBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Sprite::INTERNAL_get_rect", &Sprite_INTERNAL_get_rect},
        {"OrvexEngine.Sprite::get_pixelsPerUnit", &Sprite_get_pixelsPerUnit},
        {"OrvexEngine.Sprite::get_texture", &Sprite_get_texture},
        {"OrvexEngine.Sprite::INTERNAL_get_textureRect", &Sprite_INTERNAL_get_textureRect},
        {"OrvexEngine.Sprite::INTERNAL_get_border", &Sprite_INTERNAL_get_border},
    });
}

// A registrar of its own because DataUtility is a separate script class in the Sprites namespace.
// Its natives sit here to share SpriteOf, and they take the sprite as an argument where the Sprite
// natives take self.
void RegisterSpritesDataUtilityBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Sprites.DataUtility::GetInnerUV", &DataUtility_GetInnerUV},
        {"OrvexEngine.Sprites.DataUtility::GetOuterUV", &DataUtility_GetOuterUV},
        {"OrvexEngine.Sprites.DataUtility::GetPadding", &DataUtility_GetPadding},
        {"OrvexEngine.Sprites.DataUtility::Internal_GetMinSize", &DataUtility_Internal_GetMinSize},
    });
}
