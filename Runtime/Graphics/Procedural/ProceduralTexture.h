#pragma once

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Procedural/SubstanceTypes.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <vector>

class ProceduralMaterial;

// Size and format of a procedural texture's baked data.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = kTextureFormatCount;

    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// The texture of one output of a procedural material: a 1x1 placeholder,
// the baked data stored with the asset, or an image the kit generated.
class ProceduralTexture : public Texture
{
public:
    DECLARE_CLASS_CONSTANTS(ProceduralTexture)

    explicit ProceduralTexture(MemoryLabel label);
    ~ProceduralTexture() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override { UpdateTextureFormat(); }
    // Procedural textures take part in reference tracing.
    bool ExcludeFromReferenceTracing() const override { return false; }

    int GetDimension() const override { return 2; }
    int GetWidth() const override { return m_UploadedWidth; }
    int GetHeight() const override { return m_UploadedHeight; }
    bool HasMipLevels() const override { return m_UploadedMipCount != 1; }
    int GetMipCount() const override { return m_UploadedMipCount; }
    void UnloadFromGfxDevice() override { UnloadFromDevice(); }
    void ReloadToGfxDevice() override;
    // Pixel reads of scripts: RGBA32 copies of readable RAW outputs; a
    // procedural texture has one image.
    bool ExtractImage(const ImageView& destination, int image) const override;

    static ProceduralTexture* Create(int awakeMode, MemoryLabel label);
    static ProceduralTexture* CreateRuntimeClone(ProceduralTexture& loaded, ProceduralMaterial* material);

    void UploadGeneratedTexture(GeneratedTextureData& data);
    void UploadBakedData();
    void UploadPlaceholder();
    void UnloadFromDevice();
    void UpdateTextureFormat();
    void ResetUploadedSize();
    void RebindMaterialTextures();
    void SetOwner(ProceduralMaterial* owner);
    bool ExtractReadableImage(const ImageView& destination) const;

    ProceduralMaterial* GetOwner() const { return m_Owner; }
    SubstanceOutput& GetOutput() { return m_Output; }
    const SubstanceOutput& GetOutput() const { return m_Output; }
    // Whether the texture holds a generated or baked image.
    bool HasImage() const;
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    std::vector<uint8_t>& GetWritableBakedData() { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    int GetUploadedFormat() const { return m_UploadedFormat; }
    uint32_t GetReplacedTextureID() const { return m_ReplacedTextureID; }
    InstanceID GetMaterialID() const { return m_SubstanceMaterial.GetInstanceID(); }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // Format is 0 to 3: any other stored value reads as 0.
    void CorrectFormat();
    int UploadColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Owner = nullptr;
    int32_t m_UploadedWidth = 0;
    int32_t m_UploadedHeight = 0;
    int32_t m_UploadedMipCount = 0;
    int32_t m_UploadedFormat = kTextureFormatCount;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    uint32_t m_ReplacedTextureID = 0;
    SubstanceOutput m_Output;
};

// The live procedural texture with this ID, or null.
ProceduralTexture* FindProceduralTexture(InstanceID textureID);
