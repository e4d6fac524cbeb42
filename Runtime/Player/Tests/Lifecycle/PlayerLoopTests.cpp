#include "Platform/Moxtar/Metadata.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Terrain/TreeWind.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Input/PresentParams.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/DeferredMainThreadCalls.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/PingTime.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Tests/Lifecycle/LifecycleTestClasses.h"
#include "TestSupport/FakeAudioModule.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace
{

struct HookSlot
{
    const char* name;
    PlayerLoopHooks::Hook PlayerLoopHooks::*member;
};

#define ORVEX_HOOK(name)                                                                                               \
    {                                                                                                                  \
#name, &PlayerLoopHooks::name                                                                                  \
    }
constexpr HookSlot kHooks[] = {
    ORVEX_HOOK(TextCacheCleanupHook),
    ORVEX_HOOK(CanvasUpdateHook),
    ORVEX_HOOK(PhysicsTimePausedHook),
    ORVEX_HOOK(HostDeferredEventsHook),
    ORVEX_HOOK(DirectorPrepareFrameHook),
    ORVEX_HOOK(DirectorFixedStepHook),
    ORVEX_HOOK(PhysicsBeforeFixedStepsHook),
    ORVEX_HOOK(DirectorPhase0Hook),
    ORVEX_HOOK(PhysicsFixedStepHook),
    ORVEX_HOOK(Physics2DFixedStepHook),
    ORVEX_HOOK(DirectorPhase1Hook),
    ORVEX_HOOK(PhysicsAfterFixedStepsHook),
    ORVEX_HOOK(Physics2DAfterFixedStepsHook),
    ORVEX_HOOK(IMGUIInputEventsHook),
    ORVEX_HOOK(WindUpdateHook),
    ORVEX_HOOK(DirectorPhase2Hook),
    ORVEX_HOOK(DirectorPhase3Hook),
    ORVEX_HOOK(DirectorPhase4Hook),
    ORVEX_HOOK(ParticlesUpdateHook),
    ORVEX_HOOK(CanvasCameraSpaceTransformsHook),
    ORVEX_HOOK(CanvasWillRenderHook),
    ORVEX_HOOK(DirectorPhase5Hook),
    ORVEX_HOOK(PhysicsFrameHook),
    ORVEX_HOOK(ParticlesFinishUpdateHook),
    ORVEX_HOOK(GIUpdateHook),
    ORVEX_HOOK(ScriptMessagesHook),
    ORVEX_HOOK(DirectorPhase6Hook),
    ORVEX_HOOK(CanvasRenderWorldSpaceHook),
    ORVEX_HOOK(CanvasRenderCameraSpaceHook),
    ORVEX_HOOK(CanvasRenderOverlayHook),
    ORVEX_HOOK(IMGUIRepaintHook),
    ORVEX_HOOK(GameCenterCallbackHook),
};
#undef ORVEX_HOOK
constexpr size_t kHookCount = sizeof(kHooks) / sizeof(kHooks[0]);

constexpr size_t HookIndex(std::string_view name)
{
    size_t index = 0;
    while (index < kHookCount && kHooks[index].name != name)
        ++index;
    return index;
}

template<size_t N>
void Record()
{
    gFrameTrace.push_back(kHooks[N].name);
}

template<size_t... N>
void InstallRecorders(std::index_sequence<N...>)
{
    ((GetPlayerLoopHooks().*kHooks[N].member = &Record<N>), ...);
}

// The script side's mouse-event dispatcher and the networking scripts' update,
// as the frame calls them by name.
class FrameScripts : public System::Object
{
public:
    static void DoSendMouseEvents(int32_t skipRenderTextureCameras)
    {
        gFrameTrace.push_back("DoSendMouseEvents " + std::to_string(skipRenderTextureCameras));
    }
    static void ONetStaticUpdate() { gFrameTrace.push_back("ONetStaticUpdate"); }
};
const auto s_FrameScripts = Moxtar::ClassBuilder<FrameScripts>("PlayerTests.dll", "PlayerTests", "FrameScripts")
                                .Method<&FrameScripts::DoSendMouseEvents>("DoSendMouseEvents")
                                .Method<&FrameScripts::ONetStaticUpdate>("ONetStaticUpdate");

class TracedCall : public DeferredMainThreadCall
{
public:
    void Run() override { gFrameTrace.push_back("deferred call"); }
};

void TraceMainThreadJob(void*)
{
    gFrameTrace.push_back("main-thread job");
}

// Whatever else takes part in a frame, each logging into the frame trace: the
// audio module, the scripts' common methods with build settings that use
// mouse events, two main-thread jobs and a call another thread deferred.
struct FrameParticipants
{
    FrameParticipants()
    {
        // Script calls need the runtime, which stays up once started.
        if (ScriptDomainGet() == nullptr)
        {
            const char* arguments[] = {""};
            SetInternalCallRegistrationList([] {});
            InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        }
        audio.stepLog = &gFrameTrace;
        SetManagerPtrInContext(ManagerContext::kBuildSettings, build.object);
        CommonScriptingClasses& common = scripts->GetCommonScriptingClasses();
        common.doSendMouseEvents = ScriptClassFindMethod(Moxtar::TypeOf<FrameScripts>(), "DoSendMouseEvents", 1);
        common.netStaticUpdate = ScriptClassFindMethod(Moxtar::TypeOf<FrameScripts>(), "ONetStaticUpdate", 0);
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, scripts.object);
        CreateJobScheduler(0);
        for (JobFence& fence : jobs)
            ScheduleJobNoDepends(fence, &TraceMainThreadJob, nullptr, kJobScheduleMainThread);
        std::thread([] { QueueDeferredMainThreadCall(new TracedCall()); }).join();
    }
    ~FrameParticipants()
    {
        for (JobFence& fence : jobs)
            SyncJobFence(fence);
        DestroyJobScheduler();
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    }

    FakeAudioModule audio;
    ScopedObject<BuildSettings> build;
    ScopedObject<MoxtarManager> scripts;
    JobFence jobs[2];
};

