#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/GIRuntime/Tests/GIRuntimeTestSupport.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <string>

namespace
{
Texture2D* SlotTexture(const AtlasTextureSet& set, int slot)
{
    return static_cast<Texture2D*>(FindLiveObject(set.textures[slot]));
}

ColorRGBA32 TexelAt(Texture2D& texture, int x, int y)
{
    ColorRGBA32 texel;
    EXPECT_TRUE(texture.GetPixels32(x, y, 1, 1, 0, &texel, 0));
    return texel;
}

std::string LoadFailure(const Hash128& hash)
{
    return "Failed loading system data for hash: 0x" + std::string(Hash128ToString(hash).c_str());
}
} // namespace

TEST(EnlightenRuntimeThreadCountTests, WithoutLightmapSettingsAQuarterOfTheProcessors)
{
    for (auto [processors, threads] : {std::pair{4, 1}, {8, 2}, {1, 1}, {16, 4}})
        EXPECT_EQ(EnlightenRuntimeManager::CalculateWorkerThreadCount(processors), threads) << processors;
}

TEST_F(GIRuntimeTest, TheThreadCountFollowsTheCPUUsage)
{
    struct Case
    {
        int usage, processors, threads;
    } cases[] = {{25, 8, 2}, {0, 8, 1}, {-20, 8, 1}, {100, 8, 8}, {250, 8, 8}, {50, 3, 1}, {99, 4, 3}};
    for (const Case& c : cases)
    {
        settings->SetRuntimeCPUUsage(c.usage);
        EXPECT_EQ(EnlightenRuntimeManager::CalculateWorkerThreadCount(c.processors), c.threads)
            << c.usage << "% of " << c.processors;
    }
}

