/*
 * Builds a small controller constant by hand and steps its playable with made-up frame times, with
 * no player or graph around it. The constructor lays out clips, states and the transition through
 * the builder, which sits on the controller's arena. A test may then reshape that data, after
 * which Start hands it on and Advance moves the clock. The accessors for memory, outputs and
 * values reach into the playable, so they are for use after Start.
 */
#pragma once

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"

#include <initializer_list>

// A controller made in code over two one-second clips: "Rise" animates
// "alpha" from 0 to 1 and drives the parameter "Driven" from 0 to 4, "Fall"
// takes "alpha" from 1 to 0. State A plays Rise, state B plays Fall, and
// the trigger "Go" leads from A to B in a quarter of A's length. Layer 0's
// stored weight is 0. Tests change the constant before Start.
class ControllerPlayableFixture
{
public:
    ControllerPlayableFixture()
    {
        AddCurve(*m_Rise, ClassID::MoxtarBehaviour, "alpha", {0.0f, 1.0f});
        AddCurve(*m_Rise, ClassID::Animator, "Driven", {0.0f, 4.0f});
        AddCurve(*m_Fall, ClassID::MoxtarBehaviour, "alpha", {1.0f, 0.0f});
        // Baking comes after the curves of both clips are in place, since it works from what the
        // clip holds at that moment.
        BakeAnimationClip(*m_Rise, false);
        BakeAnimationClip(*m_Fall, false);
        // The leaf number is a position in the controller's clip list: 0 is Rise and 1 is Fall, in
        // the order Start pushes them.
        m_StateA = m_Build.State("A", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
        m_StateB = m_Build.State("B", {m_Build.Tree({m_Build.Leaf(1)})}, {0});
        m_Constant = m_Build.Controller({m_StateA, m_StateB});
        m_Build.Parameters(*m_Constant,
                           {{"Speed", motrix::kFloatType},
                            {"Count", motrix::kIntType},
                            {"Flag", motrix::kBoolType},
                            {"Go", motrix::kTriggerType},
                            {"Other", motrix::kTriggerType},
                            {"Driven", motrix::kFloatType}},
                           {1.0f, 0.0f});
        // Destination 1 is B's position in the state list {A, B} given to the controller above.
        m_ToB = Transition(1, {Condition(motrix::kConditionIf, "Go")});
        m_ToB->m_TransitionDuration = 0.25f;
        m_Build.Point(m_StateA->m_TransitionConstantArray, {m_ToB});
        Layer(0).m_DefaultWeight = 0.0f;
    }
    // The body runs before any member is destroyed, so the playable lets go of the controller
    // while it is still alive.
    ~ControllerPlayableFixture() { m_Playable.SetController(nullptr); }

    // Keys are placed one second apart from time 0, so {0, 4} gives the keys (0 s, 0) and (1 s,
    // 4). A third value would make the clip two seconds long.
    static void AddCurve(AnimationClip& clip, int classID, const char* attribute, std::initializer_list<float> values)
    {
        FloatCurve& curve = clip.GetFloatCurves().emplace_back();
        curve.classID = classID;
        curve.attribute = attribute;
        float time = 0.0f;
        for (float value : values)
            curve.curve.AddKey(KeyframeTpl<float>(time++, value));
    }

    // The parameter is stored only as the hash of its name, so a misspelt name is not noticed
    // here.
    motrix::ConditionConstant* Condition(uint32_t mode, const char* parameter, float threshold = 0.0f)
    {
        motrix::ConditionConstant* condition = m_Build.New<motrix::ConditionConstant>();
        condition->m_ConditionMode = mode;
        condition->m_EventID = motrix::HashName(parameter);
        condition->m_EventThreshold = threshold;
        return condition;
    }
    // The transition does nothing until a state's transition array points at it, as the
    // constructor does for m_ToB.
    motrix::TransitionConstant* Transition(uint32_t destination,
                                           std::initializer_list<motrix::ConditionConstant*> conditions)
    {
        motrix::TransitionConstant* transition = m_Build.New<motrix::TransitionConstant>();
        transition->m_DestinationState = destination;
        m_Build.Point(transition->m_ConditionConstantArray, conditions);
        return transition;
    }
    motrix::StateMachineConstant& Machine(uint32_t index = 0) { return *m_Constant->m_StateMachineArray[index].Get(); }
    motrix::LayerConstant& Layer(uint32_t index) { return *m_Constant->m_LayerArray[index].Get(); }

    // The controller takes the constant and its clips, and the playable the controller.
    void Start()
    {
        m_Controller->SetController(m_Constant, 0);
        // This order must match the leaf numbers used in the constructor; swapping the two lines
        // would make A play Fall.
        m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Rise.object));
        m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Fall.object));
        m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Playable.SetController(m_Controller.object);
    }

    // One frame of the director, then the end of the animator's first evaluation.
    void Advance(float delta)
    {
        DirectorFrameData frame;
        // The old time is saved before the clock moves, so two calls with 0.25 give the spans 0 to
        // 0.25 and 0.25 to 0.5.
        frame.previousTime = m_Time;
        m_Time += delta;
        frame.time = m_Time;
        m_Playable.PrepareFrame(frame);
        m_Playable.FinishFirstEvaluation();
    }

    motrix::StateMachineMemory& MachineMemory() { return *m_Playable.GetLayerStateMachineMemory(0); }
    StateMachineOutput& MachineOutput() { return *m_Playable.GetMemory().m_Workspace->m_StateMachineOutputs[0]; }
    motrix::ValueArray& Values() { return m_Playable.GetMemory().m_Memory->Values(); }
    static uint32_t Hash(const char* name) { return motrix::HashName(name); }

    // Declared first and so destroyed last: the node pool and the time manager outlast the
    // playable and the objects below.
    DirectorEnvironment m_Director;
    ScopedObject<AnimationClip> m_Rise;
    ScopedObject<AnimationClip> m_Fall;
    ScopedObject<AnimatorController> m_Controller;
    // The initializer reads m_Controller, so this member must stay declared after it.
    motrix::test::ConstantBuilder m_Build{m_Controller->GetArena()};
    motrix::ControllerConstant* m_Constant = nullptr;
    motrix::StateConstant* m_StateA = nullptr;
    motrix::StateConstant* m_StateB = nullptr;
    motrix::TransitionConstant* m_ToB = nullptr;
    AnimatorControllerPlayable m_Playable;
    double m_Time = 0.0;
};