// What the engine's start-up provides to the frame (the behaviour lists, a
// time manager and quality settings), with every hook recording its name and
// a behaviour recording its updates.
class PlayerLoopTest : public ::testing::Test
{
protected:
    PlayerLoopTest()
    {
        gFrameTrace.clear();
        CreateBehaviourManagers();
        time->Reset();
        time->ResetTime(true);
        SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
        quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
        InstallRecorders(std::make_index_sequence<kHookCount>());
        probe->AddToManager();
    }
    ~PlayerLoopTest() override
    {
        GetPlayerLoopHooks() = PlayerLoopHooks();
        probe->RemoveFromManager();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroyBehaviourManagers();
    }

    int CountOf(const char* name) const { return int(std::count(gFrameTrace.begin(), gFrameTrace.end(), name)); }

    ScopedObject<TimeManager> time;
    ScopedObject<QualitySettings> quality;
    ScopedObject<FrameProbe> probe;
};

TEST_F(PlayerLoopTest, HooksAndModuleStepsRunInFrameOrder)
{
    FrameParticipants participants;
    PlayerLoop();
    const std::vector<std::string> expected = {
        "TextCacheCleanupHook",
        "CanvasUpdateHook",
        "HostDeferredEventsHook",
        "deferred call",
        "DirectorPrepareFrameHook",
        // The first frame runs one fixed step at time 0.
        "DirectorFixedStepHook",
        "PhysicsBeforeFixedStepsHook",
        "audio FixedUpdate",
        "FixedUpdate",
        "DirectorPhase0Hook",
        "PhysicsFixedStepHook",
        "Physics2DFixedStepHook",
        "DirectorPhase1Hook",
        "PhysicsAfterFixedStepsHook",
        "Physics2DAfterFixedStepsHook",
        "IMGUIInputEventsHook",
        "DoSendMouseEvents 1",
        "WindUpdateHook",
        "Update",
        "DirectorPhase2Hook",
        "DirectorPhase3Hook",
        "DirectorPhase4Hook",
        "ONetStaticUpdate",
        "ParticlesUpdateHook",
        "LateUpdate",
        "CanvasUpdateHook",
        "CanvasCameraSpaceTransformsHook",
        "CanvasWillRenderHook",
        "DirectorPhase5Hook",
        "audio Update",
        "PhysicsFrameHook",
        "ParticlesFinishUpdateHook",
        "GIUpdateHook",
        "ScriptMessagesHook",
        "Update",
        "audio UpdateTextures",
        "DirectorPhase6Hook",
        "CanvasRenderWorldSpaceHook",
        "main-thread job",
        "CanvasRenderCameraSpaceHook",
        "CanvasRenderOverlayHook",
        "IMGUIRepaintHook",
        "GameCenterCallbackHook",
    };
    EXPECT_EQ(gFrameTrace, expected);

    // One main-thread job a frame: the second waited for this one. The
    // deferred call ran once, and scripts hear of mouse events only while the
    // build uses them.
    gFrameTrace.clear();
    participants.build->usesOnMouseEvents = false;
    PlayerLoop();
    EXPECT_EQ(CountOf("main-thread job"), 1);
    EXPECT_EQ(CountOf("deferred call"), 0);
    EXPECT_EQ(CountOf("DoSendMouseEvents 1"), 0);
    EXPECT_EQ(CountOf("ONetStaticUpdate"), 1);
}

