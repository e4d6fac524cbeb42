#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class Texture2D;

struct SpriteVertex
{
    // Local position in world units, relative to the pivot.
    Vector3f pos;
    // Computed from the texture's current size, not stored.
    Vector2f uv;
};

// What a sprite draws: a triangle list over a region of its texture.
struct SpriteRenderData
{
    explicit SpriteRenderData(MemoryLabel label) : vertices(label), indices(label) {}

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    // Pixel rectangle of the sprite in the texture.
    Rectf textureRect;
    // Where textureRect starts inside the sprite's full rectangle.
    Vector2f textureRectOffset;
    // Bit 0 packed, bit 1 rectangle packing, bits 2-5 packing rotation.
    uint32_t settingsRaw = 0;
    // x, y: vertex x to texture pixels (scale, offset); z, w: the same for y.
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    bool textureChanged = true;

    int GetPackingRotation() const { return int(settingsRaw >> 2 & 0xF); }
    bool IsTightPacked() const { return (settingsRaw & 3) == 1; }
};

// A region of a texture with a pivot, nine-slice borders and a small mesh
// covering its visible pixels. Made by the asset pipeline, only read here.
class Sprite : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(Sprite)

    explicit Sprite(MemoryLabel label);
    ~Sprite() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;

    // Recomputes every vertex's uv when the texture changed (or with force);
    // a texture that does not resolve leaves the coordinates and the flag.
    static void GenerateUVs(SpriteRenderData& rd, bool force, Vector2f pivot, const Rectf& rect);
    // Flags every live sprite's coordinates for recomputation.
    static void MarkAllTexturesChanged();

    // The sprite's local box around (x, y).
    AABB GetBounds(float x, float y) const;
    // Nine-slice queries: texture coordinates of the whole region and of its
    // inside, the margins trimmed on each side, and the borders' total size.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector4f GetPadding() const;
    Vector2f GetMinSize() const { return {m_Border.x + m_Border.z, m_Border.y + m_Border.w}; }

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    const Rectf& GetTextureRect() const { return m_RD.textureRect; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    Vector2f GetPivot() const;
    UserList& GetUsers() { return m_Users; }

    // Set by batching each time the sprite's data is drawn: clean-up waits
    // for the device to pass the fence.
    void SetFence(uint32_t fence)
    {
        m_Fence = fence;
        m_FencePending = true;
    }
    uint32_t GetFence() const { return m_Fence; }
    bool IsFencePending() const { return m_FencePending; }

    // For code that builds sprites (the asset pipeline and tests).
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    void SetOffset(Vector2f offset) { m_Offset = offset; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    SpriteRenderData& GetWritableRenderData() { return m_RD; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // The size of one texel of the region's texture in texture coordinates;
    // false when the texture does not resolve.
    bool TexelSize(float& sx, float& sy) const;
    // A stored mesh whose indices leave its vertices is dropped whole.
    void CheckLoadedData();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    uint32_t m_Fence = 0;
    bool m_FencePending = false;
    UserList m_Users{this};
};
