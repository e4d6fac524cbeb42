/*
 * Checks how the lightmap settings of an additively loaded scene are merged into the current ones
 * and cut out again when that scene is removed. The fixture installs an empty LightmapSettings in
 * the manager context, and a load passes other settings and their renderers through an
 * AwakeAfterLoadQueue. Loaded lightmaps and real-time atlases go behind the existing ones, so the
 * renderers' indices grow by the counts already there. Ranges per scene handle record which run
 * belongs to which scene, and removal uses them to move later indices down.
 */
#include "Runtime/Camera/LightmapSceneCallbacks.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RecordingGIRuntime final : public IEnlighten
{
public:
    // Calls are kept as text in call order, so one comparison checks their number, order and
    // arguments.
    void LoadSceneGIData(int sceneHandle) override { calls.push_back("load " + std::to_string(sceneHandle)); }
    void UpdateGIData(const char* path) override { calls.push_back(std::string("update '") + path + "'"); }
    bool SetRendererEmissive(Renderer&, const ColorRGBAf&) override { return false; }
    bool UpdateRendererMaterials(InstanceID) override { return false; }
    void UpdateAllMaterials() override {}

    std::vector<std::string> calls;
};

// A scene's own mapping of one system per atlas.
EnlightenSceneMapping MappingWithAtlases(int atlases)
{
    EnlightenSceneMapping mapping;
    for (int i = 0; i < atlases; ++i)
    {
        // The index i recurs in the renderer, system and atlas entries, so a merged entry shows
        // how far it was moved: behind two existing atlases, atlas index 1 becomes 3.
        mapping.GetRenderers().push_back({PPtr<Object>(InstanceID(9000 + i)), Vector4f(), i, {}});
        mapping.GetSystems().push_back({uint32_t(i), 1, i, 0, 0, {}, {}});
        mapping.GetSystemAtlases().push_back({64, {}, i});
    }
    return mapping;
}

class LightmapSceneCallbacksTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        current = &MakeSettings();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, current);
    }
    void TearDown() override
    {
        // Cleared before the loop below deletes the settings, so the context is not left pointing
        // at a deleted object.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        // The recording runtimes are locals of the tests, so the global pointer must not carry
        // over into the next test.
        SetEnlightenRuntimeManager(nullptr);
        for (InstanceID made : m_Made)
        {
            // A merge deletes the loaded settings, so a recorded ID may name nothing by now.
            // Looking it up first avoids a second delete.
            if (Object* object = FindLiveObject(made))
                DeleteObject(object);
        }
        RendererTest::TearDown();
    }

    template<class T>
    T& MakeAsset()
    {
        T* object = new (AllocateObjectStorage(sizeof(T), kMemBaseObject)) T(kMemBaseObject);
        // TearDown finds the object by its ID, so the ID has to be assigned before it is recorded.
        Object::AllocateAndAssignInstanceID(object);
        m_Made.push_back(object->GetInstanceID());
        return *object;
    }
    // The two counts are separate because baked and real-time indices are shifted independently,
    // the first by lightmaps and the second by system atlases.
    LightmapSettings& MakeSettings(int lightmaps = 0, int atlases = 0)
    {
        LightmapSettings& settings = MakeAsset<LightmapSettings>();
        settings.SetLightmaps(dynamic_array<LightmapData>(size_t(lightmaps)));
        settings.GetEnlightenSceneMapping() = MappingWithAtlases(atlases);
        return settings;
    }
    TestRenderer& MakeLightmapped(uint16_t baked, uint16_t realtime)
    {
        TestRenderer& renderer = MakeRenderer("lightmapped");
        renderer.SetLightmapIndex(baked);
        renderer.SetDynamicLightmapIndex(realtime);
        return renderer;
    }
    // An additive load of a scene with its settings and renderers.
    void LoadAdditive(int handle, LightmapSettings& loaded, const std::vector<TestRenderer*>& renderers)
    {
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        queue.Add(loaded);
        for (TestRenderer* renderer : renderers)
            queue.Add(*renderer);
        // Goes through the global callback list instead of calling the handler directly, so the
        // load only has an effect if the handler is registered there.
        GetGlobalCallbacks().loadedSceneAfterAwake.Invoke(handle, queue, int(kSceneLoadAdditive));
    }

    LightmapSettings* current = nullptr;

private:
    std::vector<InstanceID> m_Made;
};
} // namespace