TEST_F(GIRuntimeTest, BeforeAnyGIDataTheFrameDoesNothing)
{
    manager->Update();
    EXPECT_EQ(manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(manager->GetUpdateCount(), 0u);
}

// Two atlases, three systems lit from above: each system's outputs land in
// its atlas at its offset, and the settings' realtime table binds the
// atlases' textures.
TEST_F(GIRuntimeTest, LoadedSystemsAreSolvedIntoTheirAtlasTextures)
{
    ListedLights lights;
    lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    AddAtlas(1);
    AddSystem(1, 0, 0);
    const Hash128 second = AddSystem(2, 4, 2);
    AddAtlas(2);
    AddSystem(3, 0, 0);
    manager->UpdateGIData(kGITestFolder);

    ASSERT_NE(manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(manager->GetWorkerThreadCount(), 2);
    EXPECT_EQ(KitSystemCount(), 3u);
    EXPECT_EQ(manager->GetAlbedoRenderQueue().size(), 3u) << "new systems get their albedo next frame";
    EXPECT_EQ(manager->FindSystemDataHash(second), MakeHash(2, 0x02));
    EXPECT_EQ(manager->FindSystemDataHash(MakeHash(9)), Hash128());
    for (const GIKit::CpuSystem* system : manager->GetUpdateManager()->GetSystems())
        EXPECT_EQ(system->GetEnvironmentGuid(), manager->GetEnvironmentGuid());
    ASSERT_EQ(manager->GetAtlasTextures().size(), 2u);

    // The first frame's solve waits, so that the frame uploads the copied
    // normals only; the second uploads what that solve wrote.
    HLRTManager& kit = *manager->GetUpdateManager();
    kit.SetWorkerHeld(true);
    manager->Update();
    EXPECT_EQ(manager->GetTextureUploadFrameCount(), 1);
    kit.SetWorkerHeld(false);
    kit.Flush();
    Frame();
    EXPECT_EQ(manager->GetTextureUploadFrameCount(), 2);
    EXPECT_EQ(manager->GetUpdateCount(), 2u);
    EXPECT_EQ(manager->GetAlbedoUploadFrameCount(), 0) << "no albedo is rendered without a graphics device";
    EXPECT_TRUE(manager->GetAlbedoRenderQueue().empty());

    const AtlasTextureSet& set = *manager->GetAtlasTextures().at(MakeHash(1, 0xa0));
    Texture2D* output = SlotTexture(set, AtlasTextureSet::kSlotOutput);
    ASSERT_NE(output, nullptr);
    const float linear[3] = {1.0f, GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f)};
    for (auto [x, y] : {std::pair{1, 1}, {5, 3}})
    {
        const std::array<float, 3> lit = Irradiance(*output, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lit[c], linear[c], 0.01f) << x << " " << y;
    }
    EXPECT_EQ(TexelAt(*output, 2, 0), ColorRGBA32(0, 0, 0, 0)) << "between the systems' rectangles";
    EXPECT_EQ(TexelAt(*SlotTexture(set, AtlasTextureSet::kSlotSecondOutput), 0, 1), ColorRGBA32(128, 255, 128, 255))
        << "the light comes from straight above";

    for (size_t atlas = 0; atlas < 2; ++atlas)
    {
        const RealtimeLightmapTextureIDs ids = settings->GetRealtimeLightmapTextureIDs(atlas);
        const AtlasTextureSet& published = *manager->GetAtlasTextures().at(MakeHash(uint8_t(atlas + 1), 0xa0));
        for (int slot = 0; slot < AtlasTextureSet::kSlotCount; ++slot)
            EXPECT_EQ(ids.textures[slot], SlotTexture(published, slot)->GetTextureID()) << atlas << " " << slot;
    }
    EXPECT_NE(manager->GetOutputTexture(MakeHash(1, 0x02), 0), nullptr);
    EXPECT_EQ(manager->GetOutputTexture(MakeHash(7, 0x02), 0), nullptr);
}

// The kit's update manager and its systems come from the kit's allocator,
// 8-byte aligned and described.
TEST_F(GIRuntimeTest, TheUpdateManagerAndItsSystemsAreDescribedToTheKitsAllocator)
{
    CountingGIKitAllocator allocator;
    AddAtlas(1);
    AddSystem(1, 0, 0);
    manager->UpdateGIData(kGITestFolder);
    ASSERT_EQ(KitSystemCount(), 1u);
    const std::vector<CountingGIKitAllocator::Request>& requests = allocator.requests;
    for (const char* description : {"HLRTManager (properties)", "AtlasedSystem"})
        EXPECT_EQ(std::count(requests.begin(), requests.end(), CountingGIKitAllocator::Request{description, 8}), 1)
            << description;
    manager.reset();
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST_F(GIRuntimeTest, TheSameSceneTwiceAsksNothingOfTheKit)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    AddSystem(2, 2, 0);
    manager->UpdateGIData(kGITestFolder);
    const uint64_t calls = manager->GetUpdateManager()->GetCallCount();
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(manager->GetUpdateManager()->GetCallCount(), calls);
}

TEST_F(GIRuntimeTest, AHashListedTwiceIsAddedOnce)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    Mapping().GetSystems().push_back(Mapping().GetSystems()[0]);
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(KitSystemCount(), 1u);
    EXPECT_EQ(manager->GetCurrentSystems().Size(), 1u);
}

// Two cores of one identifier: the kit keeps the first it is given, which
// gets no output, as only the mapped one's size was checked against the
// atlas; nothing is written past the atlas.
TEST_F(GIRuntimeTest, ACoreOfAnotherSystemsIdentifierGetsNoOutput)
{
    AddAtlas(1, 8);
    AddSystem(2, 6, 6, "", 2, 7);
    AddSystem(1, 6, 6, "", 8, 7);
    LogCapture log;
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(log.Count("Error adding system: Failed to add system to manager."), 1);
    ASSERT_EQ(KitSystemCount(), 1u);
    GIKit::CpuSystem& kept = *manager->GetUpdateManager()->GetSystems()[0];
    EXPECT_EQ(kept.GetOutputData(0), nullptr);
    Frame();
    EXPECT_TRUE(manager->GetAtlasTextures().empty()) << "no output used the set";
}

