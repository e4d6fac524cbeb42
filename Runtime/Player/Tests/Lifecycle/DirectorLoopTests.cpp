/*
 * Runs whole frames of the player loop and checks where the director's work falls among the script
 * callbacks. The probe, the scripted playable and the clip evaluation all append to the shared
 * gFrameTrace, so its order is the order of the calls. The fixture installs the managers, the
 * script runtime and the animation module before each test and takes the per-test parts down
 * again. One test drives a script playable, one evaluates an animation clip at a stage of its own,
 * and one follows the lifetime of the director's loop hooks.
 */
#include "Managed/OrvexEngine/Director/Playable.h"
#include "Platform/Moxtar/Format.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Tests/DirectorLoopSlots.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Tests/Lifecycle/LifecycleTestClasses.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace DirectorLoopTests
{
namespace
{
using OrvexEngine::Experimental::Director::FrameData;

std::string DescribeFrame(const char* callback, const FrameData& data)
{
    char text[96];
    snprintf(text, sizeof(text), "%s %u %.2f %.2f %.1f", callback, data.m_FrameID, data.m_Time, data.m_LastTime,
             data.m_TimeScale);
    return text;
}

// A playable of a script class: the director calls its frame callbacks.
class ScriptedPlayable : public OrvexEngine::Experimental::Director::Playable
{
public:
    void PrepareFrame(FrameData data) { gFrameTrace.push_back(DescribeFrame("PrepareFrame", data)); }
    void ProcessFrame(FrameData data, System::Object* playerData)
    {
        gFrameTrace.push_back(DescribeFrame("ProcessFrame", data) + (playerData != nullptr ? " with data" : ""));
    }
};
// Built as a namespace-scope object, so the class and its two callbacks are described before the
// fixture starts the script runtime.
const auto s_ScriptedPlayable =
    Moxtar::ClassBuilder<ScriptedPlayable>("PlayerTests.dll", "PlayerTests", "ScriptedPlayable")
        .Parent<OrvexEngine::Experimental::Director::Playable>()
        .Method<&ScriptedPlayable::PrepareFrame>("PrepareFrame")
        .Method<&ScriptedPlayable::ProcessFrame>("ProcessFrame");

// Adds no stage callback of its own, so the trace holds only the probe's and the playable's
// entries.
class LoopPlayer : public DirectorPlayer
{
public:
    explicit LoopPlayer(MemoryLabel label) : DirectorPlayer(label) {}
};

// One clip's values as an animator evaluates its graph, at stage 3.
struct ClipGraphEvaluation
{
    AnimationPlayableEvaluationConstant constant;
    motrix::AvatarInput avatarInput;
    AnimationPlayableEvaluationInput input;
    // Not owned: the test creates it and destroys it with the same allocator.
    motrix::AnimationOutput* output = nullptr;
};
// The stage callback is a plain function pointer without user data, so the evaluation reaches it
// through this global. It must be set before a frame runs with a ClipGraphPlayer playing.
ClipGraphEvaluation* gClipGraph = nullptr;

// The order matters: the output is cleared before the graph writes its values and completed
// afterwards. All entries share one output, so it suits a single graph at a time.
void EvaluateClipGraphs(dynamic_array<DirectorGraphEntry>& entries)
{
    for (DirectorGraphEntry& entry : entries)
    {
        // The cast is unchecked, so each root played on a ClipGraphPlayer has to be an
        // AnimationPlayable.
        auto& root = static_cast<AnimationPlayable&>(*entry.root);
        root.PreProcessAnimation(gClipGraph->constant, nullptr);
        ClearAnimationOutput(gClipGraph->constant, gClipGraph->input, *gClipGraph->output);
        root.ProcessAnimation(gClipGraph->constant, gClipGraph->input, *gClipGraph->output);
        CompleteAnimationOutput(gClipGraph->constant, gClipGraph->input, *gClipGraph->output);
        gFrameTrace.push_back("evaluate");
    }
}

class ClipGraphPlayer : public DirectorPlayer
{
public:
    explicit ClipGraphPlayer(MemoryLabel label) : DirectorPlayer(label) {}
    void GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks) override
    {
        // Stage 3 runs after Update and before LateUpdate, as the expected trace of the clip test
        // shows.
        callbacks.push_back(PlayerLoopCallback{&EvaluateClipGraphs, 3});
    }
};

// The frame's managers, the script runtime with the director's script base
// class, and the animation module registered and initialised.
class DirectorLoopTest : public ::testing::Test
{
protected:
    DirectorLoopTest()
    {
        // The runtime starts once per process and the destructor leaves it running, so later tests
        // skip this step.
        if (ScriptDomainGet() == nullptr)
        {
            const char* arguments[] = {""};
            SetInternalCallRegistrationList([] {});
            InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        }
        gFrameTrace.clear();
        CreateBehaviourManagers();
        time->Reset();
        time->ResetTime(true);
        // The context gets a bare pointer while the fixture member keeps the object, so the
        // destructor has to clear the entry before the member goes away.
        SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
        quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
        // Names the script base class for playables, so the director can tell script playables by
        // it.
        scripts->GetCommonScriptingClasses().playable = Moxtar::TypeOf<OrvexEngine::Experimental::Director::Playable>();
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, scripts.object);
        probe->AddToManager();
        // Sets the animation module's registrar first; RegisterAllModules then collects the
        // callbacks in modules, and only after that can the initialise callbacks run.
        RegisterAnimation();
        RegisterAllModules(modules);
        RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);
        // What the run-time start-up does; a manager left by an earlier test
        // may have lost its hooks to that test's recorders.
        DestroyDirectorManager();
        // Called for its effect: it creates a new manager, which installs its loop hooks.
        GetDirectorManager();
    }
    // Undoes the constructor while the members are still alive, as they are destroyed only after
    // this body. The director and the module go before the managers, and the global registrar is
    // reset so that it does not stay set for later tests.
    ~DirectorLoopTest() override
    {
        DestroyDirectorManager();
        RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
        SetModuleRegistrar(kModuleAnimation, nullptr);
        probe->RemoveFromManager();
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroyBehaviourManagers();
        DestroyPlayableNodePool();
        gFrameTrace.clear();
    }

    ScopedObject<TimeManager> time;
    ScopedObject<QualitySettings> quality;
    ScopedObject<MoxtarManager> scripts;
    ScopedObject<FrameProbe> probe;
    ModuleCallbacks modules;
};

