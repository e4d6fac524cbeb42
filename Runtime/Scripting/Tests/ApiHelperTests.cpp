// The small script-side helpers the engine relies on by name or by value:
// the component attribute queries, invocation of a method chosen by text,
// the text generation settings' equality and the engine's exception.
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Resolution.h"
#include "Managed/OrvexEngine/SetupCoroutine.h"
#include "Managed/OrvexEngine/TextGenerationSettings.h"
#include "Managed/OrvexEngine/TrackedNativeReference.h"
#include "Platform/Moxtar/Serialization.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::AttributeHelperEngine;
using OrvexEngine::MoxtarBehaviour;
using OrvexEngine::RequiresComponentAttribute;
using OrvexEngine::TypeOf;

// Builds the attribute for the registrations below. It is a function because this attribute takes
// a constructor argument; those without one are registered by type alone. One required type is
// named, which leaves the attribute's other two slots null.
System::Object* RequiresCamera()
{
    return Moxtar::New<RequiresComponentAttribute>(TypeOf<Camera>());
}

class NeedsCamera : public MoxtarBehaviour
{
};
class Intermediate : public MoxtarBehaviour
{
};
// Has the same attribute as NeedsCamera but sits one class further from MoxtarBehaviour. The
// required-components query answers the two with arrays of different lengths.
class FurtherNeedsCamera : public Intermediate
{
};
class Unattributed : public MoxtarBehaviour
{
};
// Top of a chain of three: this class and BelowTwice are marked as single-instance in the
// registrations, while BelowOnce in the middle is not.
class OncePerObject : public MoxtarBehaviour
{
};
class BelowOnce : public OncePerObject
{
};
class BelowTwice : public BelowOnce
{
};
class EditorRun : public MoxtarBehaviour
{
};
class BelowEditorRun : public EditorRun
{
};

enum class Mood : int32_t
{
    Calm = 0,
    Angry = 2,
};

// Each method logs its name and argument, so the log tells which one was reached by its text name
// and with what.
class Moody : public MoxtarBehaviour
{
public:
    void SetMood(Mood mood) { ScriptLog().push_back("SetMood " + std::to_string(int(mood))); }
    void Shrug() { ScriptLog().push_back("Shrug"); }
    static void Announce(System::String* text) { ScriptLog().push_back("Announce " + Moxtar::ToUTF8(text)); }
};

// Registers T under the test assembly with the given script parent. Parent is given apart from T's
// C++ base, and the two have to agree. The builder is moved out by value because it is a temporary
// that ends with the statement.
template<class T, class Parent>
Moxtar::ClassBuilder<T> GameClass(const char* name)
{
    return std::move(Moxtar::ClassBuilder<T>("ScriptingTests.dll", "ScriptingTests", name).template Parent<Parent>());
}

// These constants do their work during static initialization. Within one file that runs from top
// to bottom, so each parent is built before the classes below it; keep that order when adding one.
const auto s_NeedsCamera =
    GameClass<NeedsCamera, MoxtarBehaviour>("NeedsCamera").Attribute<RequiresComponentAttribute>(&RequiresCamera);
const auto s_Intermediate = GameClass<Intermediate, MoxtarBehaviour>("Intermediate");
const auto s_FurtherNeedsCamera = GameClass<FurtherNeedsCamera, Intermediate>("FurtherNeedsCamera")
                                      .Attribute<RequiresComponentAttribute>(&RequiresCamera);
const auto s_Unattributed = GameClass<Unattributed, MoxtarBehaviour>("Unattributed");
const auto s_OncePerObject = GameClass<OncePerObject, MoxtarBehaviour>("OncePerObject")
                                 .Attribute<OrvexEngine::SingleInstanceComponentAttribute>();
const auto s_BelowOnce = GameClass<BelowOnce, OncePerObject>("BelowOnce");
const auto s_BelowTwice =
    GameClass<BelowTwice, BelowOnce>("BelowTwice").Attribute<OrvexEngine::SingleInstanceComponentAttribute>();
const auto s_EditorRun =
    GameClass<EditorRun, MoxtarBehaviour>("EditorRun").Attribute<OrvexEngine::EditModeExecutionAttribute>();
