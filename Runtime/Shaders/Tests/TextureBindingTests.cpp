#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/GlobalTextures.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

namespace Lumacode
{
namespace
{
TEST(TextureBindingTest, UnboundEntriesTakeTheDefaultOfTheirDeclaredDimension)
{
    RecordingDeviceScope device;
    GetGraphicsCaps().has3DTexture = true;
    InitializeBuiltinTextures();
    struct Case
    {
        int declared;
        uint32_t expected;
        int boundDimension;
    };
    const Case cases[] = {
        {kTexDimAny, GetDefaultTextureIDForDimension(2), kTexDim2D},
        {kTexDim2D, GetDefaultTextureIDForDimension(2), kTexDim2D},
        {kTexDim3D, GetDefaultTextureIDForDimension(3), kTexDim3D},
        {kTexDimCube, GetDefaultTextureIDForDimension(4), kTexDimCube},
    };
    for (const Case& c : cases)
    {
        TexEnvEntry entry;
        entry.InitFromDeclaration("", c.declared);
        entry.dimension = c.declared == kTexDimAny ? kTexDimAny : c.declared;
        const GfxTextureBinding binding = entry.GetTextureBinding(3, 7);
        EXPECT_NE(binding.textureID, 0) << c.declared;
        EXPECT_EQ(uint32_t(binding.textureID), c.expected) << c.declared;
        EXPECT_EQ(binding.unit, 3);
        EXPECT_EQ(binding.sampler, 7);
        EXPECT_EQ(entry.dimension, c.boundDimension) << c.declared;
    }
    // An assigned texture is bound as it is.
    TexEnvEntry assigned;
    assigned.InitWithTextureID(77, 1, 1);
    EXPECT_EQ(assigned.GetTextureBinding(0, 0).textureID, 77);
    CleanupBuiltinTextures();
}

struct CountingOwner final : PropertySheetOwner
{
    void MarkPropertiesChanged() override { ++changes; }
    int changes = 0;
};

TEST(TextureBindingTest, TilingChangesMarkTheOwningMaterial)
{
    PropertySheet sheet(kMemShader);
    FastPropertyName name;
    name.Init("_MainTex");
    sheet.SetTexture(name, nullptr);
    CountingOwner owner;
    sheet.SetOwner(&owner);
    TexEnvEntry& entry = sheet.GetTextureEntry(sheet.FindTexture(name));
    entry.SetUVScale(2, 3);
    EXPECT_EQ(owner.changes, 1);
    PropertySheet copy(kMemShader, sheet);
    EXPECT_EQ(copy.GetOwner(), nullptr) << "a copied sheet belongs to no material";
    copy.Copy(sheet);
    EXPECT_EQ(copy.GetOwner(), &owner);
}

TEST(TextureBindingTest, TheGlobalMaximumLODStartsUnlimited)
{
    const bool existed = GetGlobalShaderState() != nullptr;
    if (existed)
        DestroyGlobalShaderState();
    CreateGlobalShaderState();
    EXPECT_EQ(GetGlobalShaderState()->maximumLOD, GlobalShaderState::kUnlimitedLOD);
    if (!existed)
        DestroyGlobalShaderState();
}
TEST(TextureBindingTest, AGlobalTextureIsReadBackFromTheGlobalSheetWithNeutralTiling)
{
    RecordingDeviceScope device;
    const bool existed = GetGlobalShaderState() != nullptr;
    CreateGlobalShaderState();
    PropertySheet& global = *GetGlobalShaderState()->sheet;
    FastPropertyName name;
    name.Init("_GlobalTextureTest");
    // An earlier value of the name with its own tiling.
    global.SetTexture(name, nullptr);
    global.SetTextureScale(name, 2.0f, 3.0f);
    global.SetTextureOffset(name, 0.5f, 0.25f);

    ScopedObject<RenderTexture> texture;
    SetGlobalTexture(texture.object, name);
    const int offset = global.FindTexture(name);
    ASSERT_GE(offset, 0);
    const TexEnvEntry& entry = global.GetTextureEntry(offset);
    EXPECT_EQ(entry.assignedTexture, texture->GetTextureID());
    const Vector4f scaleOffset = entry.GetScaleOffset();
    EXPECT_EQ(scaleOffset.x, 1.0f);
    EXPECT_EQ(scaleOffset.y, 1.0f);
    EXPECT_EQ(scaleOffset.z, 0.0f);
    EXPECT_EQ(scaleOffset.w, 0.0f);
    if (!existed)
        DestroyGlobalShaderState();
}
} // namespace
} // namespace Lumacode