// Both callbacks run once a frame, between Update and LateUpdate. Times advance by 0.02, so frame
// 2 reports 0.04 with 0.02 as the previous time, and the player's data object reaches ProcessFrame
// only.
TEST_F(DirectorLoopTest, ScriptPlayableGetsItsFrameCallbacksInLoopOrder)
{
    ScopedObject<LoopPlayer> player;
    // The test never deletes this playable; the scene-change callback at the end destroys it.
    Playable* playable = NewWithLabel<Playable>(kMemDirector, Moxtar::TypeOf<ScriptedPlayable>());
    // A playable with script callbacks must not be prepared in parallel.
    EXPECT_FALSE(playable->CanPrepareInParallel());
    // Native and script objects refer to each other; the end of the test checks that this link is
    // cut.
    EXPECT_EQ(PlayableScriptObjectNativePointer(playable->GetScriptObject()), playable);
    player->Play(playable, Moxtar::Format(u"data"_s));
    // Drops what was recorded during the set-up, so the trace starts with the first frame.
    gFrameTrace.clear();
    // Each frame advances by 0.02: the graph's clock moves before the fixed steps.
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ(gFrameTrace,
              (std::vector<std::string>{"FixedUpdate", "Update", "PrepareFrame 1 0.02 0.00 1.0",
                                        "ProcessFrame 1 0.02 0.00 1.0 with data", "LateUpdate", "Update", "FixedUpdate",
                                        "Update", "PrepareFrame 2 0.04 0.02 1.0",
                                        "ProcessFrame 2 0.04 0.02 1.0 with data", "LateUpdate", "Update"}));
    // Leaving a scene lets go of script playables: the script object no
    // longer reaches the native one, which is destroyed.
    player->Stop();
    // Fetched before the callback runs, because the playable itself is gone afterwards.
    ScriptObject* script = playable->GetScriptObject();
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    EXPECT_EQ(PlayableScriptObjectNativePointer(script), nullptr);
    EXPECT_TRUE(GetDirectorManager().GetScriptPlayables().empty());
}

