/*
 * Exercises graphics settings in three stages: the stored byte layout, the cached material of a
 * custom render path, and the warming of preloaded shader variant collections.
 * StoredGraphicsSettings writes the expected layout by hand, and the settings object must read
 * those bytes and write the same ones back. PathMaterialTest passes a single cached reference
 * through repeated EnsurePathMaterial calls, so a later call sees what an earlier one left.
 * PreloadedCollectionsTest feeds instance IDs through that same stored layout and counts device
 * frames to see when warming opens one of its own.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"
#include "Runtime/Shaders/Assets/Tests/MaterialTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The stored layout written field by field: each shader setting's mode
// before its reference (an instance ID and a zero path in streams without
// file references), then the two arrays.
struct StoredGraphicsSettings
{
    // The outer values differ from the mode of 1 that a new manager has, so reading them back
    // proves that they came from the stream.
    int32_t modes[3] = {2, 1, 7};
    // The zero in the middle is an empty reference, so the round trip covers an unset shader as
    // well as two set ones.
    int32_t shaderIDs[3] = {-20, 0, -24};
    int32_t alwaysIncluded[2] = {-30, -32};
    // Tests may replace this list before writing; the stored count follows its length.
    std::vector<int32_t> preloaded = {-40};

    // The order of the calls is the layout under test. Neither list is resized from the
    // transferred count, so this describes writing only.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        for (int i = 0; i < 3; ++i)
        {
            transfer.Transfer(modes[i], "m_Mode");
            Reference(transfer, shaderIDs[i]);
        }
        // The fixed array always writes two references, so this count has to change together with
        // the array's length.
        int32_t count = 2;
        transfer.Transfer(count, "size");
        for (int32_t& id : alwaysIncluded)
            Reference(transfer, id);
        count = int32_t(preloaded.size());
        transfer.Transfer(count, "size");
        for (int32_t& id : preloaded)
            Reference(transfer, id);
    }
    template<class TransferFunction>
    static void Reference(TransferFunction& transfer, int32_t& id)
    {
        // The path is 64 bits wide, so a reference takes 4 + 8 = 12 bytes, the size that the type
        // tree test expects for PPtr<Shader>.
        int64_t path = 0;
        transfer.Transfer(id, "m_FileID");
        transfer.Transfer(path, "m_PathID");
    }
};

TEST(GraphicsSettings, ManagerMadeFromCodeHasModeOneNoShadersAndEmptyLists)
{
    ScopedObject<GraphicsSettings> settings;
    for (const BuiltinShaderSettings* setting :
         {&settings->GetDeferred(), &settings->GetDeferredReflections(), &settings->GetLegacyDeferred()})
    {
        EXPECT_EQ(setting->m_Mode, 1);
        EXPECT_EQ(setting->m_Shader.GetInstanceID(), 0);
    }
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());
    // Creating a settings object does not make it the registered manager, so the global lookup
    // still finds none.
    EXPECT_EQ(GetGraphicsSettingsPtr(), nullptr) << "no main data loaded";
}

TEST(GraphicsSettings, StoresEachModeBeforeItsShaderThenBothLists)
{
    StoredGraphicsSettings stored;
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    ScopedObject<GraphicsSettings> settings;
    // Equal sizes mean that the read consumed the whole stream. The fields add up to 3 x 16 for
    // the settings, 4 + 24 for the first list and 4 + 12 for the second, 92 bytes.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *settings), bytes.size());
    EXPECT_EQ(settings->GetDeferred().m_Mode, 2);
    EXPECT_EQ(settings->GetDeferred().m_Shader.GetInstanceID(), -20);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Mode, 7);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Shader.GetInstanceID(), -24);
    ASSERT_EQ(settings->GetPreloadedShaders().size(), 1u);
    EXPECT_EQ(settings->GetPreloadedShaders()[0].GetInstanceID(), -40);
    // Writing back also covers the reflections setting and the always included list, which the
    // checks above do not read.
    EXPECT_EQ(WriteObjectToBytes(*settings), bytes);

    // This comes after the byte comparison because it changes the modes: the legacy mode goes from
    // 7 to 1 while its shader stays -24.
    settings->ApplyContextDefaults();
    EXPECT_EQ(settings->GetLegacyDeferred().m_Mode, 1);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Shader.GetInstanceID(), -24) << "only the modes are reset";
}

TEST(GraphicsSettings, TypeTreeNamesTheShaderSettingsAndReferenceArrays)
{
    ScopedObject<GraphicsSettings> settings;
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(GraphicsSettings), tree);
    // Each setting is 16 bytes, a 4-byte mode plus a 12-byte reference. Arrays have no fixed size
    // and show -1, and the rows stop at depth 2, so array elements are not listed.
    EXPECT_EQ(DumpTypeTree(tree, 2), "1 BuiltinShaderSettings m_Deferred 16 0x0\n"
                                     "2 int m_Mode 4 0x0\n"
                                     "2 PPtr<Shader> m_Shader 12 0x0\n"
                                     "1 BuiltinShaderSettings m_DeferredReflections 16 0x0\n"
                                     "2 int m_Mode 4 0x0\n"
                                     "2 PPtr<Shader> m_Shader 12 0x0\n"
                                     "1 BuiltinShaderSettings m_LegacyDeferred 16 0x0\n"
                                     "2 int m_Mode 4 0x0\n"
                                     "2 PPtr<Shader> m_Shader 12 0x0\n"
                                     "1 vector m_AlwaysIncludedShaders -1 0x0\n"
                                     "2 Array Array -1 0x0\n"
                                     "1 vector m_PreloadedShaders -1 0x0\n"
                                     "2 Array Array -1 0x0\n");
}
} // namespace

namespace
{
// Builds one subshader with passCount copies of the same pass, so shaders made here differ only in
// name and number of passes.
std::string ShaderWithPasses(const char* name, int passCount)
{
    std::string passes;
    for (int i = 0; i < passCount; ++i)
        passes += R"(Pass { Program "vp" { SubProgram "gles " { "!!GLES vp" } }
                          Program "fp" { SubProgram "gles " { "!!GLES fp" } } } )";
    return Lumacode::ShaderText(name, "SubShader { " + passes + "}");
}

class PathMaterialTest : public MaterialTest
{
protected:
    // The body runs before the base class is destroyed, so the material created through the cached
    // reference can still be handed to Keep. Tests that made no material skip this.
    ~PathMaterialTest() override
    {
        if (Material* material = cached)
            Keep(material);
    }

    // The setting is built afresh for each call, so the cached reference is the only thing carried
    // from one call to the next.
    Shader* Ensure(Shader* shader, int minimumPassCount)
    {
        BuiltinShaderSettings setting;
        setting.m_Shader = shader;
        return GraphicsSettings::EnsurePathMaterial(setting, cached, minimumPassCount);
    }

    // Filled in by EnsurePathMaterial, which returns the shader and not the material.
    PPtr<Material> cached;
};

TEST_F(PathMaterialTest, NoShaderLeavesTheCachedMaterialAlone)
{
    EXPECT_EQ(Ensure(nullptr, 1), nullptr);
    EXPECT_EQ(cached.GetInstanceID(), 0);
}

TEST_F(PathMaterialTest, TooFewPassesReportsEveryCallAndMakesNoMaterial)
{
    Shader& onePass = MakeShader(ShaderWithPasses("Path/One", 1));
    ASSERT_EQ(onePass.GetPassCount(), 1);
    LogCapture log;
    EXPECT_EQ(Ensure(&onePass, 2), nullptr);
    EXPECT_EQ(Ensure(&onePass, 2), nullptr);
    // Two failing calls must give two messages, so the report is not limited to the first
    // occurrence.
    EXPECT_EQ(log.Count("This custom render path shader needs to have at least 2 passes."), 2);
    EXPECT_EQ(cached.GetInstanceID(), 0);

    // The same shader passes once the minimum drops to 1, so the earlier refusals depended on the
    // pass count alone and left nothing behind.
    EXPECT_EQ(Ensure(&onePass, 1), &onePass) << "a one-pass path accepts it";
    ASSERT_NE(static_cast<Material*>(cached), nullptr);
    EXPECT_EQ(cached->GetShader(), &onePass);
    EXPECT_EQ(cached->GetHideFlags(), 61);
}

TEST_F(PathMaterialTest, ANewShaderRepointsTheCachedMaterialInsteadOfMakingAnother)
{
    Shader& first = MakeShader(ShaderWithPasses("Path/First", 2));
    Shader& second = MakeShader(ShaderWithPasses("Path/Second", 3));
    ASSERT_EQ(Ensure(&first, 2), &first);
    // The raw pointer is kept to compare identity: later calls must keep this very object, not an
    // equal one.
    Material* material = cached;
    ASSERT_EQ(Ensure(&first, 2), &first);
    EXPECT_EQ(static_cast<Material*>(cached), material);

    EXPECT_EQ(Ensure(&second, 2), &second);
    EXPECT_EQ(static_cast<Material*>(cached), material);
    EXPECT_EQ(material->GetShader(), &second);

    LogCapture log;
    // The first shader has two passes and three are asked for, so it is refused although it was
    // accepted before with a minimum of 2.
    EXPECT_EQ(Ensure(&first, 3), nullptr);
    EXPECT_EQ(material->GetShader(), &second) << "a rejected shader does not take the material";
}
} // namespace

namespace
{
// Counts the frames that are begun and ended on it.
class FrameCountingDevice : public ShaderTestDevice
{
public:
    // Counts every call, including a frame that a test opens itself, and then forwards so that
    // IsInsideFrame stays correct.
    void BeginFrame() override
    {
        ++begun;
        ShaderTestDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++ended;
        ShaderTestDevice::EndFrame();
    }

    int begun = 0;
    int ended = 0;
};

class PreloadedCollectionsTest : public ShaderAssetTest
{
protected:
    // Settings read from what the data writer wrote for the preloaded references.
    void ReadPreloaded(std::vector<int32_t> preloaded)
    {
        // Only the preloaded list varies; the modes and the other references keep their stored
        // defaults.
        StoredGraphicsSettings stored;
        stored.preloaded = std::move(preloaded);
        const std::vector<uint8_t> bytes = WriteToBytes(stored);
        // A failed ASSERT returns from this helper only, so the calling test would carry on with
        // settings that were not fully read.
        ASSERT_EQ(ReadObjectFromBytes(bytes, *settings), bytes.size());
    }

    ScopedObject<GraphicsSettings> settings;
};

TEST_F(PreloadedCollectionsTest, EachResolvedCollectionIsWarmedOnceInsideAFrameAndOthersAreSkipped)
{
    Shader& shader = MakeShader(Lumacode::ShaderText("Warm", "SubShader { Pass { } }"));
    ScopedObject<ShaderVariantCollection> first;
    ScopedObject<ShaderVariantCollection> second;
    ScopedObject<ShaderVariantCollection> empty;
    for (ShaderVariantCollection* collection : {first.object, second.object})
        collection->AddVariant(&shader, {});
    // An ID that belongs to no object in the test, so the entry cannot be resolved.
    constexpr int32_t kUnresolved = 987654;
    // An entry naming a live object of another class is skipped, not warmed.
    ReadPreloaded(
        {first->GetInstanceID(), kUnresolved, shader.GetInstanceID(), empty->GetInstanceID(), second->GetInstanceID()});

    FrameCountingDevice frames;
    LogCapture log;
    settings->WarmPreloadedCollections();
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(second->IsWarmedUp());
    EXPECT_TRUE(empty->IsWarmedUp());
    // Five entries give two frames: the unresolved ID and the shader are skipped, and the empty
    // collection counts as warmed without opening a frame.
    EXPECT_EQ(frames.begun, 2) << "one frame for each collection with variants";
    EXPECT_EQ(frames.ended, 2);
    EXPECT_FALSE(frames.IsInsideFrame());
    EXPECT_EQ(log.Text(), "");

    // The second call finds each collection already warmed, so the count stays at 2.
    settings->WarmPreloadedCollections();
    EXPECT_EQ(frames.begun, 2) << "a collection is warmed once in its lifetime";
}

TEST_F(PreloadedCollectionsTest, AnOpenFrameIsUsedAndLeftOpen)
{
    Shader& shader = MakeShader(Lumacode::ShaderText("Warm", "SubShader { Pass { } }"));
    ScopedObject<ShaderVariantCollection> collection;
    collection->AddVariant(&shader, {});
    ReadPreloaded({collection->GetInstanceID()});

    FrameCountingDevice frames;
    // Opened by the test, so it accounts for the one begun frame expected below; warming must add
    // none.
    frames.BeginFrame();
    settings->WarmPreloadedCollections();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(frames.begun, 1);
    EXPECT_EQ(frames.ended, 0);
    EXPECT_TRUE(frames.IsInsideFrame());
    // Closes the test's own frame, after the checks that warming had left it open.
    frames.EndFrame();
}
} // namespace
