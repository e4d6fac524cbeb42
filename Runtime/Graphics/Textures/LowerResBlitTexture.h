#pragma once

#include "Runtime/Core/Graphics/Texture.h"

// The device surface the screen manager renders into when the game renders
// at a lower resolution than the display. It has no class of its own (it
// answers Texture's class ID), no CPU image and nothing to upload: its owner
// sets its size, and the device texture behind its ID is the owner's.
class LowerResBlitTexture final : public Texture
{
public:
    explicit LowerResBlitTexture(MemoryLabel label);
    // Erases its ID from the device's table before the base goes.
    ~LowerResBlitTexture() override;

    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}

    // The texel size follows: 1 / width by 1 / height.
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
        m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
        m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};