const auto s_BelowEditorRun = GameClass<BelowEditorRun, EditorRun>("BelowEditorRun");
const auto s_Mood = Moxtar::ClassBuilder<Mood>("ScriptingTests.dll", "ScriptingTests", "Mood");
const auto s_Moody = GameClass<Moody, MoxtarBehaviour>("Moody")
                         .Method<&Moody::SetMood>("SetMood")
                         .Method<&Moody::Shrug>("Shrug")
                         .Method<&Moody::Announce>("Announce");

using ApiHelperTest = ScriptingTest;

TEST_F(ApiHelperTest, RequiredComponentsOfADirectBehaviourKeepTheAttributesThreeSlots)
{
    Moxtar::Array<System::Type*>* direct = AttributeHelperEngine::GetRequiredComponents(TypeOf<NeedsCamera>());
    ASSERT_NE(direct, nullptr);
    // A class directly below the engine's behaviour gets all three slots, used or not, so callers
    // must expect null entries; FurtherNeedsCamera gets an array of just the types named.
    ASSERT_EQ(direct->get_Length(), 3);
    EXPECT_EQ((*direct)[0], TypeOf<Camera>());
    EXPECT_EQ((*direct)[1], nullptr);
    EXPECT_EQ((*direct)[2], nullptr);

    Moxtar::Array<System::Type*>* further = AttributeHelperEngine::GetRequiredComponents(TypeOf<FurtherNeedsCamera>());
    ASSERT_NE(further, nullptr);
    ASSERT_EQ(further->get_Length(), 1);
    EXPECT_EQ((*further)[0], TypeOf<Camera>());
    // Without the attribute the answer is null and not an empty array.
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOf<Unattributed>()), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOf<MoxtarBehaviour>()), nullptr);

    // The engine asks when the component is added.
    OrvexEngine::GameObject* gameObject = NewGameObject(u"Needy");
    // Only the behaviour is added here, so the Camera found next must have been added on behalf of
    // its attribute.
    ASSERT_NE(gameObject->AddComponent<FurtherNeedsCamera>(), nullptr);
    EXPECT_NE(gameObject->GetComponent<Camera>(), nullptr);
    EXPECT_TRUE(m_Console.Text().empty()) << m_Console.Text();
}

// BelowTwice is marked itself, yet the query goes on up and names OncePerObject, the highest
// marked class. That class sets the limit.
TEST_F(ApiHelperTest, TheMostBasicClassMarkedOncePerObjectLimitsItsClassesBelow)
{
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<BelowTwice>()),
              TypeOf<OncePerObject>());
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<BelowOnce>()),
              TypeOf<OncePerObject>());
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<Unattributed>()), nullptr);

    OrvexEngine::GameObject* gameObject = NewGameObject(u"Single");
    ASSERT_NE(gameObject->AddComponent<BelowOnce>(), nullptr);
    // A different class from the one already there, but both fall under OncePerObject's limit, so
    // adding it gives null.
    EXPECT_EQ(gameObject->AddComponent<BelowTwice>(), nullptr);

    // BelowEditorRun carries no mark of its own; the answer comes from EditorRun above it.
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf<BelowEditorRun>()));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf<Unattributed>()));

    // The class's start-up made one array of one element of each of the
    // component attribute classes.
    const struct
    {
        const char* field;
        Moxtar::Class* element;
    } arrays[] = {
        {"s_SingleInstanceComponentArray", Moxtar::TypeOf<OrvexEngine::SingleInstanceComponentAttribute>()},
        {"s_EditModeExecutionArray", Moxtar::TypeOf<OrvexEngine::EditModeExecutionAttribute>()},
        {"s_RequiresComponentArray", Moxtar::TypeOf<RequiresComponentAttribute>()},
    };
    for (const auto& expected : arrays)
    {
        const Moxtar::Field* field = Moxtar::TypeOf<AttributeHelperEngine>()->FindField(expected.field);
        ASSERT_NE(field, nullptr) << expected.field;
        // The address is that of the static field, which itself holds a pointer to the array,
        // hence the cast to a pointer to pointer and the dereference.
        auto* array = *static_cast<System::Array**>(field->m_StaticAddress);
        ASSERT_NE(array, nullptr) << expected.field;
        EXPECT_EQ(array->get_Length(), 1) << expected.field;
        EXPECT_EQ(array->GetClass()->GetElementClass(), expected.element) << expected.field;
    }
}