TEST_F(PlayerLoopTest, UnsetHooksAreSkipped)
{
    GetPlayerLoopHooks() = PlayerLoopHooks();
    GetPlayerLoopHooks().GIUpdateHook = &Record<HookIndex("GIUpdateHook")>;
    PlayerLoop();
    EXPECT_EQ(gFrameTrace, (std::vector<std::string>{"FixedUpdate", "Update", "LateUpdate", "GIUpdateHook", "Update"}));
}

// The network manager's frame update runs once a frame: it hands its queued
// ping to the worker (a request without an address, which the worker only reports).
TEST_F(PlayerLoopTest, TheNetworkManagerGetsItsFrameUpdate)
{
    // The capture outlives the manager, which waits for its worker.
    LogCapture log;
    ScopedObject<NetworkManager> network;
    SetManagerPtrInContext(ManagerContext::kNetworkManager, network.object);
    PingTime* request = new PingTime("");
    network->QueuePing(*request);
    request->Release();
    PlayerLoop();
    EXPECT_EQ(network->GetQueuedPingCount(), 0u);
    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
}

TEST_F(PlayerLoopTest, TemporaryTexturesUnusedForFifteenFramesAreDestroyed)
{
    CreateRenderBufferManager();
    const bool renderToTexture = GetGraphicsCaps().hasRenderToTexture;
    GetGraphicsCaps().hasRenderToTexture = true;
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* texture = pool.GetTempBuffer(64, 64, 0, 0, RenderBufferManager::kContentsNotNeeded, 0, 1, 0, 0);
    ASSERT_NE(texture, nullptr);
    const PPtr<RenderTexture> released(texture->GetInstanceID());
    pool.ReleaseTempBuffer(texture);
    for (int frame = 1; frame <= 15; ++frame)
        PlayerLoop();
    EXPECT_NE(static_cast<RenderTexture*>(released), nullptr) << "kept for 15 frames";
    PlayerLoop();
    EXPECT_EQ(static_cast<RenderTexture*>(released), nullptr) << "destroyed in the 16th";
    pool.Cleanup();
    DestroyRenderBufferManager();
    GetGraphicsCaps().hasRenderToTexture = renderToTexture;
}

TEST_F(PlayerLoopTest, FirstFramesFollowTheResetClock)
{
    time->SetTimeScale(2.0f);
    PlayerLoop();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    PlayerLoop();
    EXPECT_NEAR(time->GetCurTime(), 0.04, 1e-6);
    EXPECT_EQ(time->GetFrameCount(), 2);
    // The presented frame's record carries the clock the frame ran on.
    const PresentParams& presented = GetPresentParams();
    EXPECT_EQ(presented.m_FrameCount, 2u);
    EXPECT_EQ(presented.m_TimeNs, uint64_t(time->GetCurTime() * 1e9));
    EXPECT_EQ(presented.m_DeltaTimeNs, uint64_t(double(time->GetDeltaTime()) * 1e9));
    EXPECT_EQ(presented.m_TargetFrameRate, time->GetTargetFrameRate());
}

TEST_F(PlayerLoopTest, DueFixedStepsRunEachStepAndTheFirstStepHookOnce)
{
    PlayerLoop();
    gFrameTrace.clear();
    // The second frame advances by 0.02 times the scale: three fixed steps of 0.02.
    time->SetTimeScale(3.0f);
    PlayerLoop();
    EXPECT_EQ(CountOf("DirectorFixedStepHook"), 3);
    EXPECT_EQ(CountOf("FixedUpdate"), 3);
    EXPECT_EQ(CountOf("PhysicsFixedStepHook"), 3);
    EXPECT_EQ(CountOf("PhysicsBeforeFixedStepsHook"), 1);

    gFrameTrace.clear();
    time->SetTimeFrozen(true);
    PlayerLoop();
    EXPECT_EQ(CountOf("FixedUpdate"), 0);
    EXPECT_EQ(CountOf("PhysicsBeforeFixedStepsHook"), 0);
}

