#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Sprites/Sprite.h"

class Material;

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
    // Draws the sprite through the device's dynamic buffer with the world
    // matrix the render loop set; material slots above 0 only warn.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    // Draws the sprites of the batch, transformed on the CPU, in dynamic
    // batches of at most kMaxSpriteBatchIndices indices.
    void RenderMultiple(const DrawBatchInstances& batch, const VertexChannelBindings& channels) override;

    // Class start-up: loads the default material once graphics are up and
    // registers the animation binding; clean-up undoes both.
    static void InitializeClass();
    static void CleanupClass();
    // Loads "Sprites-Default.mat" from the built-in resources.
    static void LoadDefaultSpriteMaterial();
    // Null until the default material is loaded.
    static PPtr<Material> GetDefaultSpriteMaterial();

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
