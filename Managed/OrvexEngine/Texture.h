#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Rect.h"

#include <cstdint>

namespace OrvexEngine
{
// The engine's texture formats, passed through as their codes.
enum class TextureFormat : int32_t
{
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
};

// An image the engine draws with.
class Texture : public Object
{
public:
    int32_t get_width() { return Internal_GetWidth(this); }
    int32_t get_height() { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(Texture* t);
    static int32_t Internal_GetHeight(Texture* t);
};

// A texture with pixels scripts can create, read, write back and encode,
// while it is readable: otherwise pixel access raises.
class Texture2D : public Texture
{
public:
    // ARGB32 with mip maps.
    void _ctor(int32_t width, int32_t height);
    void _ctor(int32_t width, int32_t height, TextureFormat format, bool mipmap);
    // Raises when the parameters are refused; no texture is left then.
    static void Internal_Create(Texture2D* mono, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, void* nativeTex);

    static Texture2D* get_whiteTexture();
    Color GetPixelBilinear(float u, float v);
    // A PNG or JPEG picture; a picture that fails to decode leaves a
    // question-mark placeholder.
    bool LoadImage(Moxtar::Array<uint8_t>* data);
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // The rectangle of the current render target (width and height
    // truncated) into the texture at (destX, destY), mip maps rebuilt.
    void ReadPixels(Rect source, int32_t destX, int32_t destY);
    // Null when encoding fails.
    Moxtar::Array<uint8_t>* EncodeToPNG();

private:
    void INTERNAL_CALL_ReadPixels(Rect* source, int32_t destX, int32_t destY, bool recalculateMipMaps);
};

// A texture the cameras render into.
class RenderTexture : public Texture
{
public:
    int32_t get_width() { return Internal_GetWidth(this); }
    int32_t get_height() { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(RenderTexture* mono);
    static int32_t Internal_GetHeight(RenderTexture* mono);
};
} // namespace OrvexEngine