// A falling body whose transform the physics hooks move, on an active game
// object of its own.
struct FallingBody
{
    explicit FallingBody(const Vector3f& position)
    {
        transform->Reset();
        gameObject->Reset();
        gameObject->AddComponentInternal(transform.object);
        transform->SetPosition(position);
        gameObject->Activate();
        gameObject->AddComponentInternal(body.object);
        body->SetInterpolation(Rigidbody::kInterpolate);
        body->AwakeAfterLoad(0);
        PhysicsKitMaterial* material = nullptr;
        GetKitPhysics()->GetMaterials(&material, 1, 0);
        body->GetActor()->CreateShape(PhysicsKitGeometry::Sphere(0.5f), *material);
    }
    ~FallingBody()
    {
        gameObject->RemoveComponentAtIndex(1);
        gameObject->RemoveComponentAtIndex(0);
    }
    float ActorHeight() { return body->GetActor()->GetGlobalPose().p.y; }
    float TransformHeight() { return transform->GetPosition().y; }

    ScopedObject<GameObject> gameObject;
    ScopedObject<Transform> transform;
    ScopedObject<Rigidbody> body;
};

// The physics kit's own hooks: each fixed step steps the scene once; a frame
// without a due fixed step skips the restore before the steps and still
// interpolates after them.
TEST_F(PlayerLoopTest, PhysicsStepsEachFixedStepAndInterpolatesEveryFrame)
{
    GameObject::InitializeClass();
    PhysicsManager::InitializeClass();
    {
        ScopedObject<PhysicsManager> physics;
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, physics.object);
        FallingBody moved(Vector3f(0, 10, 0));
        FallingBody free(Vector3f(5, 10, 0));
        PlayerLoop();
        time->SetTimeScale(3.0f);
        const double simulatedBefore = physics->GetSimulatedTime();
        PlayerLoop();
        EXPECT_NEAR(physics->GetSimulatedTime() - simulatedBefore, 0.06, 1e-6);

        // A script placed one body (the interpolation leaves it alone) and
        // its transform went elsewhere; the other's transform was moved too.
        moved.body->SetPosition(Vector3f(0, 20, 0));
        moved.transform->SetPosition(Vector3f(0, 50, 0));
        free.transform->SetPosition(Vector3f(5, 50, 0));
        time->SetTimeFrozen(true);
        const double simulatedFrozen = physics->GetSimulatedTime();
        PlayerLoop();
        EXPECT_EQ(physics->GetSimulatedTime(), simulatedFrozen);
        EXPECT_EQ(moved.TransformHeight(), 50.0f) << "no restore without a fixed step";
        EXPECT_LT(free.TransformHeight(), 10.0f) << "interpolated between the actor's last poses";

        // A frame of 0.02 x 3 again.
        time->SetTimeFrozen(false);
        time->SetSmoothingReset();
        PlayerLoop();
        EXPECT_GT(physics->GetSimulatedTime(), simulatedFrozen);
        EXPECT_NEAR(moved.TransformHeight(), moved.ActorHeight(), 1.0f) << "restored, stepped and written back";
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
    }
    PhysicsManager::CleanupClass();
    GameObject::CleanupClass();
}

TEST_F(PlayerLoopTest, ZeroTimeScaleCallsThePausedHook)
{
    time->SetTimeScale(0.0f);
    PlayerLoop();
    EXPECT_EQ(CountOf("PhysicsTimePausedHook"), 1);
}

TEST_F(PlayerLoopTest, NestedCallIsRefusedAndTheOuterFrameCompletes)
{
    GetPlayerLoopHooks().WindUpdateHook = [] {
        gFrameTrace.push_back("nested");
        PlayerLoop();
    };
    LogCapture console;
    PlayerLoop();
    EXPECT_EQ(console.Count("PlayerLoop called recursively!"), 1);
    EXPECT_EQ(CountOf("nested"), 1);
    EXPECT_EQ(CountOf("IMGUIRepaintHook"), 1);
    // The refused frame still advanced the frame time.
    EXPECT_EQ(time->GetFrameCount(), 2);
}

