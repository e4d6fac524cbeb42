#include "Runtime/Camera/LightmapSceneCallbacks.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Scene files whose lightmap settings bring lightmaps and one GI system each,
// loaded through the scene manager with the lightmap scene callbacks on
// (this program does not register the camera subsystem that installs them).
class LightmapSceneLoadingTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        InstallBuildSettings({"Assets/Menu.scene", "Assets/A.scene", "Assets/B.scene", "Assets/C.scene"});
        RegisterSceneCallbacks();
        const int lightmapCounts[] = {4, 3, 2};
        for (int scene = 0; scene < 3; ++scene)
        {
            LightmapSettings* settings = static_cast<LightmapSettings*>(
                CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            settings->Reset();
            settings->SetLightmaps(dynamic_array<LightmapData>(size_t(lightmapCounts[scene])));
            EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
            mapping.GetRenderers().push_back({PPtr<Object>(), Vector4f(1, 1, 0, 0), 0, {}});
            mapping.GetSystems().push_back({0, 1, 0, 0, 0, {}, {}});
            mapping.GetSystemAtlases().push_back({64, {}, 0});
            WriteFile(("level" + std::to_string(scene)).c_str(), {settings});
        }
    }
    void TearDown() override
    {
        UnregisterSceneCallbacks();
        LoadingTest::TearDown();
    }

    static SceneRecord* LoadLevel(int level, SceneLoadMode mode)
    {
        return GetSceneManager().LoadSceneSynchronously(("level" + std::to_string(level)).c_str(), "", level + 1, mode);
    }
};
} // namespace

TEST_F(LightmapSceneLoadingTest, AdditiveScenesShareOneSettingsAndLeaveByTheirRanges)
{
    const int first = LoadLevel(0, kSceneLoadFirstScene)->handle;
    const int middle = LoadLevel(1, kSceneLoadAdditive)->handle;
    const int last = LoadLevel(2, kSceneLoadAdditive)->handle;
    // The loaded scenes' own settings were merged and destroyed.
    ASSERT_EQ(LiveObjectsOfClass(ClassID::LightmapSettings).size(), 1u);
    LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetLightmaps().size(), 9u);
    const dynamic_array<SceneRange>& ranges = settings->GetLightmapSceneRanges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].sceneHandle, first);
    EXPECT_EQ(ranges[2].sceneHandle, last);
    EXPECT_EQ(ranges[2].firstIndex, 7);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EXPECT_EQ(mapping.GetSystemAtlases().size(), 3u);
    EXPECT_EQ(mapping.FindSceneRange(last), 2);

    // What the loader raises when it drops the middle scene's record.
    GetGlobalCallbacks().sceneRecordRemoving.Invoke(middle);
    EXPECT_EQ(settings->GetLightmaps().size(), 6u);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].firstIndex, 4);
    EXPECT_EQ(mapping.GetSystems()[1].atlasIndex, 1);

    // A single load unloads the rest; the new scene's settings are its own alone.
    const int next = LoadLevel(0, kSceneLoadSingle)->handle;
    settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetLightmaps().size(), 4u);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].sceneHandle, next);
    EXPECT_EQ(settings->GetEnlightenSceneMapping().FindSceneRange(next), 0);
}