TEST_F(LightmapSceneCallbacksTest, AnAdditiveLoadMovesItsRenderersBehindTheCurrentLightmaps)
{
    current->SetLightmaps(dynamic_array<LightmapData>(10));
    current->GetEnlightenSceneMapping() = MappingWithAtlases(2);
    // Assigns everything set above to scene 1 as a single run, so the loaded scene's range becomes
    // the second one.
    current->SetSingleSceneRanges(1);
    LightmapSettings& loaded = MakeSettings(4, 2);
    loaded.SetLightmapsMode(LightmapSettings::kSeparateDirectional);
    const InstanceID loadedID = loaded.GetInstanceID();
    // Baked index 3 behind 10 lightmaps becomes 13, and real-time index 1 behind 2 atlases becomes
    // 3.
    TestRenderer& shifted = MakeLightmapped(3, 1);
    // 0xFFFF and 0xFFFE are markers and not positions in a list, so no offset may be added to
    // them.
    TestRenderer& markers = MakeLightmapped(0xFFFF, 0xFFFE);
    // Has the same indices as the shifted renderer but is not queued. Its index already refers to
    // the current lightmaps and must stay.
    TestRenderer& notLoaded = MakeLightmapped(3, 1);
    RecordingGIRuntime runtime;
    SetEnlightenRuntimeManager(&runtime);

    LogCapture console;
    LoadAdditive(2, loaded, {&shifted, &markers});
    // Differing modes do not stop the merge: they are logged, and the current mode is kept.
    EXPECT_TRUE(console.Contains("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                                 "Loaded: 2. Will use: 1."));
    EXPECT_EQ(shifted.GetLightmapIndex(), 13);
    EXPECT_EQ(shifted.GetDynamicLightmapIndex(), 3);
    EXPECT_EQ(markers.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(markers.GetDynamicLightmapIndex(), 0xFFFE);
    EXPECT_EQ(notLoaded.GetLightmapIndex(), 3);
    EXPECT_EQ(current->GetLightmaps().size(), 14u);
    EXPECT_EQ(current->GetLightmapsMode(), LightmapSettings::kCombinedDirectional);
    const EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    EXPECT_EQ(mapping.GetSystemAtlases().size(), 4u);
    ASSERT_EQ(mapping.FindSceneRange(2), 1);
    // System 3 is the second one of the loaded scene: its own atlas index 1 plus the 2 atlases
    // that were there before.
    EXPECT_EQ(mapping.GetSystems()[3].atlasIndex, 3);
    EXPECT_EQ(current->GetLightmapSceneRanges()[1].firstIndex, 10);
    // The loaded settings are gone after the merge, which is why the ID was saved beforehand and
    // the reference is not used here.
    EXPECT_EQ(FindLiveObject(loadedID), nullptr);
    EXPECT_EQ(runtime.calls, std::vector<std::string>{"load 2"});
}

TEST_F(LightmapSceneCallbacksTest, LoadsIntoEmptySettingsOrWithoutLightmapsLeaveTheIndices)
{
    LightProbes& probes = MakeAsset<LightProbes>();
    TestRenderer& renderer = MakeLightmapped(3, 1);
    LightmapSettings& first = MakeSettings(2, 1);
    // The current settings hold no lightmaps or atlases yet, so the offsets are 0 and the indices
    // 3 and 1 stay valid as they are.
    LoadAdditive(2, first, {&renderer});
    EXPECT_EQ(renderer.GetLightmapIndex(), 3);
    EXPECT_EQ(renderer.GetDynamicLightmapIndex(), 1);
    EXPECT_EQ(current->GetLightmaps().size(), 2u);

    // Only a light probe set: the current settings take it, nothing else changes.
    LightmapSettings& probesOnly = MakeSettings();
    probesOnly.SetLightProbesReference(PPtr<LightProbes>(probes.GetInstanceID()));
    LoadAdditive(3, probesOnly, {&renderer});
    EXPECT_EQ(renderer.GetLightmapIndex(), 3);
    EXPECT_EQ(current->GetLightProbesReference().GetInstanceID(), probes.GetInstanceID());
    // The range of scene 2 is still the only one, as a load without lightmaps adds none.
    EXPECT_EQ(current->GetLightmapSceneRanges().size(), 1u);
    // Emptied so that the unresolved reference below meets current settings without lightmaps, the
    // case in which loaded content was taken over at the start.
    current->SetLightmaps(dynamic_array<LightmapData>());

    // A reference that does not resolve keeps the current set.
    LightmapSettings& dangling = MakeSettings();
    dangling.SetLightProbesReference(PPtr<LightProbes>(InstanceID(-77)));
    LoadAdditive(4, dangling, {});
    EXPECT_EQ(current->GetLightProbesReference().GetInstanceID(), probes.GetInstanceID());
    EXPECT_EQ(GetCurrentLightProbes(), &probes);
}

TEST_F(LightmapSceneCallbacksTest, OnlyTheTwoAdditiveModesMerge)
{
    const struct
    {
        int mode;
        // Whether the two loaded lightmaps join the three current ones, giving 5, or the current
        // ones stay at 3. Mode 5 has to merge just as kSceneLoadAdditive does.
        bool merges;
    } cases[] = {{kSceneLoadSingle, false}, {kSceneLoadAdditive, true}, {kSceneLoadFirstScene, false}, {5, true}};
    for (const auto& test : cases)
    {
        current->SetLightmaps(dynamic_array<LightmapData>(3));
        current->GetEnlightenSceneMapping() = MappingWithAtlases(1);
        LightmapSettings& loaded = MakeSettings(2);
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        queue.Add(loaded);
        HandleSceneLoaded(7, queue, test.mode);
        EXPECT_EQ(current->GetLightmaps().size(), test.merges ? 5u : 3u) << test.mode;
        if (!test.merges)
        {
            // The current settings are the new scene's alone.
            ASSERT_EQ(current->GetLightmapSceneRanges().size(), 1u);
            EXPECT_EQ(current->GetLightmapSceneRanges()[0].sceneHandle, 7);
            EXPECT_EQ(current->GetLightmapSceneRanges()[0].count, 3);
            ASSERT_EQ(current->GetEnlightenSceneMapping().GetSceneRanges().size(), 1u);
            EXPECT_EQ(current->GetEnlightenSceneMapping().GetSceneRanges()[0].sceneHandle, 7);
        }
        // Drops the range a merge added for scene 7, so the next mode starts from a single range
        // again.
        current->SetSingleSceneRanges(0);
    }
}

TEST_F(LightmapSceneCallbacksTest, UnloadingAMiddleSceneMovesTheLaterIndicesDown)
{
    current->SetLightmaps(dynamic_array<LightmapData>(4));
    current->GetEnlightenSceneMapping() = MappingWithAtlases(1);
    current->SetSingleSceneRanges(1);
    TestRenderer& ofA = MakeLightmapped(2, 0);
    std::vector<TestRenderer*> ofB = {&MakeLightmapped(1, 0)};
    std::vector<TestRenderer*> ofC = {&MakeLightmapped(0, 0), &MakeLightmapped(1, 1)};
    // Scene 1 holds lightmaps 0 to 3, scene 2 gets 4 to 6 and scene 3 gets 7 and 8. The atlases
    // run 0, then 1 and 2, then 3 and 4.
    LoadAdditive(2, MakeSettings(3, 2), ofB);
    LoadAdditive(3, MakeSettings(2, 2), ofC);
    EXPECT_EQ(ofB[0]->GetLightmapIndex(), 5);
    EXPECT_EQ(ofC[0]->GetLightmapIndex(), 7);
    EXPECT_EQ(ofC[1]->GetLightmapIndex(), 8);
    EXPECT_EQ(ofC[1]->GetDynamicLightmapIndex(), 4);
    // Installed only after both loads, so the log holds nothing but the calls made by the
    // removals.
    RecordingGIRuntime runtime;
    SetEnlightenRuntimeManager(&runtime);

    GetGlobalCallbacks().sceneRecordRemoving.Invoke(2);
    // Three lightmaps and two atlases went with scene 2: baked 7 and 8 become 4 and 5, real-time 3
    // and 4 become 1 and 2.
    EXPECT_EQ(ofC[0]->GetLightmapIndex(), 4);
    EXPECT_EQ(ofC[1]->GetLightmapIndex(), 5);
    EXPECT_EQ(ofC[0]->GetDynamicLightmapIndex(), 1);
    EXPECT_EQ(ofC[1]->GetDynamicLightmapIndex(), 2);
    // Those before the removed runs stay, those inside them leave with their scene.
    EXPECT_EQ(ofA.GetLightmapIndex(), 2);
    EXPECT_EQ(ofB[0]->GetLightmapIndex(), 5);
    EXPECT_EQ(current->GetLightmapSceneRanges()[1].firstIndex, 4);
    EXPECT_EQ(runtime.calls, std::vector<std::string>{"update ''"});

    // The most recent scene shifts nothing; exactly its two lightmaps go.
    GetGlobalCallbacks().sceneRecordRemoving.Invoke(3);
    EXPECT_EQ(current->GetLightmaps().size(), 4u);
    EXPECT_EQ(ofC[1]->GetLightmapIndex(), 5);
    EXPECT_EQ(current->GetEnlightenSceneMapping().GetSystemAtlases().size(), 1u);
    // A scene that brought nothing changes nothing.
    GetGlobalCallbacks().sceneRecordRemoving.Invoke(99);
    // Still the two updates of the real removals: an unknown handle must not trigger another one.
    EXPECT_EQ(runtime.calls.size(), 2u);
    EXPECT_EQ(ofA.GetLightmapIndex(), 2);
}
