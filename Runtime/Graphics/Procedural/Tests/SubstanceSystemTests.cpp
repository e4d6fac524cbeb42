/*
 * Drives the substance system from the main thread's side: results and errors are posted to it,
 * Update is called by hand and the queues, textures and log are checked. Results stand in for
 * generated textures and carry the instance IDs of a material and a texture, which the system has
 * to resolve when it serves them. Further tests cover the memory budgets, the switch of the active
 * handle and the storage of the command list.
 */
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using SubstanceSystemTest = ProceduralTest;

// Builds the command that carries a finished texture, naming its material and texture by instance
// ID, so a test can also name objects that do not exist.
SubstanceCommand ResultCommand(InstanceID material, InstanceID texture, const GeneratedTextureData& data)
{
    SubstanceCommand command;
    command.kind = kSubstanceCommandResult;
    command.materialID = material;
    command.textureID = texture;
    command.generated = data;
    return command;
}
} // namespace

// The inner block ends the scope's life early, so the last check sees the system gone again.
TEST(SubstanceSystemAbsent, NoSystemUnlessCreated)
{
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    {
        SubstanceSystemScope system;
        EXPECT_NE(GetSubstanceSystem(), nullptr);
    }
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
}

TEST_F(SubstanceSystemTest, ErrorForADestroyedMaterialNamesItInvalid)
{
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial("Rock");
    LogCapture log;
    system->PostError("Failed to apply substance input", material.GetInstanceID(), 3);
    // No object made here has this ID, so the message shows INVALID in place of a name but keeps
    // its error code.
    system->PostError("Failed to start substance computation", -123456, 7);
    system->Update(0);
    EXPECT_TRUE(log.Contains("Failed to apply substance input Material(Rock) Error Code (3)"));
    EXPECT_TRUE(log.Contains("Failed to start substance computation Material(INVALID) Error Code (7)"));
}

TEST_F(SubstanceSystemTest, UploadsFortyMaterialsPerUpdateThenPostsTheFence)
{
    SubstanceSystemScope system;
    // Work already pending is finished first, so that the result and fence counts below start from
    // zero.
    system->WaitForPendingWork();
    std::vector<ProceduralMaterial*> materials;
    // One material more than a single update uploads: the first update handles 40 and leaves 1
    // result, and the second takes that one. The fence is posted only when no result is left.
    for (int i = 0; i < 41; ++i)
    {
        ProceduralMaterial& material = MakeMaterial();
        material.AddPendingGenerations(1);
        ProceduralTexture& texture = *material.GetTextures()[0];
        system->PostToMainThread(ResultCommand(material.GetInstanceID(), texture.GetInstanceID(), Generated(4, 4, 1)),
                                 true);
        materials.push_back(&material);
    }
    const auto generated = [&materials]() {
        int count = 0;
        for (ProceduralMaterial* material : materials)
            count += material->GetTextures()[0]->GetOutput().contentState == kSubstanceContentGenerated ? 1 : 0;
        return count;
    };
    system->Update(0);
    EXPECT_EQ(generated(), 40);
    EXPECT_EQ(system->GetPendingResults(), 1);
    EXPECT_EQ(system->GetPendingFences(), 0);
    system->Update(0);
    EXPECT_EQ(generated(), 41);
    EXPECT_EQ(system->GetPendingResults(), 0);
    EXPECT_EQ(system->GetPendingFences(), 1);
    system->WaitForPendingWork();
    EXPECT_EQ(system->GetPendingFences(), 0);
    // The generation added to each material above is paid back once the fence has been waited for.
    for (ProceduralMaterial* material : materials)
        EXPECT_EQ(material->GetPendingGenerations(), 0);
}

TEST_F(SubstanceSystemTest, ResultsOfDestroyedMaterialsAndTexturesAreDropped)
{
    SubstanceSystemScope system;
    ProceduralMaterial& material = MakeMaterial();
    // The first command names no live material; the second names a live one but no live texture.
    // Both must leave the queue without an upload.
    system->PostToMainThread(ResultCommand(-98766, -98768, Generated(4, 4, 1)), true);
    system->PostToMainThread(ResultCommand(material.GetInstanceID(), -98770, Generated(4, 4, 1)), true);
    system->Update(0);
    EXPECT_EQ(system->GetPendingResults(), 0);
    EXPECT_EQ(m_Device.Uploads().size(), 1u) << "only the placeholder of the material's texture";
}