// An empty mapping and path: every system leaves the kit and the store, and
// the atlas sets go in the next frame.
TEST_F(GIRuntimeTest, AnEmptyMappingRemovesAndUnloadsEverySystem)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    AddSystem(2, 2, 0);
    manager->UpdateGIData(kGITestFolder);
    Frame();

    Mapping() = EnlightenSceneMapping();
    manager->UpdateGIData("");
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_EQ(manager->GetRadiosityData().GetLoadedSystems().Size(), 0u);
    EXPECT_EQ(manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02)), nullptr);
    EXPECT_TRUE(manager->GetSystemObjects().empty());
    EXPECT_TRUE(manager->GetSystemHashes().empty());
    EXPECT_EQ(settings->GetRealtimeLightmapTextureIDs(0).textures[0], 0u) << "an empty table";

    EXPECT_EQ(manager->GetAtlasTextures().size(), 1u);
    Frame();
    EXPECT_TRUE(manager->GetAtlasTextures().empty());
}

// The atlas's first system never reached the kit: its entry binds black.
TEST_F(GIRuntimeTest, AnAtlasWithoutItsFirstSystemsOutputIsWarnedOfAndBindsBlack)
{
    AddAtlas(1);
    const Hash128 input = AddSystem(1, 0, 0, "rsc.neo");
    LogCapture log;
    manager->UpdateGIData(kGITestFolder);
    const std::string warning = "GI output for inputsystem: " + std::string(Hash128ToString(input).c_str()) + " (" +
                                std::string(Hash128ToString(MakeHash(1, 0x02)).c_str()) + ") is missing.";
    EXPECT_EQ(log.Count(warning), 1) << log.Text();
    const RealtimeLightmapTextureIDs& ids = settings->GetRealtimeLightmapTextureIDs(0);
    for (int kind = 0; kind < AtlasTextureSet::kSlotCount; ++kind)
        EXPECT_EQ(ids.textures[kind], GetBlackTextureID()) << kind;
}

TEST_F(GIRuntimeTest, AnAtlasSetStaysWhileEitherCountIsPositive)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    manager->UpdateGIData(kGITestFolder);
    AtlasTextureSet& set = *manager->GetAtlasTextures().begin()->second;
    set.secondCount = 1;
    Mapping() = EnlightenSceneMapping();
    manager->UpdateGIData("");
    EXPECT_EQ(set.useCount.load(), 0);
    Frame();
    ASSERT_EQ(manager->GetAtlasTextures().size(), 1u);
    set.secondCount = 0;
    Frame();
    EXPECT_TRUE(manager->GetAtlasTextures().empty());
}

TEST_F(GIRuntimeTest, ASystemWithoutItsDataIsReportedOncePerCallAndNotAdded)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    AddSystem(2, 2, 0, "rsc.neo");
    LogCapture log;
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(log.Count(LoadFailure(MakeHash(2, 0x02))), 1);
    EXPECT_EQ(KitSystemCount(), 1u);
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(log.Count(LoadFailure(MakeHash(2, 0x02))), 2);
    EXPECT_EQ(log.Count(LoadFailure(MakeHash(1, 0x02))), 0);
    EXPECT_EQ(KitSystemCount(), 1u);
}

TEST_F(GIRuntimeTest, ABusyKitLeavesTheFrameToTheNextOne)
{
    AddAtlas(1);
    AddSystem(1, 0, 0);
    manager->UpdateGIData(kGITestFolder);
    HLRTManager& kit = *manager->GetUpdateManager();
    kit.SetWorkerHeld(true);
    for (int i = 0; i < GIKit::UpdateManager::kMaxQueuedUpdates; ++i)
        manager->Update();
    ASSERT_TRUE(kit.IsBusy());
    EXPECT_TRUE(manager->GetAlbedoRenderQueue().empty());

    ASSERT_TRUE(manager->UpdateRendererMaterials(InstanceID(0)) == false);
    manager->UpdateAllMaterials();
    manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), uint64_t(GIKit::UpdateManager::kMaxQueuedUpdates));
    EXPECT_EQ(manager->GetAlbedoRenderQueue().size(), 1u);

    kit.SetWorkerHeld(false);
    kit.Flush();
    Frame();
    EXPECT_TRUE(manager->GetAlbedoRenderQueue().empty());
    EXPECT_EQ(manager->GetUpdateCount(), uint64_t(GIKit::UpdateManager::kMaxQueuedUpdates) + 1);
}

