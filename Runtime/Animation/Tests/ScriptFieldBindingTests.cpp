/*
 * Checks that animation curves reach the serialized fields of script behaviours. AddScript puts a
 * behaviour with its own script asset on an object, ScriptBinding describes one of its fields by
 * hashes and script, and the binding cache turns that into a BoundCurve. Values written through
 * the BoundCurve are then looked up in the managed instance. The last test goes the whole way
 * instead, from a clip's curve through an Animator to the field.
 */
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include <gtest/gtest.h>

#include <vector>

namespace ScriptFieldBindingTests
{
namespace
{
// A script whose serialized fields clips animate: a float, a bool, a vector
// and a reference to a transform.
class AnimatedScript : public OrvexEngine::MoxtarBehaviour
{
public:
    float speed;
    bool flag;
    OrvexEngine::Vector3 offset;
    OrvexEngine::Transform* target;
};

// Adds no fields, so a curve on speed has to find the field through the parent class.
class DerivedAnimatedScript : public AnimatedScript
{
};

// Another script on the same object, holding a field of the same name.
class OtherScript : public OrvexEngine::MoxtarBehaviour
{
public:
    float speed;
};

// These builders run during static initialisation, in the order written, so AnimatedScript is
// described before the class derived from it. The strings given to Field are the names that curve
// attributes use.
const auto s_AnimatedScript =
    Moxtar::ClassBuilder<AnimatedScript>(kAnimationTestImage, "AnimationTests", "AnimatedScript")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Field("speed", &AnimatedScript::speed)
        .Field("flag", &AnimatedScript::flag)
        .Field("offset", &AnimatedScript::offset)
        .Field("target", &AnimatedScript::target);
const auto s_DerivedAnimatedScript =
    Moxtar::ClassBuilder<DerivedAnimatedScript>(kAnimationTestImage, "AnimationTests", "DerivedAnimatedScript")
        .Parent<AnimatedScript>();
const auto s_OtherScript = Moxtar::ClassBuilder<OtherScript>(kAnimationTestImage, "AnimationTests", "OtherScript")
                               .Parent<OrvexEngine::MoxtarBehaviour>()
                               .Field("speed", &OtherScript::speed);

// Behaviours whose scripts are assets, as in a scene read from a file: clips
// name the script a curve animates.
class ScriptFieldBindingTest : public AnimatorScriptScene
{
protected:
    // The base class goes first, since the behaviours in its scene point at the script assets
    // deleted here.
    void TearDown() override
    {
        AnimatorScriptScene::TearDown();
        for (MoxtarScript* script : m_Scripts)
            DeleteObject(script);
    }

    ::MoxtarBehaviour& AddScript(GameObject& gameObject, const char* className)
    {
        MoxtarScript* script =
            CreateMoxtarScriptForClass(FindScriptClass(kAnimationTestImage, "AnimationTests", className));
        // Each call makes a new script asset, which is recorded here so that TearDown can delete
        // it.
        m_Scripts.push_back(script);
        ::MoxtarBehaviour& behaviour = Add<::MoxtarBehaviour>(gameObject);
        behaviour.SetScript(PPtr<MoxtarScript>(script));
        // Setting the script is what gives the behaviour its managed instance. A null one would
        // leave Instance with nothing to read.
        EXPECT_NE(behaviour.GetInstance(), nullptr) << className;
        return behaviour;
    }

    // A binding of the attribute on Body's behaviour that runs the script.
    static GenericBinding ScriptBinding(const ::MoxtarBehaviour& behaviour, const char* attribute)
    {
        GenericBinding binding;
        binding.path = motrix::HashName("Body");
        binding.attribute = motrix::HashName(attribute);
        // The script tells apart several behaviours on one object, which all share the class ID
        // set below.
        binding.script = PPtr<Object>(behaviour.GetScript().GetInstanceID());
        binding.classID = uint16_t(::MoxtarBehaviour::kClassID);
        return binding;
    }
    static AnimatedScript& Instance(const ::MoxtarBehaviour& behaviour)
    {
        // The cast is unchecked, so this may only be used on a behaviour that runs AnimatedScript
        // or a class derived from it.
        return *static_cast<AnimatedScript*>(behaviour.GetInstance());
    }
    // Returns the type of the bound value, or kBoundValueNone if nothing fits, and fills in the
    // BoundCurve. The cache is handed Body's transform directly, so the path in the binding isn't
    // what finds the object.
    int32_t BindFloat(const GenericBinding& binding, BoundCurve& bound)
    {
        return GetAnimationBindingCache()->BindFloat(binding, TransformOf(*m_Body), bound);
    }
    int32_t BindReference(const GenericBinding& binding, BoundCurve& bound)
    {
        return GetAnimationBindingCache()->BindObjectReference(binding, TransformOf(*m_Body), bound);
    }

