/*
 * Checks how native collision reports and script strings are turned into what script code sees.
 * The fixture registers lookalike collision classes with the manager and builds one report from
 * four engine objects; the tests convert it as seen from either body and compare the resulting
 * script fields. The report stores its values once, so the conversion has to swap the two sides
 * and flip signs according to toSecondBody. A last test compares property name indices made from
 * script strings with those made from the same UTF-8 text.
 */
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Moxtar/ScriptingConversions.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cstddef>

namespace ScriptingConversionsTests
{
using namespace BridgeScripts;

namespace
{
// The engine's script-side collision class as the physics messages receive it.
class Collision : public System::Object
{
public:
    Vector3f m_Impulse;
    Vector3f m_RelativeVelocity;
    System::Object* m_Rigidbody = nullptr;
    System::Object* m_Collider = nullptr;
    System::Array* m_Contacts = nullptr;
};

const auto s_Collision = Moxtar::ClassBuilder<Collision>("OrvexEngine.dll", "OrvexEngine", "Collision");
const auto s_ContactPoint = Moxtar::ClassBuilder<ScriptContactPoint>("OrvexEngine.dll", "OrvexEngine", "ContactPoint");

// Engine objects, each bound to its own script object on first use.
class ConversionTest : public BridgeTest
{
protected:
    // The base SetUp has to come first because the classes are stored in m_Manager. The conversion
    // needs both of them and returns null if contactPoint is missing.
    void SetUp() override
    {
        BridgeTest::SetUp();
        CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
        common.collision = Moxtar::TypeOf<Collision>();
        common.contactPoint = Moxtar::TypeOf<ScriptContactPoint>();
    }

    // Call this after the conversion: an engine object gets its script object on first use, and
    // this only reads the cached one.
    static ScriptObject* BoundTo(Object& object)
    {
        return reinterpret_cast<ScriptObject*>(object.GetCachedScriptingObject());
    }

    // The two vectors have different values in every component, so a conversion that mixes up
    // impulse and velocity is noticed.
    CollisionReport MakeReport(bool toSecondBody)
    {
        CollisionReport report;
        report.toSecondBody = toSecondBody;
        report.firstRigidbody = m_FirstBody.object;
        report.secondRigidbody = m_SecondBody.object;
        report.firstCollider = m_FirstCollider.object;
        report.secondCollider = m_SecondCollider.object;
        report.firstVector = Vector3f(1, 2, 3);
        report.secondVector = Vector3f(4, 5, 6);
        report.contacts = m_Contacts;
        report.contactCount = 2;
        return report;
    }

