#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <vector>

// A cube texture: a Texture2D whose data block holds six square faces (+X, -X,
// +Y, -Y, +Z, -Z as images 0 to 5), uploaded together without resizing.
class Cubemap : public Texture2D
{
public:
    DECLARE_CLASS_CONSTANTS(Cubemap)
    static constexpr int kFaceCount = 6;

    explicit Cubemap(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    int GetDimension() const override { return 4; }

    using Texture2D::InitTexture;
    // Power-of-two square faces only; the image count is always six.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                     intptr_t nativeTexture) override;
    void UploadTexture(bool forceRecreate) override;
    void RebuildMipMap() override;

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // The textures the faces were made from; kept and saved only.
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