// Evaluates a curve that rises from 0 to 8 in one second and compares the output with the formula
// at the time the clip really reached.
TEST_F(DirectorLoopTest, ClipGraphWritesTheClipsValuesAtItsStage)
{
    ScopedObject<AnimationClip> clip;
    FloatCurve& curve = clip->GetFloatCurves().emplace_back();
    curve.classID = ClassID::MoxtarBehaviour;
    curve.attribute = "height";
    curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    curve.curve.AddKey(KeyframeTpl<float>(1.0f, 8.0f));
    BakeAnimationClip(*clip, false);
    AnimationClip* clips[] = {clip.object};
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    // The constant holds pointers taken from these bindings, so they have to stay alive until the
    // graph is released.
    AnimationSetBindings* bindings =
        CreateAnimationSetBindingsForClips(std::span<AnimationClip* const>(clips, 1), allocator);
    ASSERT_NE(bindings, nullptr);
    const motrix::AnimationSetConstant& set = *bindings->m_Constant;
    motrix::ValueArray* defaults = motrix::CreateValueArray(*set.m_ValueConstant, allocator);
    ClipGraphEvaluation evaluation;
    evaluation.constant.m_ValueConstant = set.m_ValueConstant;
    evaluation.constant.m_DefaultValues = defaults;
    evaluation.constant.m_Clips = set.m_Clips;
    evaluation.constant.m_ClipCount = set.m_ClipCount;
    evaluation.input.m_AvatarInput = &evaluation.avatarInput;
    evaluation.output = motrix::CreateAnimationOutput(*set.m_ValueConstant, false, false, true, allocator);
    gClipGraph = &evaluation;

    ScopedObject<ClipGraphPlayer> player;
    // Lives on the stack and is destroyed before the player declared above it, so the player must
    // be stopped before the scope ends.
    AnimationClipPlayable playable(clip.object);
    // Binds the graph to the constant before it plays, so the first frame already finds its
    // values.
    AnimationPlayable::BindSubtree(playable, evaluation.constant);
    player->Play(&playable, nullptr);
    gFrameTrace.clear();
    for (int frame = 0; frame < 25; ++frame)
        PlayerLoop();
    // The clip follows the graph's clock, and its value is the curve's (flat
    // tangents: 8 (3t² - 2t³)).
    const double time = playable.GetTime();
    // More than one frame's 0.02, which shows that the clock kept moving; the exact time is not
    // assumed.
    EXPECT_GT(time, 0.03);
    EXPECT_NEAR(time, player->GetTime(), 1e-6);
    const float t = float(time);
    // The clip has one curve, so its value is the first float. Halfway, at t = 0.5, the formula
    // would give 8 * (0.75 - 0.25) = 4.
    EXPECT_NEAR(evaluation.output->m_Values->m_FloatValues[0], 8.0f * (3.0f * t * t - 2.0f * t * t * t), 1e-4f);
    // Compares only the first frame's five entries, as later frames append more.
    EXPECT_EQ(std::vector<std::string>(gFrameTrace.begin(), gFrameTrace.begin() + 5),
              (std::vector<std::string>{"FixedUpdate", "Update", "evaluate", "LateUpdate", "Update"}));

    // Stops the player first so that no frame can reach the graph, then releases it and clears the
    // global. The output and default values go before the bindings whose constant they were made
    // from.
    player->Stop();
    AnimationPlayable::ReleaseSubtree(playable);
    gClipGraph = nullptr;
    motrix::DestroyAnimationOutput(evaluation.output, allocator);
    motrix::DestroyValueArray(defaults, allocator);
    DestroyAnimationSetBindings(bindings, allocator);
}

TEST_F(DirectorLoopTest, TheDirectorHooksLiveWithTheManagerNotTheModule)
{
    // A reference, not a copy, so the later checks see the hooks as they are at that moment.
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (auto hook : kDirectorLoopSlots)
        EXPECT_NE(hooks.*hook, nullptr);
    // The module's clean-up leaves the director to the start-up registry's.
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    for (auto hook : kDirectorLoopSlots)
        EXPECT_NE(hooks.*hook, nullptr);
    // Asks without creating; GetDirectorManager would make a manager and hide its loss.
    EXPECT_NE(GetDirectorManagerIfCreated(), nullptr);
    DestroyDirectorManager();
    for (auto hook : kDirectorLoopSlots)
        EXPECT_EQ(hooks.*hook, nullptr);
    // Initialises the module again so that the destructor's clean-up has an initialise to match.
    RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);
}
} // namespace
} // namespace DirectorLoopTests
