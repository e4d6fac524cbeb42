/*
 * Implements the native calls of the script classes Texture, RenderTexture and Texture2D: sizes,
 * creation, loading, uploading, reading back and encoding. Each call on an existing texture first
 * turns the script object into its native, which raises when that fails. Calls that work on the
 * present pixels go through ReadableTexture2DOf and are refused before they touch anything. The
 * three functions at the end register the calls, one for each script class.
 */
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Texture2D::ReadPixels flags and the EncodeTo kind used here.
constexpr uint32_t kReadPixelsFlipRows = 0x1;
constexpr uint32_t kReadPixelsRebuildMipMaps = 0x100;
constexpr int kEncodePNG = 0;

// The formats whose pictures LoadImage keeps compressed.
bool IsCompressedLoadFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

Texture2D& Texture2DOf(ScriptObject* self)
{
    // The conversion raises instead of returning null, so the reference is valid for every caller.
    return *ScriptingObjectToNativeOrThrow<Texture2D>(self);
}

// Pixel access from scripts raises before anything is read or written when
// the texture keeps no readable copy of its pixels.
Texture2D& ReadableTexture2DOf(ScriptObject* self)
{
    Texture2D& texture = Texture2DOf(self);
    // The raise must not return, or the caller would go on to use a texture without pixels.
    if (!texture.IsReadable())
        RaiseOrvexException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    return texture;
}

int32_t Texture_Internal_GetWidth(ScriptObject* texture)
{
    return ScriptingObjectToNativeOrThrow<Texture>(texture)->GetWidth();
}

int32_t Texture_Internal_GetHeight(ScriptObject* texture)
{
    return ScriptingObjectToNativeOrThrow<Texture>(texture)->GetHeight();
}

int32_t RenderTexture_Internal_GetWidth(ScriptObject* texture)
{
    // Converts to RenderTexture and not to Texture, so the object has to be of that class.
    return ScriptingObjectToNativeOrThrow<RenderTexture>(texture)->GetWidth();
}

int32_t RenderTexture_Internal_GetHeight(ScriptObject* texture)
{
    return ScriptingObjectToNativeOrThrow<RenderTexture>(texture)->GetHeight();
}

void Texture2D_Internal_Create(ScriptObject* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                               bool linear, intptr_t nativeTexture)
{
    // The native is created and initialised before it is bound, so a failure leaves the script
    // object without a half-made texture.
    Texture2D* texture = ConstructObjectForScript<Texture2D>(kMemBaseObject);
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureCreateMipMap : 0, 1, -1, nativeTexture))
    {
        // Deleted before raising, because nothing after the raise runs and no script object owns
        // the texture yet.
        DeleteObject(texture);
        RaiseOrvexException("Failed to create texture because of invalid parameters.");
    }
    // A linear texture stores color space 0, any other 1. This comes before the awake call, so the
    // texture wakes with the setting in place.
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    BindScriptObject(self, texture);
    // Waking comes last, when the size, the color space and the script object are all settled.
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

ScriptObject* Texture2D_get_whiteTexture()
{
    // Returns the script object of the engine's one built-in texture and makes no new texture.
    return GetOrCreateScriptObject(GetWhiteTexture());
}

ColorRGBAf Texture2D_GetPixelBilinear(ScriptObject* self, float u, float v)
{
    return ReadableTexture2DOf(self).GetPixelBilinear(0, u, v);
}

bool Texture2D_LoadImage(ScriptObject* self, ScriptArray* data)
{
    // Loading is not refused for an unreadable texture, unlike the calls that need the pixels
    // already there.
    Texture2D& texture = Texture2DOf(self);
    const int32_t size = ScriptArrayLength(data);
    // An empty array has no element 0 to take the address of, so LoadImage gets null with size 0
    // and decides the result.
    const void* bytes = size > 0 ? ScriptArrayElementAddress(data, 0, 1) : nullptr;
    // The texture's format before the load decides about compression: one in DXT5 asks for a
    // compressed result, one in RGB24 does not.
    return LoadImage(texture, bytes, size_t(size), IsCompressedLoadFormat(texture.GetTextureFormat()), false);
}

void Texture2D_Apply(ScriptObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // The readable check runs first, so a texture that has already given up its pixel copy raises
    // here.
    ReadableTexture2DOf(self).UploadToGfxDevice(updateMipmaps, makeNoLongerReadable);
}

// Rows come out flipped when the device renders with an inverted projection.
void Texture2D_INTERNAL_CALL_ReadPixels(ScriptObject* self, const Rectf* source, int32_t destX, int32_t destY,
                                        bool recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    // The two flags are independent bits: an inverted projection with mip maps to rebuild gives
    // 0x1 | 0x100 = 0x101, and neither gives 0.
    const uint32_t flags = (GetGfxDevice().GetInvertProjectionMatrix() ? kReadPixelsFlipRows : 0u) |
                           (recalculateMipMaps ? kReadPixelsRebuildMipMaps : 0u);
    // The conversions to int cut off fractions, so a source x of 10.9 reads from column 10.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY, flags);
}

ScriptArray* Texture2D_EncodeToPNG(ScriptObject* self)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    // A failed encoding comes back to the script as null, not as an exception or an empty array.
    if (!texture.EncodeTo(png, kEncodePNG, 0))
        return nullptr;
    // The PNG buffer is temporary and ends with this function, so the script receives the bytes in
    // an array of its own.
    return NewScriptValueArray(FindCommonScriptingClasses()->systemByte, 1, int(png.size()), png.data());
}
} // namespace

void RegisterTextureBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Texture::Internal_GetWidth", &Texture_Internal_GetWidth},
        {"OrvexEngine.Texture::Internal_GetHeight", &Texture_Internal_GetHeight},
    });
}

void RegisterRenderTextureBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.RenderTexture::Internal_GetWidth", &RenderTexture_Internal_GetWidth},
        {"OrvexEngine.RenderTexture::Internal_GetHeight", &RenderTexture_Internal_GetHeight},
    });
}

void RegisterTexture2DBindings()
{
    // Static and instance calls are registered alike; the difference lies in the function, as
    // get_whiteTexture takes no script object.
    RegisterInternalCalls({
        {"OrvexEngine.Texture2D::Internal_Create", &Texture2D_Internal_Create},
        {"OrvexEngine.Texture2D::get_whiteTexture", &Texture2D_get_whiteTexture},
        {"OrvexEngine.Texture2D::GetPixelBilinear", &Texture2D_GetPixelBilinear},
        {"OrvexEngine.Texture2D::LoadImage", &Texture2D_LoadImage},
        {"OrvexEngine.Texture2D::Apply", &Texture2D_Apply},
        {"OrvexEngine.Texture2D::INTERNAL_CALL_ReadPixels", &Texture2D_INTERNAL_CALL_ReadPixels},
        {"OrvexEngine.Texture2D::EncodeToPNG", &Texture2D_EncodeToPNG},
    });
}
