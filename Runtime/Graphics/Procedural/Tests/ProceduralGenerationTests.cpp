/*
 * Runs whole generations through the substance system and checks what reaches the material, its
 * texture and the recording device. Each test sets the flag that asks for initialization,
 * rebuilds, and waits for the pending work before it looks at a result. The first rebuild replaces
 * the loaded texture with a clone, which the test adds to the fixture's list so that it is
 * deleted. Later rebuilds use that clone again, or upload nothing when no input has changed.
 */
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using ProceduralGenerationTest = ProceduralTest;

// The first pixel of the texture's readable copy.
std::vector<uint8_t> FirstPixel(const ProceduralTexture& texture)
{
    // Fewer than four bytes give an empty vector, so a missing copy fails the comparison instead
    // of being read past its end.
    const std::vector<uint8_t>& bytes = texture.GetBakedData();
    return bytes.size() < 4 ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4);
}
} // namespace

TEST_F(ProceduralGenerationTest, MaterialsAreLinkedGeneratedAndUploadedOnTheWorker)
{
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial("Generated");
    // Without the readable flag there would be no CPU copy for FirstPixel to look at.
    material.GetData().flags |= kSubstanceNeedsInitialize | kSubstanceReadable;
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    material.SetInputValue("color", orange, 0);
    LogCapture log;
    material.RebuildTextures();
    system->WaitForPendingWork();

    ASSERT_NE(material.GetData().handle, nullptr) << log.Text();
    ProceduralTexture* texture = material.GetTextures()[0];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetOwner(), &material) << "a run-time clone replaced the loaded texture";
    EXPECT_EQ(texture->GetOutput().contentState, kSubstanceContentGenerated);
    EXPECT_EQ(texture->GetWidth(), 4);
    // 0.5 * 255 is 127.5, which is stored as 128; the alpha of 255 equals the red.
    EXPECT_EQ(FirstPixel(*texture), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(material.GetPendingGenerations(), 0);
    EXPECT_EQ(material.GetData().handle->useCount.load(), 0) << "the use is dropped after the upload";
    EXPECT_EQ(system->GetMaterialsOfHandle(material.GetKitHandle()), std::set<InstanceID>{material.GetInstanceID()});

    // The output's alpha is grayscale: it comes from the red channel.
    const float blue[4] = {0.2f, 0.0f, 1.0f, 0.5f};
    material.SetInputValue("color", blue, 0);
    material.RebuildTextures();
    system->WaitForPendingWork();
    // The clone from the first run is filled again. 0.2 * 255 gives 51 for red and also for alpha,
    // so the input's own alpha of 0.5 has no effect.
    EXPECT_EQ(FirstPixel(*texture), (std::vector<uint8_t>{51, 0, 255, 51}));
    EXPECT_EQ(log.Text(), "");
    m_Textures.push_back(texture);
}

TEST_F(ProceduralGenerationTest, NothingToRenderAnswersWithoutResults)
{
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial("Idle");
    material.GetData().flags |= kSubstanceNeedsInitialize;
    material.RebuildTextures();
    system->WaitForPendingWork();
    ProceduralTexture* texture = material.GetTextures()[0];
    ASSERT_EQ(texture->GetOutput().contentState, kSubstanceContentGenerated);
    m_Textures.push_back(texture);

    // The first linked copy came back before the image was uploaded, so the
    // material learns that its output has content with the second one.
    material.RebuildTextures();
    system->WaitForPendingWork();
    // Nothing changed and every output has content: no start, command 14.
    m_Device.Device().ClearRecordedCalls();
    material.RebuildTextures();
    system->WaitForPendingWork();
    EXPECT_TRUE(m_Device.Uploads().empty());
    // A rebuild that renders nothing still has to be answered, or the material would go on
    // counting it as pending.
    EXPECT_EQ(material.GetPendingGenerations(), 0);
}

TEST_F(ProceduralGenerationTest, ReloadingAllTexturesRegeneratesProceduralOnes)
{
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial("Reloaded");
    material.GetData().flags |= kSubstanceNeedsInitialize;
    material.RebuildTextures();
    system->WaitForPendingWork();
    ProceduralTexture* texture = material.GetTextures()[0];
    m_Textures.push_back(texture);
    ASSERT_EQ(texture->GetOutput().contentState, kSubstanceContentGenerated);

    // Drops the upload of the first generation, so that the count below covers the reload alone.
    m_Device.Device().ClearRecordedCalls();
    Texture::ReloadAll(true, true, false);
    EXPECT_TRUE(material.GetData().HasFlag(kSubstanceVisitedByReload));
    // There is no wait between the reload and these checks, so the regeneration has to be complete
    // when ReloadAll returns.
    EXPECT_EQ(texture->GetOutput().contentState, kSubstanceContentGenerated);
    ASSERT_EQ(m_Device.Uploads().size(), 1u) << "the generated image, not the texture's own reload";
    EXPECT_EQ(m_Device.Uploads()[0].uploadFlags, 2u);
}