TEST_F(ApiHelperTest, AMessageArgumentTheEngineCannotPassGoesToScriptInvocationByName)
{
    OrvexEngine::GameObject* gameObject = NewGameObject(u"Moody");
    Moody* moody = gameObject->AddComponent<Moody>();
    // An enumeration parameter takes its underlying type only from script code.
    gameObject->SendMessage(u"SetMood"_s, Moxtar::Box<int32_t>(2));
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"SetMood 2"});
    EXPECT_TRUE(m_Console.Text().empty()) << m_Console.Text();

    ScriptLog().clear();
    // Shrug returns nothing, which reaches the caller as null.
    EXPECT_EQ(OrvexEngine::SetupCoroutine::InvokeMember(moody, u"Shrug"_s, nullptr), nullptr);
    OrvexEngine::SetupCoroutine::InvokeStatic(TypeOf<Moody>(), u"Announce"_s, u"hello"_s);
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"Shrug", "Announce hello"}));
    // Instance methods only, and the runtime's errors reach the caller.
    EXPECT_THROW(OrvexEngine::SetupCoroutine::InvokeMember(moody, u"Announce"_s, u"x"_s), Moxtar::ManagedException);
    EXPECT_THROW(OrvexEngine::SetupCoroutine::InvokeMember(nullptr, u"Shrug"_s, nullptr), Moxtar::ManagedException);
}

TEST_F(ApiHelperTest, TextSettingsEqualityIgnoresOnlyGeneratingOutOfBounds)
{
    OrvexEngine::TextGenerationSettings settings{};
    settings.color = OrvexEngine::Color::get_white();
    settings.fontSize = 14;
    settings.scaleFactor = 1.0f;
    settings.pivot = {0.5f, 0.5f};
    OrvexEngine::TextGenerationSettings other = settings;
    other.generateOutOfBounds = true;
    // The next float above 1, about 1.00000012. Both this and the flag are changed, and the
    // settings still compare as equal, so the scale factor is compared with a tolerance.
    other.scaleFactor = 1.0000001f;
    EXPECT_TRUE(settings.Equals(other));
    other.fontSize = 15;
    EXPECT_FALSE(settings.Equals(other));
    // Starts again from a full copy, so that the field changed next is the sole difference.
    other = settings;
    other.pivot.y = 0.6f;
    EXPECT_FALSE(settings.Equals(other));
    other = settings;
    other.font = Track(Moxtar::New<OrvexEngine::Font>(Moxtar::NewString(u"Other")));
    EXPECT_FALSE(settings.Equals(other));
}

TEST_F(ApiHelperTest, TheEnginesExceptionSetsItsErrorCodeUnlessItIsReadBackFromItsSerialization)
{
    using OrvexEngine::OrvexException;
    using System::Runtime::Serialization::SerializationInfo;
    using System::Runtime::Serialization::StreamingContext;
    // 0x80004003 read as a signed 32-bit number.
    constexpr int32_t kPointerError = -2147467261;
    System::Exception* inner = Moxtar::NewException(Moxtar::TypeOf<System::FormatException>(), u"bad"_s);
    auto* plain = Moxtar::New<OrvexException>();
    auto* withMessage = Moxtar::New<OrvexException>(u"lost"_s);
    auto* withInner = Moxtar::New<OrvexException>(u"lost"_s, inner);
    EXPECT_NE(plain->get_Message(), nullptr);
    EXPECT_NE(Moxtar::ToUTF8(plain->get_Message()), "");
    EXPECT_EQ(Moxtar::ToUTF8(withMessage->get_Message()), "lost");
    EXPECT_EQ(withMessage->get_InnerException(), nullptr);
    EXPECT_EQ(withInner->get_InnerException(), inner);
    for (OrvexException* made : {plain, withMessage, withInner})
        EXPECT_EQ(made->get_HResult(), kPointerError);

    // Written out and read back, the exception keeps what was stored,
    // error code included.
    auto* info = Moxtar::New<SerializationInfo>();
    // Replaces the constructor's code with 7 before writing. If the reading constructor set its
    // own code as the others do, kPointerError would come back instead of 7.
    withInner->m_HResult = 7;
    withInner->GetObjectData(info, StreamingContext{});
    auto* read = Moxtar::New<OrvexException>(info, StreamingContext{});
    EXPECT_EQ(Moxtar::ToUTF8(read->get_Message()), "lost");
    // The same object, not an equal copy: the info holds a reference to the inner exception and no
    // serialized bytes of it.
    EXPECT_EQ(read->get_InnerException(), inner);
    EXPECT_EQ(read->get_HResult(), 7);
    EXPECT_EQ(RaisedMessage([] {
                  Moxtar::New<OrvexException>(nullptr, StreamingContext{});
              }).rfind("ArgumentNullException", 0),
              0u);
    // An info that exists but holds no entries is a different error from no info at all.
    EXPECT_EQ(RaisedMessage([] {
                  Moxtar::New<OrvexException>(Moxtar::New<SerializationInfo>(), StreamingContext{});
              }).rfind("SerializationException", 0),
              0u);
}