TEST_F(GIRuntimeTest, RenderersQueueTheirSystemForNewAlbedo)
{
    AddAtlas(1);
    const Hash128 system = AddSystem(1, 0, 0);
    Mapping().GetRenderers().push_back({PPtr<Object>(InstanceID(4242)), Vector4f(), 0, {}});
    Mapping().GetSystems()[0].rendererSize = 1;
    Mapping().RebuildRendererMap();
    EXPECT_FALSE(manager->UpdateRendererMaterials(InstanceID(4244)));
    EXPECT_TRUE(manager->GetAlbedoRenderQueue().empty());
    EXPECT_TRUE(manager->UpdateRendererMaterials(InstanceID(4242)));
    EXPECT_TRUE(manager->UpdateRendererMaterials(InstanceID(4242)));
    EXPECT_EQ(manager->GetAlbedoRenderQueue(), std::vector<GIKit::Guid>{HashToGuid(system)});
}

// A new CPU usage between scenes rebuilds the kit with every loaded system
// and probe set in it before the next solve.
TEST_F(GIRuntimeTest, ANewCPUUsageRebuildsTheKitWithEverythingLoaded)
{
    UseLightProbes(2);
    AddProbeSet(1, 0, 2, 2);
    AddAtlas(1);
    AddSystem(1, 0, 0);
    AddSystem(2, 2, 0);
    manager->UpdateGIData(kGITestFolder);
    const uint64_t firstKitSolves = manager->GetUpdateManager()->GetSolveCount();
    settings->SetRuntimeCPUUsage(50);
    Frame();
    EXPECT_EQ(manager->GetWorkerThreadCount(), 4);
    EXPECT_EQ(manager->GetUpdateManager()->GetThreadCount(), 4);
    EXPECT_EQ(KitSystemCount(), 2u);
    EXPECT_EQ(manager->GetUpdateManager()->GetSolveCount(), 1u);
    EXPECT_EQ(firstKitSolves, 0u);
    EXPECT_EQ(manager->GetCurrentSystems().Size(), 2u);
    EXPECT_EQ(manager->GetAtlasTextures().begin()->second->useCount.load(), 4) << "two outputs of each system";
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 1u);
    EXPECT_EQ(manager->GetUpdateManager()->GetProbeSets().size(), 1u);
    EXPECT_EQ(manager->GetUpdateManager()->GetProbeSets()[0]->GetSolveCount(), 1u) << "solved by the first update";
}

// Probe sets write their probes' L1 terms from their offset on; one that
// would write past the scene's probes is not made. A white light from above
// gives every probe a constant term of 1/4 and a y term of 1/2.
TEST_F(GIRuntimeTest, ProbeSetsWriteTheirProbesCoefficients)
{
    ListedLights lights;
    lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(1, 1, 1, 1));
    LightProbes& lightProbes = UseLightProbes(6);
    AddProbeSet(1, 1, 2, 2);
    AddProbeSet(2, 4, 2, 3);
    LogCapture log;
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(log.Count("Error adding probe set: Failed to allocate probe set."), 1);
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 1u);
    Frame();

    const auto& coefficients = manager->GetProbeCoefficients();
    ASSERT_EQ(coefficients.size(), 6u);
    EXPECT_EQ(coefficients[0].sh[0][0], 0.0f);
    for (size_t probe : {1, 2})
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            const float expected[4] = {0.25f, 0.0f, 0.5f, 0.0f};
            for (int term = 0; term < 4; ++term)
                EXPECT_NEAR(coefficients[probe].sh[channel][term], expected[term], 1e-5f) << probe << " " << term;
        }
    }
    EXPECT_EQ(coefficients[3].sh[0][0], 0.0f);
    SphericalHarmonicsL2 lighting;
    lightProbes.GetSingleProbe(1, lighting, 1.0f);
    EXPECT_GT(lighting.GetCoefficient(0, 0), 0.0f) << "the light probes read the buffer";
}

