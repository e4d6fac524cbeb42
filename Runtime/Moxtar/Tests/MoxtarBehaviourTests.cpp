/*
 * Tests script behaviours in memory: their lifecycle calls, script binding, serialization, engine
 * messages, argument conversion, enabled curve and the bridge to the engine core. Most tests add a
 * script class to a game object with AddScript, drive it through Frame, SendMessage or direct
 * calls, and compare what the script methods logged. TakeLog returns the log and empties it, so
 * each comparison covers what happened since the last call, and a bare TakeLog discards the
 * setup's entries. Engine errors go to m_Console instead. Tests that read a behaviour back from
 * bytes first create its MoxtarScript asset, because the stored reference has to lead to a script.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Input/CollisionReport.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingConversions.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"
#include "Runtime/Moxtar/Tests/StoredScript.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace MoxtarBehaviourTests
{
using namespace BehaviourScripts;
using Moxtar::TypeOf;

namespace
{
using Strings = std::vector<std::string>;
using MoxtarBehaviourTest = BehaviourTest;

// The script asset of a test class, read with an execution order as a file gives it.
void ReadScript(MoxtarScript& script, const char* className, int32_t order)
{
    // The execution order comes in through the stored bytes, since Init takes no order. The final
    // assertion checks that it outlives Init and AwakeAfterLoad; if it fails, it leaves this
    // helper but not the calling test.
    StoredScript stored{className, order, {}, className, "BehaviourTests", "BehaviourTestGame.dll"};
    ReadObjectFromBytes(WriteToBytes(stored), script);
    script.Init("", className, "BehaviourTests", "BehaviourTestGame.dll", false);
    script.AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(script.GetExecutionOrder(), order);
}

// Start waits for the first frame and is not repeated in the second. Disabling and enabling again
// repeats OnEnable but not Awake.
TEST_F(MoxtarBehaviourTest, LifecycleRunsAwakeAndOnEnableAtOnceThenStartBeforeTheFirstUpdate)
{
    GameObject& gameObject = MakeObject("Player");
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(gameObject);
    EXPECT_EQ(TakeLog(), (Strings{"Awake", "OnEnable"}));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Start", "FixedUpdate", "Update", "LateUpdate"}));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"FixedUpdate", "Update", "LateUpdate"}));
    behaviour.SetEnabled(false);
    // This frame falls while the behaviour is disabled, so it must add nothing between OnDisable
    // and OnEnable in the log.
    Frame();
    behaviour.SetEnabled(true);
    EXPECT_EQ(TakeLog(), (Strings{"OnDisable", "OnEnable"}));
    // The behaviour is enabled when it is destroyed, so OnDisable comes before OnDestroy.
    ImmediateDestroyObject(&behaviour, 0);
    EXPECT_EQ(TakeLog(), (Strings{"OnDisable", "OnDestroy"}));
}

// Adding the behaviour leaves a Start pending for the first frame. Whichever call comes first runs
// it, here a direct LateUpdate, and the next full frame must not run it again.
TEST_F(MoxtarBehaviourTest, StartRunsOnceAtTheFirstOfItsFrameCallAndTheDelayedCall)
{
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(MakeObject("Player"));
    TakeLog();
    behaviour.LateUpdate();
    EXPECT_EQ(TakeLog(), (Strings{"Start", "LateUpdate"}));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(MoxtarBehaviourTest, DisablingBeforeTheFirstFrameCancelsStartUntilEnabledAgain)
{
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(MakeObject("Player"));
    // The behaviour has awoken but not started. Its Awake, OnEnable and OnDisable entries are
    // discarded, so the empty log after the frame shows that the pending Start was dropped.
    behaviour.SetEnabled(false);
    TakeLog();
    Frame();
    EXPECT_EQ(TakeLog(), Strings{});
    behaviour.SetEnabled(true);
    Frame();
    // Enabling again schedules Start anew, after OnEnable and before the first FixedUpdate.
    EXPECT_EQ(TakeLog(), (Strings{"OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(MoxtarBehaviourTest, AThrowingAwakeLeavesTheBehaviourDisabledWithoutOnEnable)
{
    ::MoxtarBehaviour& behaviour = AddScript<ThrowingAwake>(MakeObject("Player"));
    // The exception is caught inside the engine: AddScript still returns the behaviour, and the
    // failure shows in its enabled state and in the console.
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_EQ(TakeLog(), Strings{});
    EXPECT_TRUE(m_Console.Contains("Awake failed")) << m_Console.Text();
}

TEST_F(MoxtarBehaviourTest, AThrowingUpdateIsLoggedAndTheBehavioursAfterItStillRun)
{
    // This setting is global and outlasts the test, so the last line sets it to script-only. The
    // checks in between are EXPECTs, which let the test reach that line even when one fails.
    SetStackTraceLogType(kStackTraceLogNone);
    // The thrower is added first, so its Update runs before the Recorder's, and the Recorder's
    // entry shows that the exception did not end the round.
    AddScript<ThrowingUpdate>(MakeObject("Thrower"));
    AddScript<Recorder>(MakeObject("Player"));
    EXPECT_EQ(TakeLog(), (Strings{"Awake", "OnEnable"}));
    // Two frames show that a behaviour which threw stays in the update round: it throws again in
    // the second frame, which makes two console messages. Start appears in the first frame alone.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame();
        EXPECT_EQ(TakeLog(), (frame == 0 ? Strings{"Start", "FixedUpdate", "ThrowingUpdate", "Update", "LateUpdate"}
                                         : Strings{"FixedUpdate", "ThrowingUpdate", "Update", "LateUpdate"}));
    }
    EXPECT_EQ(m_Console.Count("System.InvalidOperationException: Update failed"), 2) << m_Console.Text();
    SetStackTraceLogType(kStackTraceLogScriptOnly);
}

TEST_F(MoxtarBehaviourTest, AnInactiveObjectAwakesItsBehaviourOnlyWhenActivated)
{
    GameObject& gameObject = MakeObject("Player");
    // The object is made inactive before the script is added; on an active one, Awake would run
    // within AddScript.
    gameObject.SetActive(false);
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(gameObject);
    // The ID is kept so that the end of the test can ask whether this behaviour is still alive,
    // without touching a pointer that might be stale.
    const InstanceID behaviourID = behaviour.GetInstanceID();
    EXPECT_EQ(TakeLog(), Strings{});
    gameObject.SetActive(true);
    EXPECT_EQ(TakeLog(), (Strings{"Awake", "OnEnable"}));

    // Destroying a behaviour whose Awake never ran calls nothing.
    GameObject& sleeping = MakeObject("Sleeping");
    sleeping.SetActive(false);
    ImmediateDestroyObject(&AddScript<Recorder>(sleeping), 0);
    EXPECT_EQ(TakeLog(), Strings{});
    // Destroying the sleeping behaviour must not have taken the first one with it.
    EXPECT_NE(Find<::MoxtarBehaviour>(behaviourID), nullptr);
}

// A behaviour loaded onto an active game object awakes at load; only an
// enabled one is then enabled and takes part in the frame.
TEST_F(MoxtarBehaviourTest, ALoadedBehaviourAwakesAndOnlyAnEnabledOneIsEnabled)
{
    // The stored bytes refer to the script asset, so it has to exist before the behaviour is
    // written and read back.
    ScopedObject<MoxtarScript> script;
    script->Init("", "Recorder", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& source = AddScript<Recorder>(MakeObject("Player"));
    const struct
    {
        bool enabled;
        Strings atLoad;
        Strings inAFrame;
    } cases[] = {
        {true, {"Awake", "OnEnable"}, {"Start", "FixedUpdate", "Update", "LateUpdate"}},
        {false, {"Awake"}, {}},
    };
    // Each case stores the enabled state of the source in the bytes, reads them into a new
    // behaviour and lets that one awake.
    for (const auto& test : cases)
    {
        source.SetEnabled(test.enabled);
        ScopedObject<::MoxtarBehaviour> loaded;
        ReadObjectFromBytes(WriteObjectToBytes(source), *loaded);
        // Discards what the source logged when its state was switched, so the next comparison
        // shows the effect of AwakeAfterLoad alone.
        TakeLog();
        loaded->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(TakeLog(), test.atLoad) << test.enabled;
        EXPECT_EQ(loaded->IsAddedToManager(), test.enabled);
        // The source is switched off before the frame; otherwise its own Update calls would mix
        // with those of the loaded behaviour.
        source.SetEnabled(false);
        TakeLog();
        Frame();
        EXPECT_EQ(TakeLog(), test.inAFrame) << test.enabled;
    }
}

// A batch of behaviours that become complete together awakes by the
// execution order of their scripts, lower first, whatever their instance IDs.
TEST_F(MoxtarBehaviourTest, ActivationAwakesBehavioursByTheirScriptsExecutionOrder)
{
    ScopedObject<MoxtarScript> alphaScript, betaScript;
    // Alpha gets 10 and Beta -10, so by execution order Beta awakes first. The instance IDs,
    // asserted below, would give the opposite order, so the two rules cannot be confused.
    ReadScript(*alphaScript, "Alpha", 10);
    ReadScript(*betaScript, "Beta", -10);
    GameObject& gameObject = MakeObject("Player");
    // While the object is inactive neither behaviour awakes. Activating it makes both ready at
    // once, which is what puts them in one batch.
    gameObject.SetActive(false);
    ::MoxtarBehaviour& alpha = AddScript<Alpha>(gameObject);
    ::MoxtarBehaviour& beta = AddScript<Beta>(gameObject);
    // Makes sure that the behaviours are bound to the assets that carry the orders; otherwise the
    // result would say nothing about execution order.
    ASSERT_EQ(alpha.GetScript().GetInstanceID(), alphaScript->GetInstanceID());
    ASSERT_EQ(beta.GetScript().GetInstanceID(), betaScript->GetInstanceID());
    // Equal orders would awake the higher instance ID first.
    ASSERT_GT(alpha.GetInstanceID(), beta.GetInstanceID());
    gameObject.SetActive(true);
    EXPECT_EQ(TakeLog(), (Strings{"Beta Awake", "Alpha Awake"}));
}

TEST_F(MoxtarBehaviourTest, NamesComeFromTheScriptAssetAndTheGameObject)
{
    GameObject& gameObject = MakeObject("Player");
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(gameObject);
    EXPECT_EQ(behaviour.GetScriptClassName(), "Recorder");
    EXPECT_EQ(behaviour.GetScriptFullClassName(), "BehaviourTests.Recorder");
    EXPECT_EQ(behaviour.GetScriptClass(), TypeOf<Recorder>());
    // Renaming through the behaviour renames its game object, and both then give the same name.
    behaviour.SetName("Hero");
    EXPECT_STREQ(gameObject.GetName(), "Hero");
    EXPECT_STREQ(behaviour.GetName(), "Hero");
}

TEST_F(MoxtarBehaviourTest, AScriptWhoseClassIsMissingIsReportedAndReceivesNothing)
{
    ScopedObject<MoxtarScript> script;
    // No class is registered as Ghost, so the asset itself is valid but its class lookup fails.
    script->Init("", "Ghost", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScopedObject<::MoxtarBehaviour> behaviour;
    // Binding still completes: the behaviour has no instance and an invalid script type, and the
    // reason is logged with the full class name.
    behaviour->SetScript(script.object);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_FALSE(IsValidScriptType(behaviour->GetScriptType()));
    EXPECT_TRUE(
        m_Console.Contains(GetScriptTypeErrorMessage(behaviour->GetScriptType(), "BehaviourTests.Ghost").c_str()))
        << m_Console.Text();
    m_Console.Clear();
    // Binding the same script a second time logs the general missing-script message, and does so
    // once.
    behaviour->SetScript(script.object);
    EXPECT_EQ(m_Console.Count("The referenced script on this Behaviour is missing!"), 1) << m_Console.Text();
}

TEST_F(MoxtarBehaviourTest, SerializesItsScriptReferenceAndNameAndBindsTheScriptWhenRead)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Recorder", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& source = AddScript<Recorder>(MakeObject("Player"));
    ASSERT_EQ(source.GetScript(), PPtr<MoxtarScript>(script.object));
    ScopedObject<::MoxtarBehaviour> copy;
    // Reading alone binds the script: the copy has its class and instance although AwakeAfterLoad
    // is never called on it.
    ReadObjectFromBytes(WriteObjectToBytes(source), *copy);
    EXPECT_EQ(copy->GetScript(), source.GetScript());
    EXPECT_EQ(copy->GetScriptClass(), TypeOf<Recorder>());
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_EQ(ScriptObjectClass(copy->GetInstance()), TypeOf<Recorder>());
    // Writing the copy gives the same bytes, so neither reading nor binding lost or changed a
    // stored field.
    EXPECT_EQ(WriteObjectToBytes(*copy), WriteObjectToBytes(source));
}

TEST_F(MoxtarBehaviourTest, BindingToAScriptAssetNotYetAwakeLooksItsClassUp)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Recorder", "BehaviourTests", "BehaviourTestGame.dll", false);
    // Before AwakeAfterLoad the asset knows its class by name only. SetScript triggers the lookup,
    // and the asset itself keeps the result, as the check after it shows.
    ASSERT_EQ(script->GetScriptClass(), nullptr);
    ScopedObject<::MoxtarBehaviour> behaviour;
    behaviour->SetScript(script.object);
    EXPECT_EQ(script->GetScriptClass(), TypeOf<Recorder>());
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(ScriptObjectClass(behaviour->GetInstance()), TypeOf<Recorder>());
}

TEST_F(MoxtarBehaviourTest, SerializesTheScriptFieldsAfterItsOwn)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& source = AddScript<Scored>(MakeObject("Player"));
    // The four bytes of this value all differ, so their order in the file can be seen: the lowest
    // byte comes first, which gives 4, 3, 2, 1.
    static_cast<Scored*>(source.GetInstance())->score = 0x01020304;
    const std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    // Guards the end() - 4 below, which would be undefined for a shorter buffer.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{4, 3, 2, 1}));

    ScopedObject<::MoxtarBehaviour> copy;
    ReadObjectFromBytes(bytes, *copy);
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_EQ(static_cast<Scored*>(copy->GetInstance())->score, 0x01020304);
}

TEST_F(MoxtarBehaviourTest, DescribesConvertsAndVisitsTheReferencesOfItsScriptFields)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& partner = AddScript<Scored>(MakeObject("Partner"));
    ::MoxtarBehaviour& source = AddScript<Scored>(MakeObject("Player"));
    Scored* scored = static_cast<Scored*>(source.GetInstance());
    scored->score = 12;
    scored->partner = static_cast<EngineObject*>(partner.GetInstance());

    TypeTree tree;
    // Describes the behaviour together with its script fields. They follow the behaviour's own
    // fields, so the last node of the tree is the script's score.
    BuildObjectTypeTree(source, sizeof(::MoxtarBehaviour), tree);
    const TypeTreeIterator last(&tree, tree.NodeCount() - 1);
    EXPECT_STREQ(last.Name(), "score");
    EXPECT_STREQ(last.Type(), "int");
    EXPECT_EQ(last.Node().m_MetaFlag, 0x800u);

    ScopedObject<::MoxtarBehaviour> copy;
    // Reads the bytes by way of the type tree just built, and not straight by the class layout as
    // the tests above do.
    ReadObjectMatching(tree, WriteObjectToBytes(source), *copy);
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_EQ(static_cast<Scored*>(copy->GetInstance())->score, 12);
    // The reference comes back as the same script object, not as a copy of the partner.
    EXPECT_EQ(static_cast<Scored*>(copy->GetInstance())->partner, scored->partner);

    // Local functor that notes each reference it is asked about; inside this test its name hides
    // the Recorder script class. It returns the ID it was given, so the remapper leaves the
    // source's references as they were.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<std::pair<InstanceID, uint32_t>> visits;
        InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t metaFlags) override
        {
            visits.emplace_back(instanceID, metaFlags);
            return instanceID;
        }
    } recorder;
    PPtrRemapper collector(kSerializeNoFlags, false);
    collector.SetGenerateIDFunctor(&recorder);
    source.VirtualSerialize(collector);
    // Has to be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.visits.empty());
    // The score is stored after the reference but refers to no object, so the partner is still the
    // last visit.
    EXPECT_EQ(recorder.visits.back(), std::make_pair(partner.GetInstanceID(), uint32_t(0x800)))
        << "the script field's reference is visited last, with the field's flags";
}

// Messages the engine sends reach the script method of the message's name,
// with the message's argument; an enumerator result runs as a coroutine.
TEST_F(MoxtarBehaviourTest, EngineMessagesCallTheScriptMethodOfTheirName)
{
    GameObject& gameObject = MakeObject("Player");
    ::MoxtarBehaviour& recorder = AddScript<Recorder>(gameObject);
    AddScript<Receiver>(gameObject);
    TakeLog();
    // These answers describe the Recorder by itself. It handles the joint message but not
    // OnBecameVisible, so the coroutine's entries below come from the Receiver on the same object.
    EXPECT_EQ(recorder.GetSupportedMessagesMask(), 0x80u);
    EXPECT_TRUE(::MoxtarBehaviour::CanHandleMessage(&recorder, kOnJointBreak.messageID));
    EXPECT_FALSE(::MoxtarBehaviour::CanHandleMessage(&recorder, kOnBecameVisible.messageID));

    MessageData force;
    force.SetData(2.5f, kMessageParameterFloat);
    gameObject.SendMessage(kOnJointBreak, force);
    MessageData layer;
    layer.SetData(int32_t(3), kMessageParameterInt);
    gameObject.SendMessage(kOnAnimatorIK, layer);
    MessageData none;
    gameObject.SendMessage(kOnBecameVisible, none);
    // The coroutine runs to its first yield while the message is being sent, which logs Steps 0.
    // It resumes in the next frame, after Update and before LateUpdate, with Steps 1.
    EXPECT_EQ(TakeLog(), (Strings{"OnJointBreak 2.500000", "OnAnimatorIK 3", "Steps 0"}));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Start", "FixedUpdate", "Update", "Steps 1", "LateUpdate"}));

    // A message for enabled behaviours only skips a disabled one.
    recorder.SetEnabled(false);
    TakeLog();
    gameObject.SendMessage(kOnAnimatorIK, layer);
    // The joint message still reaches the disabled Recorder, while the animator message before it
    // does not. Being disabled therefore stops some messages, not all.
    gameObject.SendMessage(kOnJointBreak, force);
    EXPECT_EQ(TakeLog(), (Strings{"OnJointBreak 2.500000"}));
}

// The 3D physics module as a collision message's conversion sees it: it
// turns reports into script collisions and counts them; nothing else is asked.
class CollisionConverter final : public IPhysics
{
public:
    // Installs itself as the physics module for as long as it lives, and the destructor clears the
    // entry. A test therefore decides by scope whether a module is present.
    CollisionConverter() { SetPhysicsModule(this); }
    ~CollisionConverter() { SetPhysicsModule(nullptr); }

    System::Object* ConvertCollisionToScript(const CollisionReport& report) override
    {
        // Counted so that a test can tell that the conversion went through this module, and how
        // often.
        ++conversions;
        return CollisionToScriptObject(report);
    }
    // The remaining overrides fill out the interface with empty bodies and zero or null results.
    void SetRigidBodyState(Component&, const RigidbodyState&) override {}
    void GetRigidBodyState(Component&, RigidbodyState&) override {}
    Vector3f GetRigidBodyVelocity(Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    void CapsuleColliderSetHeight(Component&, float) override {}
    int32_t GetColliderValue(Component&) override { return 0; }
    int32_t GetMeshColliderMeshID(Component&) override { return 0; }
    void* CreateKitMeshFromMesh(const Mesh&, bool, const Matrix4x4f&, uint32_t) override { return nullptr; }
    void CookMesh(const Mesh&, bool, int, dynamic_array<uint8_t>&) override {}
    void UpdateClothFromSkinning(SkinnedMeshCloth&, void*, void*, void*, int, bool) override {}
    void ReleaseKitObject(KitHeightField*) override {}
    KitHeightField* CreateHeightField(const PhysicsKitHeightFieldDesc&) override { return nullptr; }
    void ReleaseKitObject(KitConvexMesh*) override {}
    void ReleaseKitObject(KitTriangleMesh*) override {}
    void* CreateKitMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeCookedData(void*) override {}

    int conversions = 0;
};

// A collision message reaches the script as the script-side collision that
// the 3D physics module makes of the report; without the module, as null.
TEST_F(MoxtarBehaviourTest, CollisionMessagesPassTheScriptCollisionThePhysicsModuleMakes)
{
    GameObject& gameObject = MakeObject("Ball");
    AddScript<CollisionListener>(gameObject);
    TakeLog();
    // The message data holds a pointer to this report, so the report has to outlive both sends.
    CollisionReport report;
    report.firstVector = Vector3f(4, 0, 0);
    MessageData data;
    data.SetData(static_cast<const CollisionReport*>(&report), kMessageParameterCollision);
    {
        // The converter exists for the first message alone. The second goes out after its
        // destructor has removed the module, so the same data arrives as null.
        CollisionConverter physics;
        gameObject.SendMessage(kOnCollisionEnter, data);
        EXPECT_EQ(physics.conversions, 1);
    }
    gameObject.SendMessage(kOnCollisionEnter, data);
    // The report's vector of (4, 0, 0) reaches the script as an impulse of 4, printed with six
    // decimals.
    EXPECT_EQ(TakeLog(), (Strings{"OnCollisionEnter impulse 4.000000", "OnCollisionEnter null"}));
}

// A number for an int parameter is truncated toward zero when the result is
// an int; NaN and values beyond the int range go to script code's InvokeMember.
TEST_F(MoxtarBehaviourTest, NumbersWithoutAnIntOfTheirOwnAreLeftToScriptCode)
{
    ::MoxtarBehaviour& receiver = AddScript<Receiver>(MakeObject("Player"));
    const ScriptMethodRef takeInt = receiver.FindMethod("TakeInt");
    ASSERT_TRUE(takeInt);
    // The range is judged after truncation. 2147483647.9 becomes 2147483647 and still fits, while
    // 2147483648.0 is one too large; -2147483648.9 becomes -2147483648 and fits, while
    // -2147483649.0 does not. The last two cases use a boxed float in place of a double.
    const struct
    {
        System::Object* argument;
        const char* call;
    } cases[] = {
        {Moxtar::Box(std::nan("")), "InvokeMember TakeInt"},
        {Moxtar::Box(1e20), "InvokeMember TakeInt"},
        {Moxtar::Box(-1e20), "InvokeMember TakeInt"},
        {Moxtar::Box(2.5), "TakeInt 2"},
        {Moxtar::Box(-2.5), "TakeInt -2"},
        {Moxtar::Box(2147483647.9), "TakeInt 2147483647"},
        {Moxtar::Box(2147483648.0), "InvokeMember TakeInt"},
        {Moxtar::Box(-2147483648.9), "TakeInt -2147483648"},
        {Moxtar::Box(-2147483649.0), "InvokeMember TakeInt"},
        {Moxtar::Box(std::numeric_limits<float>::infinity()), "InvokeMember TakeInt"},
        {Moxtar::Box(3e9f), "InvokeMember TakeInt"},
    };
    TakeLog();
    for (const auto& c : cases)
    {
        ScriptException* exception = nullptr;
        receiver.InvokeMethodWithOptionalArgument(takeInt, c.argument, &exception);
        // Handing a value over to InvokeMember is not an error: no exception comes back, and the
        // console stays free of complaints about TakeInt.
        EXPECT_EQ(exception, nullptr);
        // The log is emptied for each case, so it must hold exactly one call; a number passed on
        // both ways would fail here.
        EXPECT_EQ(TakeLog(), Strings{c.call}) << Moxtar::ToUTF8(c.argument->ToString());
    }
    EXPECT_FALSE(m_Console.Contains("TakeInt")) << m_Console.Text();
}

TEST_F(MoxtarBehaviourTest, TheEnabledCurveBindsOnlyToTheEnabledState)
{
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(MakeObject("Player"));
    const MoxtarBehaviourPropertyBinding binding;
    GenericBinding parsed;
    ASSERT_TRUE(binding.ParseAttribute("m_Enabled", false, parsed));
    // The attribute is the CRC-32 of the property's name, taken over its 9 characters without the
    // terminating zero.
    EXPECT_EQ(parsed.attribute, CRC32Finish(CRC32Update(CRC32Begin(), "m_Enabled", 9)));
    EXPECT_EQ(parsed.classID, ::MoxtarBehaviour::kClassID);
    EXPECT_EQ(parsed.customType, 24);
    GenericBinding unparsed;
    EXPECT_FALSE(binding.ParseAttribute("m_Enabled", true, unparsed)) << "float curves only";
    EXPECT_FALSE(binding.ParseAttribute("m_Script", false, unparsed));

    // Binding answers the bool value type for whatever reaches it through its
    // custom type, and leaves the bound curve as it was.
    BoundCurve bound;
    // The target alone is filled in. BindValue leaves the value pointer null and the kind unbound,
    // so the setter and getter below have to work through the target.
    bound.target = &behaviour;
    EXPECT_EQ(binding.BindValue(behaviour, parsed, bound), 100001);
    GenericBinding other = parsed;
    other.attribute = CRC32Finish(CRC32Update(CRC32Begin(), "m_Script", 8));
    EXPECT_EQ(binding.BindValue(behaviour, other, bound), 100001);
    EXPECT_EQ(bound.value, nullptr);
    EXPECT_EQ(bound.kind, kUnbound);

    // The sign does not matter, just the distance from zero: 0.0005 counts as off and 0.5 as on.
    // The behaviour starts enabled and each case reverses the state before it, so a call that did
    // nothing would be noticed.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.5f, true}, {-0.0005f, false}, {-0.5f, true}};
    for (const auto& test : cases)
    {
        binding.SetFloatValue(bound, test.value);
        EXPECT_EQ(behaviour.GetEnabled(), test.enabled) << test.value;
        // The curve reads the state back, not the number written: after 0.5 it gives 1.
        EXPECT_EQ(binding.GetFloatValue(bound), test.enabled ? 1.0f : 0.0f);
    }
}

// What the engine core asks of script behaviours through the runtime bridge.
TEST_F(MoxtarBehaviourTest, TheBridgeAnswersForScriptBehaviours)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Recorder", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& source = AddScript<Recorder>(MakeObject("Player"));
    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.BehaviourScriptClass(&source), ToBridge(TypeOf<Recorder>()));
    EXPECT_EQ(bridge.BehaviourScriptInstanceID(&source), script->GetInstanceID());
    EXPECT_FALSE(bridge.IsBehaviourBeingDestroyed(&source));

    ScopedObject<::MoxtarBehaviour> clone;
    // The clone takes over the script reference and gets an instance of its own; sharing the
    // source's instance would make both behaviours work on the same fields.
    bridge.PrepareBehaviourClone(clone.object, &source);
    EXPECT_EQ(clone->GetScript(), source.GetScript());
    ASSERT_NE(clone->GetInstance(), nullptr);
    EXPECT_NE(clone->GetInstance(), source.GetInstance());

    // Unloading notifies scriptable objects only.
    TakeLog();
    // The Recorder logs OnDisable when it is disabled or destroyed, so an empty log here means
    // that the bridge did not call it.
    bridge.DisableBehaviourBeforeUnload(&source);
    EXPECT_EQ(TakeLog(), Strings{});
    // Settings is a scriptable object and not a component: it is created from its class's type
    // object, without a game object.
    ScopedObject<MoxtarScript> settingsScript;
    settingsScript->Init("", "Settings", "BehaviourTests", "BehaviourTestGame.dll", false);
    settingsScript->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScriptObject* settings = CreateScriptableObjectFromType(ScriptClassTypeObject(TypeOf<Settings>()));
    m_Objects.push_back(ScriptObjectInstanceID(settings));
    // Discards whatever creating the object logged, so that the unload call accounts for the
    // single OnDisable expected below.
    TakeLog();
    // The bridge takes the engine-side object, so the pointer held by the script object is passed,
    // not the script object itself.
    bridge.DisableBehaviourBeforeUnload(ScriptObjectCachedPtr(settings));
    EXPECT_EQ(TakeLog(), Strings{"OnDisable"});
}
} // namespace
} // namespace MoxtarBehaviourTests