TEST_F(ApiHelperTest, SmallRecordsOfTheEngineApi)
{
    try
    {
        RaiseOrvexException("raised by %s", "a native");
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        // Raised from native code with a printf-style text, it carries the same error code as the
        // constructors in the test above.
        EXPECT_EQ(thrown.Get()->get_HResult(), -2147467261);
        EXPECT_EQ(Moxtar::ToUTF8(thrown.Get()->get_Message()), "raised by a native");
    }

    OrvexEngine::Resolution resolution{};
    resolution.set_width(1280);
    resolution.set_height(720);
    resolution.set_refreshRate(60);
    EXPECT_EQ(Moxtar::ToUTF8(resolution.ToString()), "1280 x 720 @ 60Hz");
    using OrvexEngine::StructOptionAttribute;
    // 1 is what the attribute takes without an argument; the one attached to Resolution below was
    // made with 4.
    EXPECT_EQ(Moxtar::New<StructOptionAttribute>()->m_Option, 1);
    Moxtar::Array<System::Object*>* options =
        TypeOf<OrvexEngine::Resolution>()->GetCustomAttributes(TypeOf<StructOptionAttribute>(), false);
    ASSERT_EQ(options->get_Length(), 1);
    EXPECT_EQ(static_cast<StructOptionAttribute*>((*options)[0])->m_Option, 4);

    using OrvexEngine::TrackedNativeReference;
    auto* none = Moxtar::New<TrackedNativeReference>();
    auto* alsoNone = Moxtar::New<TrackedNativeReference>();
    auto* some = Moxtar::New<TrackedNativeReference>();
    // Wider than 32 bits on purpose: the hash checked below keeps the low 32 bits, so 0x123456789
    // gives 0x23456789.
    some->m_Ptr.m_Value = 0x123456789;
    EXPECT_TRUE(TrackedNativeReference::op_Equality(none, alsoNone));
    // Null may stand on either side: a reference that holds no pointer equals null, one that holds
    // a pointer does not.
    EXPECT_TRUE(TrackedNativeReference::op_Equality(none, nullptr));
    EXPECT_TRUE(TrackedNativeReference::op_Equality(nullptr, none));
    EXPECT_FALSE(TrackedNativeReference::op_Equality(some, nullptr));
    EXPECT_FALSE(none->Equals(some));
    EXPECT_TRUE(none->Equals(u"not a reference"_s)) << "another object compares as null, as this one does";
    EXPECT_FALSE(some->Equals(u"not a reference"_s));
    EXPECT_EQ(some->GetHashCode(), 0x23456789);

    using OrvexEngine::ParameterDefaultAttribute;
    auto* trueText = Moxtar::New<ParameterDefaultAttribute>(u"true"_s);
    EXPECT_TRUE(trueText->Equals(Moxtar::New<ParameterDefaultAttribute>(Moxtar::NewString("true"))));
    EXPECT_FALSE(trueText->Equals(Moxtar::New<ParameterDefaultAttribute>(nullptr)));
    EXPECT_TRUE(
        Moxtar::New<ParameterDefaultAttribute>(nullptr)->Equals(Moxtar::New<ParameterDefaultAttribute>(nullptr)));
    EXPECT_EQ(trueText->GetHashCode(), u"true"_s->GetHashCode());
}
} // namespace
} // namespace ScriptingTests