TEST(SubstanceMemoryBudget, LevelsAndProcessorSlots)
{
    EXPECT_EQ(SubstanceSystem::BudgetForLevel(0), 64u << 20);
    EXPECT_EQ(SubstanceSystem::BudgetForLevel(2), 256u << 20);
    EXPECT_EQ(SubstanceSystem::BudgetForLevel(3), 0u);
    EXPECT_EQ(SubstanceSystem::BudgetForLevel(4), 1u);

    struct Case
    {
        int usage;
        int processors;
        int allowed;
    };
    // Usage 0 opens all 32 slots and usage 1 a single one. Usage 2 opens half the processors but
    // at least one: 8 give 4, while 1 and -3 give 1.
    for (const Case& c : {Case{0, 8, 32}, Case{1, 8, 1}, Case{2, 1, 1}, Case{2, 8, 4}, Case{2, -3, 1}})
    {
        // The array starts uninitialised, so the zeros expected at bytes 0 and 111 have to be
        // written by FillHardResources. The slots take bytes 4 to 35.
        uint8_t description[kProceduralHardResourcesSize];
        SubstanceSystem::FillHardResources(description, c.usage, c.processors, 5);
        for (int slot = 0; slot < 32; ++slot)
            EXPECT_EQ(description[4 + slot], slot < c.allowed ? 9 : 1) << c.usage << " " << c.processors << " " << slot;
        EXPECT_EQ(description[72], 5);
        EXPECT_EQ(description[0], 0);
        EXPECT_EQ(description[111], 0);
    }
}

TEST_F(SubstanceSystemTest, ActiveHandlesGetSixtyFourMiBAndIdleOnesOneByte)
{
    SubstanceSystemScope system;
    const std::vector<uint8_t> assembly = ColorPackageAssembly();
    SubstanceHandle first;
    SubstanceHandle second;
    ASSERT_EQ(ProceduralKitCreateHandle(&first.kitHandle, system->GetKitContext(), assembly.data(), assembly.size()),
              0);
    ASSERT_EQ(ProceduralKitCreateHandle(&second.kitHandle, system->GetKitContext(), assembly.data(), assembly.size()),
              0);
    // Even with this level set, activation gives the handle 64 MiB.
    first.memoryLevel = 9;
    system->ActivateHandle(&first);
    EXPECT_EQ(ProceduralKitGetMemoryBudget(first.kitHandle), 64u << 20);
    // Activating another handle cuts the previous one to a single byte, so just one of the two
    // holds a real budget at a time.
    system->ActivateHandle(&second);
    EXPECT_EQ(ProceduralKitGetMemoryBudget(first.kitHandle), 1u);
    EXPECT_EQ(ProceduralKitGetMemoryBudget(second.kitHandle), 64u << 20);
    EXPECT_EQ(system->GetActiveHandle(), &second);
    system->UnregisterHandle(second);
    EXPECT_EQ(system->GetActiveHandle(), nullptr);
    // The kit handles were created by hand from the system's context, so they are released by hand
    // while the system still exists.
    ProceduralKitReleaseHandle(first.kitHandle);
    ProceduralKitReleaseHandle(second.kitHandle);
}

TEST(SubstanceCommandList, ServedListKeepsStorageUpToThirtyTwoCommands)
{
    // 32 commands fill a capacity of 32, which Clear keeps. The 33rd doubles it to 64, and Clear
    // then gives the storage back, leaving 0.
    for (size_t count : {size_t(32), size_t(33)})
    {
        SubstanceCommandList list;
        for (size_t i = 0; i < count; ++i)
            list.Append(SubstanceCommand());
        EXPECT_EQ(list.Capacity(), count == 32 ? 32u : 64u);
        list.Clear();
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_EQ(list.Capacity(), count == 32 ? 32u : 0u) << count;
    }
}