// The GUI sees the events the host queued before the frame; what it leaves
// is gone when the frame ends.
TEST_F(PlayerLoopTest, GUIEventsLastOneFrame)
{
    static size_t seenByTheGUI = 0;
    GetPlayerLoopHooks().IMGUIInputEventsHook = [] { seenByTheGUI = GetGUIEventManager().GetEventCount(); };
    InputEvent down;
    down.m_Type = 0;
    GetGUIEventManager().QueueEvent(down);
    GetGUIEventManager().QueueEvent(down);
    PlayerLoop();
    EXPECT_EQ(seenByTheGUI, 2u);
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0u);
}

TEST_F(PlayerLoopTest, TheFrameHandsTheQualityAndPlayerSkinningSettingsToSkinning)
{
    ScopedObject<PlayerSettings> player;
    player->gpuSkinning = true;
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, player.object);
    ASSERT_FALSE(quality->GetLevels().empty());
    const_cast<QualitySetting&>(quality->GetCurrent()).blendWeights = 2;
    PlayerLoop();
    const SkinningSettings copied = GetSkinningSettings();
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    GetSkinningSettings() = SkinningSettings();
    EXPECT_EQ(copied.blendWeights, 2);
    EXPECT_TRUE(copied.gpuSkinning);
}

// The start-up pass runs once per process: the wind module lives in a process
// of its own.
TEST_F(PlayerLoopTest, TheStartedWindModuleRunsInTheFrameOverEmptyLists)
{
    if (RunTestInFreshProcess())
        return;
    GetPlayerLoopHooks().WindUpdateHook = nullptr;
    RegisterTreeWindStartup();
    RunStartupCallbacks();
    ASSERT_NE(GetPlayerLoopHooks().WindUpdateHook, nullptr);
    PlayerLoop();
    EXPECT_EQ(CountOf("IMGUIRepaintHook"), 1);
    ASSERT_NE(GetTreeWindManager(), nullptr);
    EXPECT_TRUE(GetTreeWindManager()->GetTrees().empty());
    RunCleanupCallbacks();
    EXPECT_EQ(GetPlayerLoopHooks().WindUpdateHook, nullptr);
}

TEST_F(PlayerLoopTest, FrameRateFollowsVSyncOrTheScriptRate)
{
    struct Case
    {
        int vSyncCount;
        float rate;
        int stored;
    };
    for (const Case& c : {Case{2, 30.0f, 30}, Case{1, 60.0f, 60}, Case{3, 20.0f, 20}, Case{0, 1000.0f, 0}})
    {
        ASSERT_FALSE(quality->GetLevels().empty());
        const_cast<QualitySetting&>(quality->GetCurrent()).vSyncCount = c.vSyncCount;
        EXPECT_FLOAT_EQ(ComputeTargetFrameRate(c.vSyncCount), c.rate) << c.vSyncCount;
        ApplyFrameRate();
        EXPECT_EQ(time->GetTargetFrameRate(), c.stored) << c.vSyncCount;
    }
    EXPECT_EQ(GetTargetFrameRate(), -1);
}
// A device that notes its presents in the frame trace and that a test can
// lose: while lost, it recovers only when the test lets it.
class LosableDevice final : public NullGfxDevice
{
public:
    LosableDevice() { SetGfxDevice(this); }
    ~LosableDevice() override { SetGfxDevice(nullptr); }

    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        valid = recovers;
        return recovers;
    }
    void PresentFrame() override { gFrameTrace.push_back("present"); }

    bool valid = true;
    bool recovers = false;
};

// A 640 x 480 screen that notes in the frame trace each resolution it is set to.
class TracingScreen final : public ScreenManager
{
public:
    TracingScreen() : m_Previous(gScreenManager) { gScreenManager = this; }
    ~TracingScreen() override { gScreenManager = m_Previous; }

    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool SetResolutionImmediate(int width, int height, bool, int) override
    {
        gFrameTrace.push_back("resolution " + std::to_string(width) + "x" + std::to_string(height));
        return true;
    }

private:
    ScreenManager* m_Previous;
};

