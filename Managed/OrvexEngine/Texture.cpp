/*
 * Passes texture creation, pixel access and size queries from scripts to the engine's native
 * functions, which are found by their full signature text. A new Texture2D is set up in two steps:
 * the base object constructor, then Internal_Create, which both constructors share. The pixel data
 * itself is not held here. The registrations at the end give the script runtime the chain from
 * Texture2D and RenderTexture through Texture to Object.
 */
#include "Managed/OrvexEngine/Texture.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
int32_t Texture::Internal_GetWidth(Texture* t)
{
    return InternalCall<"OrvexEngine.Texture::Internal_GetWidth(OrvexEngine.Texture)", int32_t(Texture*)>()(t);
}

int32_t Texture::Internal_GetHeight(Texture* t)
{
    return InternalCall<"OrvexEngine.Texture::Internal_GetHeight(OrvexEngine.Texture)", int32_t(Texture*)>()(t);
}

// Both constructors leave linear false and pass no existing native texture; they differ only in
// who chooses the format and mip maps.
void Texture2D::_ctor(int32_t width, int32_t height)
{
    // The base constructor runs first, so the native creation receives an object whose base part
    // is already constructed.
    Object::_ctor();
    Internal_Create(this, width, height, TextureFormat::ARGB32, true, false, nullptr);
}

void Texture2D::_ctor(int32_t width, int32_t height, TextureFormat format, bool mipmap)
{
    Object::_ctor();
    Internal_Create(this, width, height, format, mipmap, false, nullptr);
}

// Being static, it takes the object under construction as its first argument, and the native
// attaches its texture to that.
void Texture2D::Internal_Create(Texture2D* mono, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, void* nativeTex)
{
    InternalCall<"OrvexEngine.Texture2D::Internal_Create(OrvexEngine.Texture2D,System.Int32,System.Int32,"
                 "OrvexEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
                 void(Texture2D*, int32_t, int32_t, TextureFormat, bool, bool, void*)>()(mono, width, height, format,
                                                                                         mipmap, linear, nativeTex);
}

Texture2D* Texture2D::get_whiteTexture()
{
    return InternalCall<"OrvexEngine.Texture2D::get_whiteTexture()", Texture2D*()>()();
}

// The colour comes back as the return value, so no local has to be passed by address as
// get_rectExtents does in TextGenerator.
Color Texture2D::GetPixelBilinear(float u, float v)
{
    return InternalCall<"OrvexEngine.Texture2D::GetPixelBilinear(System.Single,System.Single)",
                        Color(Texture2D*, float, float)>()(this, u, v);
}

bool Texture2D::LoadImage(Moxtar::Array<uint8_t>* data)
{
    return InternalCall<"OrvexEngine.Texture2D::LoadImage(System.Byte[])", bool(Texture2D*, Moxtar::Array<uint8_t>*)>()(
        this, data);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    InternalCall<"OrvexEngine.Texture2D::Apply(System.Boolean,System.Boolean)", void(Texture2D*, bool, bool)>()(
        this, updateMipmaps, makeNoLongerReadable);
}

// The rectangle arrives by value, so the address passed on is that of a local copy, valid for the
// length of the call. Mip map rebuilding is fixed to true here.
void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
{
    INTERNAL_CALL_ReadPixels(&source, destX, destY, true);
}

void Texture2D::INTERNAL_CALL_ReadPixels(Rect* source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    InternalCall<"OrvexEngine.Texture2D::INTERNAL_CALL_ReadPixels(OrvexEngine.Texture2D,OrvexEngine.Rect&,"
                 "System.Int32,System.Int32,System.Boolean)",
                 void(Texture2D*, Rect*, int32_t, int32_t, bool)>()(this, source, destX, destY, recalculateMipMaps);
}

Moxtar::Array<uint8_t>* Texture2D::EncodeToPNG()
{
    return InternalCall<"OrvexEngine.Texture2D::EncodeToPNG()", Moxtar::Array<uint8_t>*(Texture2D*)>()(this);
}

// RenderTexture has its own size natives. Its get_width and get_height hide those of Texture
// instead of overriding them, so a call through a Texture pointer uses Texture's native.
int32_t RenderTexture::Internal_GetWidth(RenderTexture* mono)
{
    return InternalCall<"OrvexEngine.RenderTexture::Internal_GetWidth(OrvexEngine.RenderTexture)",
                        int32_t(RenderTexture*)>()(mono);
}

int32_t RenderTexture::Internal_GetHeight(RenderTexture* mono)
{
    return InternalCall<"OrvexEngine.RenderTexture::Internal_GetHeight(OrvexEngine.RenderTexture)",
                        int32_t(RenderTexture*)>()(mono);
}

namespace
{
// Each class names its direct parent, which must match the C++ base class.
const auto s_Texture = Moxtar::ClassBuilder<Texture>("OrvexEngine.dll", "OrvexEngine", "Texture").Parent<Object>();
const auto s_Texture2D =
    Moxtar::ClassBuilder<Texture2D>("OrvexEngine.dll", "OrvexEngine", "Texture2D").Parent<Texture>();
const auto s_RenderTexture =
    Moxtar::ClassBuilder<RenderTexture>("OrvexEngine.dll", "OrvexEngine", "RenderTexture").Parent<Texture>();
const auto s_TextureFormat = Moxtar::ClassBuilder<TextureFormat>("OrvexEngine.dll", "OrvexEngine", "TextureFormat");
} // namespace
} // namespace OrvexEngine
