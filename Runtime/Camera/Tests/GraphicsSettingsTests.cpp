#include "Runtime/Camera/GraphicsSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The stored layout written field by field: each shader setting's mode
// before its reference (an instance ID and a zero path in streams without
// file references), then the two arrays.
struct StoredGraphicsSettings
{
    int32_t modes[3] = {2, 1, 7};
    int32_t shaderIDs[3] = {-20, 0, -24};
    int32_t alwaysIncluded[2] = {-30, -32};
    int32_t preloaded = -40;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        for (int i = 0; i < 3; ++i)
        {
            transfer.Transfer(modes[i], "m_Mode");
            Reference(transfer, shaderIDs[i]);
        }
        int32_t count = 2;
        transfer.Transfer(count, "size");
        for (int32_t& id : alwaysIncluded)
            Reference(transfer, id);
        count = 1;
        transfer.Transfer(count, "size");
        Reference(transfer, preloaded);
    }
    template<class TransferFunction>
    static void Reference(TransferFunction& transfer, int32_t& id)
    {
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
    EXPECT_EQ(GetGraphicsSettingsPtr(), nullptr) << "no main data loaded";
}

TEST(GraphicsSettings, StoresEachModeBeforeItsShaderThenBothLists)
{
    StoredGraphicsSettings stored;
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    ScopedObject<GraphicsSettings> settings;
    EXPECT_EQ(ReadObjectFromBytes(bytes, *settings), bytes.size());
    EXPECT_EQ(settings->GetDeferred().m_Mode, 2);
    EXPECT_EQ(settings->GetDeferred().m_Shader.GetInstanceID(), -20);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Mode, 7);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Shader.GetInstanceID(), -24);
    ASSERT_EQ(settings->GetPreloadedShaders().size(), 1u);
    EXPECT_EQ(settings->GetPreloadedShaders()[0].GetInstanceID(), -40);
    EXPECT_EQ(WriteObjectToBytes(*settings), bytes);

    settings->ApplyContextDefaults();
    EXPECT_EQ(settings->GetLegacyDeferred().m_Mode, 1);
    EXPECT_EQ(settings->GetLegacyDeferred().m_Shader.GetInstanceID(), -24) << "only the modes are reset";
}

TEST(GraphicsSettings, TypeTreeNamesTheShaderSettingsAndReferenceArrays)
{
    ScopedObject<GraphicsSettings> settings;
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(GraphicsSettings), tree);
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