    ScopedObject<EditorExtension> m_FirstBody;
    ScopedObject<EditorExtension> m_SecondBody;
    ScopedObject<EditorExtension> m_FirstCollider;
    ScopedObject<EditorExtension> m_SecondCollider;
    // The initializers read the colliders, so this member must stay declared after them: members
    // are initialized in declaration order. The second contact has no second collider, which lets
    // the tests check that a missing collider becomes instance ID 0.
    CollisionContact m_Contacts[2] = {
        {m_FirstCollider.object, m_SecondCollider.object, Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {m_FirstCollider.object, nullptr, Vector3f(7, 8, 9), Vector3f(1, 0, 0)},
    };
};

const ScriptContactPoint& ContactAt(Collision& collision, int index)
{
    return *static_cast<ScriptContactPoint*>(
        ScriptArrayElementAddress(collision.m_Contacts, index, sizeof(ScriptContactPoint)));
}

TEST_F(ConversionTest, CollisionSeenFromTheFirstBodyNamesTheSecondAndNegatesItsVelocity)
{
    auto* collision = static_cast<Collision*>(CollisionToScriptObject(MakeReport(false)));
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(ScriptObjectClass(collision), Moxtar::TypeOf<Collision>());
    // The conversion's view of the fields is the script class's layout.
    const char* base = reinterpret_cast<const char*>(collision);
    // The script class includes the object header while ScriptCollisionFields starts after it, so
    // the two offsets differ by exactly the header size.
    EXPECT_EQ(reinterpret_cast<const char*>(&collision->m_Contacts) - base,
              Moxtar::kObjectHeaderSize + std::ptrdiff_t(offsetof(ScriptCollisionFields, m_Contacts)));
    EXPECT_EQ(collision->m_Impulse, Vector3f(1, 2, 3));
    // The first body gets the impulse as stored but the velocity negated: (4, 5, 6) becomes (-4,
    // -5, -6). Contact normals stay as they are on this side.
    EXPECT_EQ(collision->m_RelativeVelocity, Vector3f(-4, -5, -6));
    EXPECT_EQ(collision->m_Rigidbody, BoundTo(*m_SecondBody));
    EXPECT_EQ(collision->m_Collider, BoundTo(*m_SecondCollider));
    ASSERT_EQ(ScriptArrayLength(collision->m_Contacts), 2);
    EXPECT_EQ(ContactAt(*collision, 0).m_Point, Vector3f(0, 1, 0));
    EXPECT_EQ(ContactAt(*collision, 0).m_Normal, Vector3f(0, 0, 1));
    EXPECT_EQ(ContactAt(*collision, 0).m_ThisColliderInstanceID, m_FirstCollider->GetInstanceID());
    EXPECT_EQ(ContactAt(*collision, 0).m_OtherColliderInstanceID, m_SecondCollider->GetInstanceID());
    EXPECT_EQ(ContactAt(*collision, 1).m_Point, Vector3f(7, 8, 9));
    EXPECT_EQ(ContactAt(*collision, 1).m_OtherColliderInstanceID, 0);
}

TEST_F(ConversionTest, CollisionSeenFromTheSecondBodyNamesTheFirstAndNegatesTheNormals)
{
    auto* collision = static_cast<Collision*>(CollisionToScriptObject(MakeReport(true)));
    ASSERT_NE(collision, nullptr);
    // For the second body the signs work the other way round: the velocity is passed on unchanged
    // and the normals are negated, so contact 0 goes from (0, 0, 1) to (0, 0, -1).
    EXPECT_EQ(collision->m_Impulse, Vector3f(1, 2, 3));
    EXPECT_EQ(collision->m_RelativeVelocity, Vector3f(4, 5, 6));
    EXPECT_EQ(collision->m_Rigidbody, BoundTo(*m_FirstBody));
    EXPECT_EQ(collision->m_Collider, BoundTo(*m_FirstCollider));
    ASSERT_EQ(ScriptArrayLength(collision->m_Contacts), 2);
    EXPECT_EQ(ContactAt(*collision, 0).m_Normal, Vector3f(0, 0, -1));
    EXPECT_EQ(ContactAt(*collision, 0).m_ThisColliderInstanceID, m_SecondCollider->GetInstanceID());
    EXPECT_EQ(ContactAt(*collision, 0).m_OtherColliderInstanceID, m_FirstCollider->GetInstanceID());
    // This and other are swapped for the second body, so the missing second collider of contact 1
    // now shows up as this collider's ID 0.
    EXPECT_EQ(ContactAt(*collision, 1).m_ThisColliderInstanceID, 0);
    EXPECT_EQ(ContactAt(*collision, 1).m_OtherColliderInstanceID, m_FirstCollider->GetInstanceID());
}

TEST_F(ConversionTest, CollisionWithoutContactsGetsAnEmptyArrayAndMissingBodiesStayNull)
{
    CollisionReport report = MakeReport(false);
    report.contactCount = 0;
    report.secondRigidbody = nullptr;
    auto* collision = static_cast<Collision*>(CollisionToScriptObject(report));
    ASSERT_NE(collision, nullptr);
    // No contacts means an array of length 0, not a null array, so script code can loop over it
    // without a null check.
    ASSERT_NE(collision->m_Contacts, nullptr);
    EXPECT_EQ(ScriptArrayLength(collision->m_Contacts), 0);
    EXPECT_EQ(collision->m_Rigidbody, nullptr);
}

TEST_F(ConversionTest, CollisionIsNullWithoutTheCommonCollisionClasses)
{
    // Only one of the two classes is cleared. The conversion must give up completely instead of
    // returning a collision without contacts.
    m_Manager->GetCommonScriptingClasses().contactPoint = nullptr;
    EXPECT_EQ(CollisionToScriptObject(MakeReport(false)), nullptr);
}

TEST_F(ConversionTest, PropertyNameOfAScriptStringIsTheIndexOfItsUTF8Text)
{
    // A null string yields -1, which the loop below also rules out as the index of a real name.
    EXPECT_EQ(PropertyNameIndexFromScriptString(nullptr), -1);
    // The last name has two-byte UTF-8 characters, which shows that the script string is converted
    // back to UTF-8 before the lookup. Its literal is split because a hex escape takes in every
    // hex digit that follows, and the final e would become part of it.
    for (const char* name : {"_MainTex", "_Glow",
                             "Gr\xC3\xB6\xC3\x9F"
                             "e"})
    {
        FastPropertyName expected;
        expected.Init(name);
        EXPECT_NE(expected.index, -1) << name;
        EXPECT_EQ(PropertyNameIndexFromScriptString(ScriptStringNew(name)), expected.index) << name;
    }
}
} // namespace
} // namespace ScriptingConversionsTests