// A script's resolution request during the frame is applied after the
// frame's one present.
TEST_F(PlayerLoopTest, EachFramePresentsOnceAndAppliesAResolutionRequestAfterThePresent)
{
    LosableDevice device;
    TracingScreen screen;
    GetPlayerLoopHooks().WindUpdateHook = [] { GetScreenManager()->RequestResolution(320, 240, -1, -1); };
    PlayerLoop();
    const auto from = std::find(gFrameTrace.begin(), gFrameTrace.end(), "IMGUIRepaintHook");
    EXPECT_EQ(
        std::vector<std::string>(from, gFrameTrace.end()),
        (std::vector<std::string>{"IMGUIRepaintHook", "present", "resolution 320x240", "GameCenterCallbackHook"}));
    gFrameTrace.clear();
    GetPlayerLoopHooks().WindUpdateHook = nullptr;
    PlayerLoop();
    EXPECT_EQ(CountOf("present"), 1);
    EXPECT_EQ(CountOf("resolution 320x240"), 0);
}

TEST_F(PlayerLoopTest, ALostDeviceSkipsTheFrameOrItsRenderingOrItsGuardedSteps)
{
    LosableDevice device;
    LogCapture log;

    // Lost for good at the frame's start: nothing of the frame runs, but its time advances.
    device.valid = false;
    PlayerLoop();
    EXPECT_TRUE(gFrameTrace.empty()) << testing::PrintToString(gFrameTrace);
    EXPECT_EQ(log.Count("Skipped frame because GfxDevice is in invalid state (device lost)"), 1);
    EXPECT_EQ(time->GetFrameCount(), 1);

    // Recovered at the frame's start: the frame runs in full.
    device.recovers = true;
    PlayerLoop();
    EXPECT_EQ(CountOf("present"), 1);
    EXPECT_EQ(CountOf("IMGUIRepaintHook"), 1);

    // Lost in the frame: the steps the device guards and the drawing are
    // skipped, the rest of the frame runs and presents.
    gFrameTrace.clear();
    device.recovers = false;
    GetPlayerLoopHooks().ParticlesUpdateHook = [] { static_cast<LosableDevice&>(GetGfxDevice()).valid = false; };
    PlayerLoop();
    for (const char* skipped :
         {"PhysicsFrameHook", "DirectorPhase6Hook", "CanvasRenderOverlayHook", "IMGUIRepaintHook"})
        EXPECT_EQ(CountOf(skipped), 0) << skipped;
    for (const char* ran : {"ParticlesFinishUpdateHook", "GIUpdateHook", "CanvasRenderCameraSpaceHook", "present",
                            "GameCenterCallbackHook"})
        EXPECT_EQ(CountOf(ran), 1) << ran;
    EXPECT_EQ(log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"), 1);
}

// The frame hands the input manager the time manager's delta time, tells
// the screen whether the mouse is on it, and resets the axes after a frame in
// which the GUI's input flag rose.
TEST_F(PlayerLoopTest, InputRunsOnTheFramesTimeAndIsResetWhenTheGUIFlagRises)
{
    TracingScreen screen;
    ScopedObject<InputManager> input;
    SetManagerPtrInContext(ManagerContext::kInputManager, input.object);
    const InputAxis& horizontal = input->GetAxes()[0];
    input->SetKeyState(StringToKey("right"), true);
    PlayerLoop();
    // The first frame's delta time is 0.02 s; the axis moves 3 units a second.
    EXPECT_FLOAT_EQ(horizontal.GetValue(), 0.06f);
    EXPECT_TRUE(input->GetKey(StringToKey("right")));

    GetPlayerLoopHooks().WindUpdateHook = [] { GetInputManager()->SetGUIInputFlag(true); };
    PlayerLoop();
    EXPECT_FALSE(input->GetKey(StringToKey("right")));
    EXPECT_EQ(horizontal.GetValue(), 0.0f);
    // Set already at the sample: no rise, no reset.
    input->SetKeyState(StringToKey("right"), true);
    PlayerLoop();
    EXPECT_TRUE(input->GetKey(StringToKey("right")));

    const struct
    {
        Vector2f position;
        bool inside;
    } positions[] = {{{0, 0}, true}, {{640, 480}, true}, {{641, 10}, false}, {{10, -1}, false}, {{-0.5f, 3}, false}};
    for (const auto& test : positions)
    {
        input->SetMousePosition(test.position);
        PlayerLoop();
        EXPECT_EQ(screen.GetCursorInsideWindow(), test.inside) << test.position.x << " " << test.position.y;
    }
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}
} // namespace
