/*
 * Exercises the script-facing transform classes on real objects: poses passed between parent and
 * child, normalised rotations, sibling order, enumeration of children, and the errors that bad
 * indices and destroyed objects raise. Each test builds its own objects, changes them through the
 * script API and reads the result back through the same API. Computed positions are compared with
 * a small tolerance, while names, indices and forced zeros must match exactly. Rect transforms
 * start from a native object created with that component, and a script behaviour added to the same
 * object counts their size notifications.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <cmath>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Quaternion;
using OrvexEngine::Space;
using OrvexEngine::Transform;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;

// Counts the rectangle changes its rect transform reports.
class SizeWatcher : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnRectTransformDimensionsChange() { ++changes; }

    // Zeroed by the test before each setter call, so it holds the notifications of that one call.
    int32_t changes;
};

const auto s_SizeWatcher =
    Moxtar::ClassBuilder<SizeWatcher>("ScriptingTests.dll", "ScriptingTests", "SizeWatcher")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&SizeWatcher::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange");

class TransformApi : public ScriptingTest
{
protected:
    Transform* NewTransform(const char16_t* name) { return NewGameObject(name)->get_transform(); }
    // A parent with three children, "A", "B" and "C" in that order.
    Transform* NewFamily()
    {
        Transform* parent = NewTransform(u"Parent");
        // SetParent appends to the end of the parent's list, so the loop order becomes the sibling
        // order.
        for (const char16_t* name : {u"A", u"B", u"C"})
            NewTransform(name)->SetParent(parent);
        return parent;
    }
    // Joins the names in sibling order; with one-letter names a single string such as "CAB" shows
    // the whole order.
    static std::string ChildNames(Transform* parent)
    {
        std::string names;
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
            names += Moxtar::ToUTF8(parent->GetChild(i)->get_name());
        return names;
    }
};

void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST_F(TransformApi, PositionsFollowTheParent)
{
    Transform* parent = NewTransform(u"Parent");
    Transform* child = NewTransform(u"Child");
    parent->set_position({10, 0, 0});
    parent->set_localScale({2, 2, 2});
    // False keeps the child's local scale at 1, so it takes on the parent's scale of 2. Keeping
    // the world pose would make the local scale 0.5, and the inverse below would give 2 instead of
    // 1.
    child->SetParent(parent, false);
    child->set_localPosition({1, 0, 0});
    // 10 from the parent plus the local 1 scaled by 2 gives 12.
    ExpectNear(child->get_position(), {12, 0, 0});
    // The inverse takes off the child's position and then the scale: (14 - 12) / 2 = 1.
    ExpectNear(child->InverseTransformPoint({14, 0, 0}), {1, 0, 0});
    ExpectNear(parent->TransformPoint({1, 1, 0}), {12, 2, 0});
    EXPECT_EQ(child->get_parent(), parent);
    EXPECT_TRUE(child->IsChildOf(parent));
    // A transform counts as a child of itself.
    EXPECT_TRUE(child->IsChildOf(child));
    EXPECT_FALSE(parent->IsChildOf(child));

    // Re-parenting with the default keeps the world position.
    child->set_parent(nullptr);
    EXPECT_EQ(child->get_parent(), nullptr);
    // Without a parent, local and world position are the same, so the old world x of 12 shows up
    // here.
    ExpectNear(child->get_localPosition(), {12, 0, 0});
}

TEST_F(TransformApi, AZeroScaleComponentInvertsToZeroInsteadOfInfinity)
{
    Transform* parent = NewTransform(u"Flat");
    Transform* child = NewTransform(u"Child");
    child->SetParent(parent, false);
    parent->set_position({1, 2, 3});
    parent->set_localScale({0, 2, 1e-5f});
    // The child sits at the parent's position, so the offset is (4, 4, 4). Only y has a usable
    // scale, giving 4 / 2 = 2; dividing z by 1e-5 would give 400000.
    const Vector3 local = child->InverseTransformPoint({5, 6, 7});
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_NEAR(local.y, 2.0f, 1e-5f);
    EXPECT_EQ(local.z, 0.0f) << "a scale of 1e-5 counts as zero";
    // The matrix must follow the same zero-scale rule as the point method, so that both ways into
    // local space agree.
    const Vector3 fromMatrix = child->get_worldToLocalMatrix().MultiplyPoint3x4({5, 6, 7});
    EXPECT_EQ(fromMatrix.x, 0.0f);
    EXPECT_NEAR(fromMatrix.y, 2.0f, 1e-5f);
    EXPECT_EQ(fromMatrix.z, 0.0f);
}

TEST_F(TransformApi, AWorldRotationUnderAParentIsStoredRelativeToItAndNormalised)
{
    Transform* parent = NewTransform(u"Parent");
    Transform* child = NewTransform(u"Child");
    child->SetParent(parent, false);
    const float half = std::sqrt(0.5f);
    parent->set_rotation({0, half, 0, half});
    // Twice a half turn about y, not of unit length.
    child->set_rotation({0, 2, 0, 0});
    // The world half turn less the parent's quarter turn leaves a quarter turn about y, whose y
    // and w are both the square root of one half.
    const Quaternion local = child->get_localRotation();
    EXPECT_NEAR(local.y, half, 1e-6f);
    EXPECT_NEAR(local.w, half, 1e-6f);
    const Quaternion world = child->get_rotation();
    // A quaternion and its negation are the same rotation, so the sign of y is left open.
    EXPECT_NEAR(std::fabs(world.y), 1.0f, 1e-6f);
    // The zero quaternion must end as a local identity. Were it replaced by the identity in world
    // space first, removing the parent's quarter turn would leave a local y of about -0.707.
    child->set_rotation({0, 0, 0, 0});
    const Quaternion identity = child->get_localRotation();
    EXPECT_EQ(identity.w, 1.0f);
    EXPECT_EQ(identity.y, 0.0f);
}

TEST_F(TransformApi, EulerAnglesAndForwardFollowTheWorldRotation)
{
    Transform* parent = NewTransform(u"Parent");
    Transform* child = NewTransform(u"Child");
    child->SetParent(parent, false);
    parent->set_eulerAngles({0, 90, 0});
    ExpectNear(parent->get_eulerAngles(), {0, 90, 0});
    // A turn of 90 degrees about y carries the forward axis from +z to +x.
    ExpectNear(parent->get_forward(), {1, 0, 0});
    // The child inherits the parent's turn.
    ExpectNear(child->get_forward(), {1, 0, 0});
    // The angles are world angles. Taken as local ones they would add up with the parent to 270
    // degrees, and forward would be (-1, 0, 0).
    child->set_eulerAngles({0, 180, 0});
    ExpectNear(child->get_forward(), {0, 0, -1});
}

TEST_F(TransformApi, TranslateMovesInOwnOrWorldSpace)
{
    Transform* transform = NewTransform(u"Mover");
    const float half = std::sqrt(0.5f);
    transform->set_rotation({0, half, 0, half}); // a quarter turn about y
    // Without a space argument the step is along the transform's own axes, so its forward z
    // becomes world +x.
    transform->Translate(Vector3{0, 0, 1});
    ExpectNear(transform->get_position(), {1, 0, 0});
    transform->Translate(Vector3{0, 0, 1}, Space::World);
    ExpectNear(transform->get_position(), {1, 0, 1});
}

TEST_F(TransformApi, LocalRotationsAreNormalisedBeforeTheyAreStored)
{
    Transform* transform = NewTransform(u"Turned");
    // Zero length falls back to the identity; otherwise each component is divided by the length,
    // as with (0, 3, 0, 4), whose length is 5.
    const struct
    {
        Quaternion given;
        Quaternion stored;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
    };
    for (const auto& c : cases)
    {
        transform->set_localRotation(c.given);
        const Quaternion stored = transform->get_localRotation();
        EXPECT_NEAR(stored.y, c.stored.y, 1e-6f);
        EXPECT_NEAR(stored.w, c.stored.w, 1e-6f);
    }
}

TEST_F(TransformApi, SiblingIndicesOutsideTheListMoveToTheEnd)
{
    Transform* parent = NewFamily();
    Transform* a = parent->GetChild(0);
    // Each pass sends the current first child to the end: ABC becomes BCA with -1, then CAB with
    // 100.
    for (int32_t index : {-1, 100})
    {
        parent->GetChild(0)->SetSiblingIndex(index);
        EXPECT_EQ(parent->GetChild(2)->GetSiblingIndex(), 2);
    }
    EXPECT_EQ(ChildNames(parent), "CAB");
    a->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(parent), "ACB");
    // A transform without a parent reports index 0, and setting another index on it changes
    // nothing.
    EXPECT_EQ(parent->GetSiblingIndex(), 0);
    parent->SetSiblingIndex(3);
    EXPECT_EQ(parent->GetSiblingIndex(), 0);
}

TEST_F(TransformApi, ChildrenOutOfBoundsRaiseTheEngineException)
{
    Transform* parent = NewFamily();
    // The two nearest invalid indices for three children: one below the first and one past the
    // last.
    for (int32_t index : {-1, 3})
    {
        try
        {
            parent->GetChild(index);
            FAIL() << index;
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_NE(Moxtar::As<OrvexEngine::OrvexException>(e.Get()), nullptr);
            EXPECT_EQ(Moxtar::ToUTF8(e.Get()->get_Message()), "Transform child out of bounds");
        }
    }
}

TEST_F(TransformApi, TheEnumeratorWalksTheChildrenInOrder)
{
    // The enumerator starts before the first child, so MoveNext has to return true before
    // get_Current is read; with no children it returns false at once.
    System::Collections::IEnumerator* none = NewTransform(u"Alone")->GetEnumerator();
    EXPECT_FALSE(none->MoveNext());
    Transform* parent = NewFamily();
    std::string names;
    for (System::Collections::IEnumerator* children = parent->GetEnumerator(); children->MoveNext();)
        names += Moxtar::ToUTF8(Moxtar::As<Transform>(children->get_Current())->get_name());
    EXPECT_EQ(names, "ABC");

    // A destroyed transform raises before the walk moves on.
    auto* children = static_cast<Transform::Enumerator*>(parent->GetEnumerator());
    Object::DestroyImmediate(parent->get_gameObject());
    EXPECT_THROW(children->MoveNext(), Moxtar::ManagedException);
    EXPECT_EQ(children->currentIndex, -1);
    // A null outer must raise a managed exception too, again without advancing the index.
    children->outer = nullptr;
    EXPECT_THROW(children->MoveNext(), Moxtar::ManagedException);
    EXPECT_EQ(children->currentIndex, -1);
}

TEST_F(TransformApi, ARectTransformsParentPropertyWarnsAndStillReparents)
{
    ::GameObject* native = CreateGameObject("Panel", "RectTransform", nullptr);
    m_Objects.push_back(native->GetInstanceID());
    auto* panel = Moxtar::As<OrvexEngine::RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(native->GetComponentAtIndex(0))));
    ASSERT_NE(panel, nullptr);
    Transform* parent = NewTransform(u"Canvas");
    panel->set_parent(parent);
    EXPECT_EQ(panel->get_parent(), parent);
    EXPECT_TRUE(m_Console.Contains("Parent of RectTransform is being set with parent property"));

    panel->set_anchoredPosition({3, 4});
    panel->set_pivot({0, 1});
    EXPECT_EQ(panel->get_anchoredPosition().y, 4.0f);
    EXPECT_EQ(panel->get_pivot().y, 1.0f);
    // Drops the warning above, so the check below sees just what the plain transform logs.
    m_Console.Clear();
    NewTransform(u"Plain")->set_parent(parent);
    EXPECT_TRUE(m_Console.Lines().empty());
}

TEST_F(TransformApi, ARectTransformSetterNotifiesOnlyWhenTheValueChanges)
{
    ::GameObject* native = CreateGameObject("Panel", "RectTransform", nullptr);
    m_Objects.push_back(native->GetInstanceID());
    auto* panel = Moxtar::As<OrvexEngine::RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(native->GetComponentAtIndex(0))));
    ASSERT_NE(panel, nullptr);
    SizeWatcher* watcher = panel->get_gameObject()->AddComponent<SizeWatcher>();
    ASSERT_NE(watcher, nullptr);
    using Setter = void (OrvexEngine::RectTransform::*)(Vector2);
    // The rows run in order on one panel and build on each other: each repeated value is a change
    // of nothing and must report 0.
    const struct
    {
        Setter set;
        Vector2 value;
        int32_t changes;
    } cases[] = {
        {&OrvexEngine::RectTransform::set_sizeDelta, {100, 50}, 1},
        {&OrvexEngine::RectTransform::set_sizeDelta, {100, 50}, 0},
        {&OrvexEngine::RectTransform::set_pivot, {0, 0}, 1},
        {&OrvexEngine::RectTransform::set_pivot, {0, 0}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Named first: g++ 12's bounds check of a subscript inside a member
        // pointer call reads the index from an uninitialised register on the
        // non-virtual path.
        const auto& entry = cases[i];
        watcher->changes = 0;
        (panel->*entry.set)(entry.value);
        EXPECT_EQ(watcher->changes, entry.changes) << "case " << i;
    }
    // With no parent the width is the size delta itself, and x is minus pivot.x times the width.
    // The pivot of 0 puts it at 0; a centred pivot would give -50.
    EXPECT_EQ(panel->get_rect().width, 100.0f);
    EXPECT_EQ(panel->get_rect().x, 0.0f);
}

TEST_F(TransformApi, ADestroyedParentDetaches)
{
    Transform* oldParent = NewTransform(u"Old");
    Transform* gone = NewTransform(u"Gone");
    Transform* child = NewTransform(u"Child");
    // Gives the child a real parent first, so the null parent below proves that it was detached
    // and not merely left alone.
    child->SetParent(oldParent);
    Object::DestroyImmediate(gone->get_gameObject());
    child->SetParent(gone);
    EXPECT_EQ(child->get_parent(), nullptr);
    // Unlike SetParent, which takes a destroyed parent as none, IsChildOf raises on a destroyed
    // argument.
    EXPECT_THROW(child->IsChildOf(gone), Moxtar::ManagedException);
    EXPECT_THROW(gone->get_position(), Moxtar::ManagedException);
}
} // namespace
} // namespace ScriptingTests