// The frames render (upload the atlas textures, read their texels and the
// probes) while the kit's worker solves: the worker writes only its own
// copies, which the update and the flush hand over on this thread, so the
// thread checker sees no race, and the last solve reaches textures and probes.
TEST_F(GIRuntimeTest, FramesRenderWhileTheKitSolves)
{
    ListedLights lights;
    Light& sun = lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(1, 1, 1, 1));
    LightProbes& lightProbes = UseLightProbes(4);
    AddProbeSet(1, 0, 4, 4);
    AddAtlas(1);
    AddSystem(1, 0, 0);
    AddSystem(2, 2, 0);
    manager->UpdateGIData(kGITestFolder);
    ASSERT_EQ(manager->GetAtlasTextures().size(), 1u);
    const AtlasTextureSet& set = *manager->GetAtlasTextures().begin()->second;
    Texture2D& output = *SlotTexture(set, AtlasTextureSet::kSlotOutput);
    float seen = 0.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        // A new intensity every frame: every frame's solve writes again.
        sun.intensity = 0.2f + 0.01f * float(frame);
        manager->Update();
        seen +=
            Irradiance(output, 1, 1)[0] + Irradiance(*SlotTexture(set, AtlasTextureSet::kSlotSecondOutput), 1, 1)[0];
        SphericalHarmonicsL2 probe;
        lightProbes.GetSingleProbe(2, probe, 1.0f);
        seen += probe.GetCoefficient(0, 0);
        // Every other frame waits for the worker, so that solves finish
        // within the loop; the others queue a second solve behind the first.
        if (frame % 2 == 0)
            manager->GetUpdateManager()->Flush();
    }
    EXPECT_GT(seen, 0.0f) << "solved outputs were handed over while the frames ran";

    sun.intensity = 1.0f;
    Frame();
    EXPECT_NEAR(Irradiance(output, 1, 1)[0], 1.0f, 0.01f);
    EXPECT_NEAR(manager->GetProbeCoefficients()[2].sh[0][0], 0.25f, 1e-5f);
}

// More probes move the coefficients: the kit's sets are made again over the
// new storage.
TEST_F(GIRuntimeTest, ANewProbeCountRemakesTheProbeSetsOverTheNewRecords)
{
    ListedLights lights;
    lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(1, 1, 1, 1));
    LightProbes& lightProbes = UseLightProbes(3);
    AddProbeSet(1, 0, 3, 3);
    manager->UpdateGIData(kGITestFolder);
    lightProbes.GetData().m_Positions.resize(40);
    manager->UpdateGIData(kGITestFolder);
    Frame();
    ASSERT_EQ(manager->GetProbeCoefficients().size(), 40u);
    EXPECT_NEAR(manager->GetProbeCoefficients()[2].sh[0][0], 0.25f, 1e-6f);
    EXPECT_EQ(manager->GetProbeCoefficients()[3].sh[0][0], 0.0f);
}

// Without the set in the lookup it is skipped without a word and made at
// the next synchronisation; the sets leave only with the light probes.
TEST_F(GIRuntimeTest, AProbeSetMissingFromTheLookupIsRetriedSilently)
{
    UseLightProbes(4);
    AddProbeSet(1, 0, 2, 2);
    manager->UpdateGIData(kGITestFolder);
    ASSERT_EQ(manager->GetCurrentProbeSets().Size(), 1u);

    manager->RemoveAllSystemsAndProbeSets(false);
    LogCapture log;
    manager->SyncProbeSets(manager->GetRadiosityData().GetLoadedProbeSets(), false, nullptr);
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 0u);
    // Worker threads started earlier may still report their start.
    for (const std::string& line : log.Lines())
        EXPECT_NE(line.find("Thread -> id:"), std::string::npos) << "nothing of the probe set: " << line;
    manager->UpdateGIData(kGITestFolder);
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 1u);

    manager->UpdateGIData("");
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 1u) << "the light probes still list it";
    settings->SetLightProbesReference(PPtr<LightProbes>());
    manager->UpdateGIData("");
    EXPECT_EQ(manager->GetCurrentProbeSets().Size(), 0u);
    EXPECT_EQ(manager->GetRadiosityData().GetLoadedProbeSets().Size(), 0u);
    manager->GetUpdateManager()->Flush();
    EXPECT_TRUE(manager->GetUpdateManager()->GetProbeSets().empty());
}

