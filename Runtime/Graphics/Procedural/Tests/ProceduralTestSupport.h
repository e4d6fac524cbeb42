#pragma once

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The package every test material uses: a float4 "color" input (UID 10)
// whose value is the colour of the one output (UID 20, 4x4).
inline std::vector<uint8_t> ColorPackageAssembly()
{
    ProceduralPackage package;
    ProceduralPackageInput color;
    color.uid = 10;
    color.name = "color";
    color.defaultValue[3] = 1.0f;
    package.inputs.push_back(color);
    ProceduralPackageOutput output;
    output.uid = 20;
    output.width = 4;
    output.height = 4;
    output.colorInput = 10;
    package.outputs.push_back(output);
    return WriteProceduralPackage(package);
}

// The system, made for one test and destroyed with it.
class SubstanceSystemScope
{
public:
    SubstanceSystemScope() { CreateSubstanceSystem(); }
    ~SubstanceSystemScope() { DestroySubstanceSystem(); }
    SubstanceSystemScope(const SubstanceSystemScope&) = delete;
    SubstanceSystemScope& operator=(const SubstanceSystemScope&) = delete;
    SubstanceSystem& operator*() const { return *GetSubstanceSystem(); }
    SubstanceSystem* operator->() const { return GetSubstanceSystem(); }
};

// Procedural materials and textures made on a recording device, deleted with
// the fixture (textures after their materials).
class ProceduralTest : public ::testing::Test
{
protected:
    ~ProceduralTest() override
    {
        for (ProceduralMaterial* material : m_Materials)
            DeleteObject(material);
        for (ProceduralTexture* texture : m_Textures)
            DeleteObject(texture);
        if (m_Package != nullptr)
            m_Package->Release();
    }

    // A loaded texture of the colour package's output with a Format.
    ProceduralTexture& MakeTexture(int format = 1)
    {
        ProceduralTexture* texture = ProceduralTexture::Create(0, kMemBaseObject);
        texture->GetOutput().format = format;
        texture->GetOutput().SetPackageUID(20);
        texture->UpdateTextureFormat();
        m_Textures.push_back(texture);
        return *texture;
    }

    SubstancePackageData& Package()
    {
        if (m_Package == nullptr)
        {
            m_Package = SubstancePackageData::Create();
            m_Package->assembly = ColorPackageAssembly();
        }
        return *m_Package;
    }

    // A material on the colour package with one texture and the "color" input.
    ProceduralMaterial& MakeMaterial(const char* name = "Mat", int textures = 1)
    {
        ProceduralMaterial* material = NewTextureFromCode<ProceduralMaterial>(0, kMemBaseObject);
        material->SetName(name);
        material->SetPackageData(&Package());
        for (int i = 0; i < textures; ++i)
            material->GetTextures().push_back(&MakeTexture());
        SubstanceInput color;
        color.name = "color";
        color.kitType = kProceduralInputFloat4;
        color.kitIndex = 0;
        color.packageUID = 10;
        color.alteredOutputs.insert(20);
        material->GetData().inputs.push_back(color);
        material->GetData().materialID = material->GetInstanceID();
        material->GetData().name = name;
        m_Materials.push_back(material);
        return *material;
    }

    // Generated RGBA pixels of one colour for every level of the chain.
    static GeneratedTextureData Generated(int width, int height, int mipCount, uint8_t value = 0x40)
    {
        GeneratedTextureData data;
        data.width = uint16_t(width);
        data.height = uint16_t(height);
        data.mipCount = uint8_t(mipCount);
        const int levels = mipCount == 0 ? ComputeMipLevelCount(width, height, 1) : mipCount;
        data.byteCount = size_t(ComputeMipChainSize(width, height, kTexFormatRGBA32, levels));
        data.pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(data.byteCount, 16));
        std::memset(data.pixels, value, data.byteCount);
        return data;
    }

    RecordingDeviceScope m_Device;
    std::vector<ProceduralMaterial*> m_Materials;
    std::vector<ProceduralTexture*> m_Textures;
    SubstancePackageData* m_Package = nullptr;
};
