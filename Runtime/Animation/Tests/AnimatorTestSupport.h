#pragma once

#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Animation/Tests/AnimatedProbe.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

// An object "Root" with a child "Body" that carries an AnimatedProbe, and a
// one-state controller whose looping one-second clip moves Body from (0, 0, 0)
// to (2, 0, 0) and takes the probe's "m_Weight" from 0 to 1.
class AnimatorScene : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Animator::InitializeClass();
        FinalizeMessageHandlers();
        InitializeAnimationBindingCache();
        m_Root = &MakeObject("Root");
        m_Body = &MakeObject("Body");
        TransformOf(*m_Body).SetParent(&TransformOf(*m_Root), 0);
        m_Probe = &Add<AnimatedProbe>(*m_Body);

        Vector3Curve& position = m_Clip->GetPositionCurves().emplace_back();
        position.path = "Body";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2.0f, 0.0f, 0.0f)));
        FloatCurve& weight = m_Clip->GetFloatCurves().emplace_back();
        weight.path = "Body";
        weight.classID = AnimatedProbe::kClassID;
        weight.attribute = "m_Weight";
        weight.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        weight.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
        BakeAnimationClip(*m_Clip, true);

        motrix::StateConstant* state = m_Build.State("Play", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
        state->m_Loop = true;
        m_Constant = m_Build.Controller({state});
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        CleanupAnimationBindingCache();
    }

    // The clip also moves the root: 2 units along x per second.
    void AddRootMotion()
    {
        FloatCurve& motion = m_Clip->GetFloatCurves().emplace_back();
        motion.classID = ClassID::Animator;
        motion.attribute = "MotionT.x";
        motion.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        motion.curve.AddKey(KeyframeTpl<float>(1.0f, 2.0f));
        BakeAnimationClip(*m_Clip, true);
    }

    // The controller takes its constant and clip; tests change the constant first.
    void StartController()
    {
        m_Controller->SetController(m_Constant, 0);
        m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Clip.object));
        m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }

    Animator& MakeAnimator(int cullingMode = Animator::kCullAlwaysAnimate)
    {
        StartController();
        Animator& animator = Add<Animator>(*m_Root);
        animator.SetCullingMode(cullingMode);
        animator.SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        animator.Rebind();
        return animator;
    }

    // One frame of the animator's graph: its clock, then the evaluation
    // stage and the write stage.
    static void Frame(Animator& animator, float delta)
    {
        if (animator.GetGraph() != nullptr)
            DirectorGraph::Advance(*animator.GetGraph(), delta);
        GetDirectorManager().RunStage(3);
        GetDirectorManager().RunStage(4);
    }

    // The float value the last evaluation gave the probe's weight.
    static float EvaluatedWeight(const Animator& animator)
    {
        return animator.GetAvatarOutput()->m_Values->m_FloatValues[0];
    }
    Vector3f BodyPosition() { return TransformOf(*m_Body).GetLocalPosition(); }

    DirectorEnvironment m_Director;
    ScopedObject<AnimationClip> m_Clip;
    ScopedObject<AnimatorController> m_Controller;
    motrix::test::ConstantBuilder m_Build{m_Controller->GetArena()};
    motrix::ControllerConstant* m_Constant = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Body = nullptr;
    AnimatedProbe* m_Probe = nullptr;
};

// The image of the script classes the animation tests define.
inline constexpr char kAnimationTestImage[] = "AnimationTests.dll";

// The animator scene with the script runtime, so that script behaviours
// receive the Animator's messages and clips animate their fields.
class AnimatorScriptScene : public AnimatorScene
{
protected:
    void SetUp() override
    {
        AnimatorScene::SetUp();
        m_Manager = StartTestScriptRuntime(kAnimationTestImage);
        ASSERT_NE(m_Manager, nullptr);
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        Animator::InitializeClass();
        FinalizeMessageHandlers();
    }
    void TearDown() override
    {
        AnimatorScene::TearDown();
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        DeleteObject(m_Manager);
    }

    // A behaviour running the script class of the animation tests' image.
    ::MoxtarBehaviour& AddScript(GameObject& gameObject, const char* className)
    {
        EngineString error;
        ScriptClass* klass = FindScriptClass(kAnimationTestImage, "AnimationTests", className);
        ::Component* component =
            AddComponentWithRequirements(gameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return *static_cast<::MoxtarBehaviour*>(component);
    }

    MoxtarManager* m_Manager = nullptr;
};