TEST_F(GIRuntimeTest, TheFalloffTableIsMadeOnceOnFirstUse)
{
    const float* table = manager->GetLightFalloffTable();
    EXPECT_EQ(manager->GetLightFalloffTable(), table);
    EXPECT_NEAR(table[2], 0.0793f, 1e-4f);
    EXPECT_NEAR(table[14], 0.8869f, 1e-4f);
    EXPECT_EQ(table[15], 1.0f);
}

namespace
{
bool SceneOneIsLevel1(int sceneHandle, std::string& path)
{
    if (sceneHandle != 100)
        return false;
    path = "mem:/scenes/level1.scene";
    return true;
}
} // namespace

// After each camera's render loop the start-up's runtime has the debug view
// draw the selected object's texture, built from the runtime's own systems.
TEST_F(GIRuntimeTest, TheCamerasPostRenderHookDrawsTheDebugViewFromTheRuntime)
{
    if (RunTestInFreshProcess())
        return;
    EnlightenRuntimeManager* runtime = StartTheStartupsRuntime();
    ASSERT_NE(runtime, nullptr);
    AddAtlas(1);
    const Hash128 system = AddSystem(1, 0, 0);
    runtime->UpdateGIData(kGITestFolder);
    runtime->Update();
    ASSERT_TRUE(GIDebugViewExists());
    GIDebugView& view = *GetGIDebugView();
    view.m_Renderer = settings->GetInstanceID();
    view.m_SystemHash = system;
    view.m_TextureType = kGIDebugAlbedo;
    const GIPostRenderHook hook = GetGIPostRenderHook();
    ASSERT_NE(hook, nullptr);
    hook();
    ASSERT_NE(view.m_Texture, nullptr);
    EXPECT_EQ(view.m_Texture->GetDataWidth(), 1) << "the albedo size of a 2 x 2 system";
    EXPECT_EQ(view.m_TextureHash, runtime->GetDebugTextureHash(system, kGIDebugAlbedo));
    // The player's shutdown order: the runtime and its atlas textures go
    // before the objects, then the clean-up pass.
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Invoke();
    RunCleanupCallbacks();
}

// A scene d/n.e has its GI data in d/GI/n; an unknown handle loads nothing.
TEST_F(GIRuntimeTest, AScenesGIDataIsInTheGIFolderBesideIt)
{
    manager = std::make_unique<EnlightenRuntimeManager>(&SceneOneIsLevel1, kProcessors);
    AddAtlas(1);
    const Hash128 system = AddSystem(1, 0, 0);
    WriteSystemFiles(MakeHash(1, 0x02), "", {kSystemSide, kSystemSide, 1, 1, system}, "mem:/scenes/GI/level1");
    DeletePathRecursive(kGITestFolder);

    manager->LoadSceneGIData(101);
    EXPECT_EQ(manager->GetUpdateManager(), nullptr);
    manager->LoadSceneGIData(100);
    EXPECT_EQ(KitSystemCount(), 1u);
    DeletePathRecursive("mem:/scenes");
}

// The runtime that the start-up pass makes goes as the first step of
// unloading every object: its systems and their atlas textures are released
// while the objects they were made from still live.
TEST_F(GIRuntimeTest, TheRuntimeReleasesItsSystemsBeforeEveryObjectUnloads)
{
    if (RunTestInFreshProcess())
        return;
    EnlightenRuntimeManager* runtime = StartTheStartupsRuntime();
    ASSERT_NE(runtime, nullptr);
    AddAtlas(1);
    AddSystem(1, 0, 0);
    runtime->UpdateGIData(kGITestFolder);
    runtime->Update();
    runtime->GetUpdateManager()->Flush();
    ASSERT_EQ(runtime->GetAtlasTextures().size(), 1u);
    const AtlasTextureSet& set = *runtime->GetAtlasTextures().begin()->second;
    const InstanceID atlasTexture = set.textures[0];
    ASSERT_NE(FindLiveObject(atlasTexture), nullptr);

    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Invoke();
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().GIUpdateHook, nullptr);
    EXPECT_EQ(FindLiveObject(atlasTexture), nullptr);
    EXPECT_NE(FindLiveObject(settings->GetInstanceID()), nullptr) << "the objects are still there";
    // The clean-up pass finds the runtime gone.
    RunCleanupCallbacks();
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
}