    std::vector<MoxtarScript*> m_Scripts;
};

// OtherScript is added first and has a speed field too, so taking the first behaviour on the
// object, or matching by field name alone, would bind the wrong one.
TEST_F(ScriptFieldBindingTest, FloatCurvesDriveFloatBoolAndNestedFieldsOfTheBehaviourRunningTheScript)
{
    ::MoxtarBehaviour& other = AddScript(*m_Body, "OtherScript");
    ::MoxtarBehaviour& behaviour = AddScript(*m_Body, "AnimatedScript");
    const struct
    {
        const char* attribute;
        int32_t valueType;
        // Values are written as floats whatever the field's type: 0.5 isn't zero, so it sets the
        // bool to true. The dot in "offset.y" steps into the vector to a single component.
        float written;
    } fields[] = {
        {"speed", kBoundValueFloat, 2.5f}, {"flag", kBoundValueBool, 0.5f}, {"offset.y", kBoundValueFloat, 3.0f}};
    for (const auto& field : fields)
    {
        BoundCurve bound;
        ASSERT_EQ(BindFloat(ScriptBinding(behaviour, field.attribute), bound), field.valueType) << field.attribute;
        EXPECT_EQ(bound.target, &behaviour) << field.attribute;
        WriteBoundFloatValues(&bound, 1, &field.written);
    }
    EXPECT_EQ(Instance(behaviour).speed, 2.5f);
    EXPECT_TRUE(Instance(behaviour).flag);
    EXPECT_EQ(Instance(behaviour).offset.y, 3.0f);
    EXPECT_EQ(static_cast<OtherScript*>(other.GetInstance())->speed, 0.0f) << "the other script keeps its own field";

    // A behaviour of a script derived from the binding's runs it as well.
    ::MoxtarBehaviour& derived = AddScript(*m_Root, "DerivedAnimatedScript");
    // The binding still names AnimatedScript and the path Body, yet it is resolved on the root's
    // transform, where only the derived script runs.
    GenericBinding onRoot = ScriptBinding(behaviour, "speed");
    BoundCurve bound;
    EXPECT_EQ(GetAnimationBindingCache()->BindFloat(onRoot, TransformOf(*m_Root), bound), kBoundValueFloat);
    EXPECT_EQ(bound.target, &derived);
}

TEST_F(ScriptFieldBindingTest, CurvesThatDoNotFitTheFieldOrFindNoScriptStayUnbound)
{
    ::MoxtarBehaviour& behaviour = AddScript(*m_Body, "AnimatedScript");
    GenericBinding noScript = ScriptBinding(behaviour, "speed");
    noScript.script = PPtr<Object>();
    GenericBinding notAScript = ScriptBinding(behaviour, "speed");
    // A valid object of the wrong kind: the ID is that of a game object, not a script.
    notAScript.script = PPtr<Object>(m_Body->GetInstanceID());
    const struct
    {
        const char* what;
        GenericBinding binding;
        bool objectReference;
    } cases[] = {
        {"a float curve on a reference", ScriptBinding(behaviour, "target"), false},
        {"a reference curve on a float", ScriptBinding(behaviour, "speed"), true},
        {"a field the script lacks", ScriptBinding(behaviour, "missing"), false},
        {"no script", noScript, false},
        {"an object that is no script", notAScript, false},
    };
    for (const auto& test : cases)
    {
        BoundCurve bound;
        // Set to a bound kind beforehand, so the check below proves that a failed bind resets the
        // curve and doesn't merely leave it alone.
        bound.kind = kBoundFloat;
        const int32_t type = test.objectReference ? BindReference(test.binding, bound) : BindFloat(test.binding, bound);
        EXPECT_EQ(type, kBoundValueNone) << test.what;
        EXPECT_EQ(bound.kind, kUnbound) << test.what;
        EXPECT_EQ(bound.target, nullptr) << test.what;
    }
}

TEST_F(ScriptFieldBindingTest, ReferenceCurvesStoreObjectsOfTheFieldsClassOnly)
{
    ::MoxtarBehaviour& behaviour = AddScript(*m_Body, "AnimatedScript");
    BoundCurve bound;
    // For a reference field the returned type is the class ID of the objects it accepts, here
    // Transform.
    ASSERT_EQ(BindReference(ScriptBinding(behaviour, "target"), bound), int32_t(ClassID::Transform));
    const int32_t transform = TransformOf(*m_Root).GetInstanceID();
    // References are written as instance IDs. The field itself receives the managed object that
    // stands for the transform, hence the comparison with GetOrCreateScriptObject.
    WriteBoundObjectReferences(&bound, 1, &transform);
    EXPECT_EQ(Instance(behaviour).target,
              reinterpret_cast<OrvexEngine::Transform*>(GetOrCreateScriptObject(&TransformOf(*m_Root))));
    EXPECT_EQ(GetBoundObjectReference(bound), transform);

    const int32_t gameObject = m_Root->GetInstanceID();
    // A wrong class doesn't leave the old value in place: the field held the root's transform and
    // becomes null, which reads back as ID 0.
    WriteBoundObjectReferences(&bound, 1, &gameObject);
    EXPECT_EQ(Instance(behaviour).target, nullptr) << "a game object is no transform";
    EXPECT_EQ(GetBoundObjectReference(bound), 0);

    // The script tables go with the script domain and come back on next use.
    GetGlobalCallbacks().scriptDomainReloaded.Invoke();
    BoundCurve again;
    EXPECT_EQ(BindReference(ScriptBinding(behaviour, "target"), again), int32_t(ClassID::Transform));
}

TEST_F(ScriptFieldBindingTest, TheEnabledCurveOfAScriptReachesTheBehaviourRunningIt)
{
    MoxtarBehaviourPropertyBinding enabled;
    // The custom type given here, 24, must equal the binding's customType below, as that is how
    // the cache gets from the binding to this object.
    GetAnimationBindingCache()->RegisterCustomBinding(::MoxtarBehaviour::kClassID, 24, &enabled);
    AddScript(*m_Body, "OtherScript");
    ::MoxtarBehaviour& behaviour = AddScript(*m_Body, "AnimatedScript");
    GenericBinding binding = ScriptBinding(behaviour, "m_Enabled");
    binding.customType = 24;
    BoundCurve bound;
    ASSERT_EQ(BindFloat(binding, bound), kBoundValueBool);
    EXPECT_EQ(bound.target, &behaviour);
    binding.script = PPtr<Object>();
    BoundCurve unbound;
    EXPECT_EQ(BindFloat(binding, unbound), kBoundValueNone) << "without the script no behaviour is the target";
    // The registered object is a local of this test, so it has to be taken out of the shared cache
    // before it goes out of scope.
    GetAnimationBindingCache()->RegisterCustomBinding(::MoxtarBehaviour::kClassID, 24, nullptr);
}

TEST_F(ScriptFieldBindingTest, AnAnimatorsClipAnimatesAScriptField)
{
    ::MoxtarBehaviour& behaviour = AddScript(*m_Body, "AnimatedScript");
    FloatCurve& speed = m_Clip->GetFloatCurves().emplace_back();
    speed.path = "Body";
    speed.classID = ::MoxtarBehaviour::kClassID;
    // The curve carries the script asset, which corresponds to the script that ScriptBinding sets
    // by hand in the other tests.
    speed.script = behaviour.GetScript();
    speed.attribute = "speed";
    speed.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    speed.curve.AddKey(KeyframeTpl<float>(1.0f, 4.0f));
    // Baked after the keys are added and before MakeAnimator, so the Animator starts with the
    // finished curve.
    BakeAnimationClip(*m_Clip, true);
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    // The value expected is the last key's 4 scaled by the probe's weight. The check that follows
    // rules out a weight of zero, with which a field that was never written would pass as well.
    EXPECT_NEAR(Instance(behaviour).speed, 4.0f * m_Probe->m_Weight, 1e-5f);
    EXPECT_GT(Instance(behaviour).speed, 0.0f);
}
} // namespace
} // namespace ScriptFieldBindingTests
