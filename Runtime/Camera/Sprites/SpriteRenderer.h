#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Sprites/Sprite.h"

// Draws a sprite at its game object's transform with a tint colour. The
// sprite's textures reach the shader through the renderer's own property block.
class SpriteRenderer : public Renderer
{
public:
    DECLARE_CLASS_CONSTANTS(SpriteRenderer)

    explicit SpriteRenderer(MemoryLabel label);
    ~SpriteRenderer() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void ApplyContextDefaults() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    int CanBatchWith(const BaseRenderer& /*other*/) const override { return 1; }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    // The tint as drawn: linear when the player renders in linear space.
    ColorRGBA32 GetDrawColor(bool linearColorSpace) const;

    // Writes the sprite's textures into the property block; without a sprite
    // the block is left as it is.
    void UpdatePropertyBlock();
    // False (both 0) when there is nothing to draw.
    bool GetGeometryCounts(int& indexCount, int& vertexCount) const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};

// The sprite renderer's class registrar; called by RegisterCamera.
void RegisterSpriteRenderer();
