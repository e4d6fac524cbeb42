// The script side of the 3D and 2D ray casts over recording natives: the
// arguments each overload passes and what the hit records answer; and the
// natives registered while the physics modules are absent.

#include "Managed/OrvexEngine/Physics.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/VectorExpectations.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Collider2D;
using OrvexEngine::Physics;
using OrvexEngine::Physics2D;
using OrvexEngine::QueryTriggerInteraction;
using OrvexEngine::RaycastHit;
using OrvexEngine::RaycastHit2D;
using OrvexEngine::Rigidbody2D;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One call of a ray-cast native, 2D casts with their depth range.
struct CastCall
{
    Vector3 origin;
    Vector3 direction;
    float distance;
    int32_t layerMask;
    // Set by the 3D recorders only; the 2D casts have no such argument and store 0.
    int32_t trigger;
    // The depth limits are meaningful for 2D casts only; the 3D recorders store 0 in both.
    float minDepth;
    float maxDepth;
};
// Casts in the order they were made. Origins and directions are copied out of the callers'
// pointers, so entries stay valid after the call returns.
std::vector<CastCall> gCasts;
// What the recording 2D cast writes into the caller's record, when set.
std::optional<RaycastHit2D> gHit2D;
// The answer of the replaced get_attachedRigidbody, for whichever collider is asked about.
Rigidbody2D* gAttachedBody = nullptr;
// Lets a test show that the native wasn't called at all, which a null result alone can't.
int gAttachedBodyCalls = 0;

// Reports a miss. It also clears the collider in the caller's record, as the engine's own native
// is expected to do further down when the module is absent.
bool RecordRaycast(Vector3* origin, Vector3* direction, RaycastHit* hit, float distance, int32_t mask,
                   QueryTriggerInteraction trigger)
{
    gCasts.push_back({*origin, *direction, distance, mask, int32_t(trigger), 0, 0});
    hit->m_Collider = nullptr;
    return false;
}

// Gives an empty array rather than null, so the caller gets a valid result of length 0.
Moxtar::Array<RaycastHit>* RecordRaycastAll(Vector3* origin, Vector3* direction, float distance, int32_t mask,
                                            QueryTriggerInteraction trigger)
{
    gCasts.push_back({*origin, *direction, distance, mask, int32_t(trigger), 0, 0});
    return Moxtar::Array<RaycastHit>::New(0);
}

// Returns the number of hits, 0 or 1. On a miss the caller's record is left alone, so whatever it
// then holds came from the script side. The 2D vectors are stored with z = 0 to share CastCall
// with the 3D casts.
int32_t RecordRaycast2D(Vector2* origin, Vector2* direction, float distance, int32_t mask, float minDepth,
                        float maxDepth, RaycastHit2D* hit)
{
    gCasts.push_back(
        {{origin->x, origin->y, 0}, {direction->x, direction->y, 0}, distance, mask, 0, minDepth, maxDepth});
    if (!gHit2D)
        return 0;
    *hit = *gHit2D;
    return 1;
}

// Takes no notice of gHit2D: this form gives an empty array even when a hit is set up for the
// single cast.
Moxtar::Array<RaycastHit2D>* RecordRaycastAll2D(Vector2* origin, Vector2* direction, float distance, int32_t mask,
                                                float minDepth, float maxDepth)
{
    gCasts.push_back(
        {{origin->x, origin->y, 0}, {direction->x, direction->y, 0}, distance, mask, 0, minDepth, maxDepth});
    return Moxtar::Array<RaycastHit2D>::New(0);
}

Rigidbody2D* AttachedBody(Collider2D*)
{
    ++gAttachedBodyCalls;
    return gAttachedBody;
}

// Tests what the script wrappers hand to the natives and how hit records answer, with five natives
// replaced. No physics world takes part.
class PhysicsApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // The recorders' state is global and survives a test, so a hit or body set by one test
        // would otherwise turn up in the next.
        gCasts.clear();
        gHit2D.reset();
        gAttachedBody = nullptr;
        gAttachedBodyCalls = 0;
    }

    // A script twin of T over the native component, as a 2D collider or
    // body of the object would be.
    template<class T>
    static T* TwinOf(OrvexEngine::Component* component)
    {
        // Borrows the instance ID and native pointer of another component, which makes the twin
        // count as alive. The native is not really a T, so a twin must not reach engine code that
        // would use it as one; with the recorder in place of get_attachedRigidbody, these tests
        // avoid that.
        T* twin = Moxtar::New<T>();
        twin->m_InstanceID = component->GetInstanceID();
        twin->m_CachedPtr = component->GetCachedPtr();
        return twin;
    }

    ScopedNative m_Raycast{"OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast", &RecordRaycast};
    ScopedNative m_RaycastAll{"OrvexEngine.Physics::INTERNAL_CALL_RaycastAll", &RecordRaycastAll};
    ScopedNative m_Raycast2D{"OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", &RecordRaycast2D};
    ScopedNative m_RaycastAll2D{"OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll", &RecordRaycastAll2D};
    ScopedNative m_AttachedBody{"OrvexEngine.Collider2D::get_attachedRigidbody", &AttachedBody};
};

TEST_F(PhysicsApi, TheCastsPassTheirArgumentsAndTriggerModeZeroByDefault)
{
    const OrvexEngine::Ray ray{{1, 2, 3}, {0, 0, 1}};
    RaycastHit hit{};
    // One overload to try. The cast is a plain function pointer, so the lambdas capture nothing
    // and get the ray and record as arguments.
    struct Case
    {
        const char* form;
        void (*cast)(const OrvexEngine::Ray&, RaycastHit&);
        // The mode the native should receive as an integer: 2 for Collide, 1 for Ignore, 0 when
        // the overload takes no mode.
        int32_t trigger;
    };
    const Case cases[] = {
        {"origin form",
         [](const OrvexEngine::Ray& r, RaycastHit& h) {
             EXPECT_FALSE(Physics::Raycast(r.origin, r.direction, h, 5.0f, 6, QueryTriggerInteraction::Collide));
         },
         2},
        {"ray form with a mode",
         [](const OrvexEngine::Ray& r, RaycastHit& h) {
             EXPECT_FALSE(Physics::Raycast(r, h, 5.0f, 6, QueryTriggerInteraction::Ignore));
         },
         1},
        {"four-argument ray form",
         [](const OrvexEngine::Ray& r, RaycastHit& h) { EXPECT_FALSE(Physics::Raycast(r, h, 5.0f, 6)); }, 0},
        {"all hits, ray form", [](const OrvexEngine::Ray& r, RaycastHit&) { Physics::RaycastAll(r, 5.0f, 6); }, 0},
        {"all hits with a mode",
         [](const OrvexEngine::Ray& r, RaycastHit&) {
             Physics::RaycastAll(r.origin, r.direction, 5.0f, 6, QueryTriggerInteraction::Collide);
         },
         2},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case so that the size of 1 proves this overload made exactly one native
        // call, and so that entry 0 is its own.
        gCasts.clear();
        c.cast(ray, hit);
        ASSERT_EQ(gCasts.size(), 1u) << c.form;
        ExpectVector(gCasts[0].origin, ray.origin, c.form);
        ExpectVector(gCasts[0].direction, ray.direction, c.form);
        EXPECT_EQ(gCasts[0].distance, 5.0f) << c.form;
        EXPECT_EQ(gCasts[0].layerMask, 6) << c.form;
        EXPECT_EQ(gCasts[0].trigger, c.trigger) << c.form;
    }
}

TEST_F(PhysicsApi, TwoDimensionalCastsWithoutADepthRangeCoverAllDepths)
{
    Physics2D::Raycast({1, 2}, {0, 1}, 7.0f, 3);
    Physics2D::RaycastAll({1, 2}, {0, 1}, 7.0f, 3);
    // The control case: an explicit range must arrive as given, not be replaced by the infinite
    // one.
    Physics2D::Raycast({1, 2}, {0, 1}, 7.0f, 3, -1.0f, 4.0f);
    ASSERT_EQ(gCasts.size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        // Compared by bit pattern: 0xFF800000 is minus infinity and 0x7F800000 plus infinity as
        // 32-bit floats. A very large finite limit would fail.
        EXPECT_EQ(std::bit_cast<uint32_t>(gCasts[i].minDepth), 0xFF800000u);
        EXPECT_EQ(std::bit_cast<uint32_t>(gCasts[i].maxDepth), 0x7F800000u);
        EXPECT_EQ(gCasts[i].distance, 7.0f);
        EXPECT_EQ(gCasts[i].layerMask, 3);
        ExpectVector(gCasts[i].origin, {1, 2, 0}, "origin");
        ExpectVector(gCasts[i].direction, {0, 1, 0}, "direction");
    }
    EXPECT_EQ(gCasts[2].minDepth, -1.0f);
    EXPECT_EQ(gCasts[2].maxDepth, 4.0f);
}

TEST_F(PhysicsApi, ATwoDimensionalMissIsAllZerosWithoutColliderBodyOrTransform)
{
    // No hit is set, so the recorder returns 0 and writes nothing; the zeros must come from the
    // wrapper's own record.
    const RaycastHit2D hit = Physics2D::Raycast({1, 2}, {0, 1}, kInfinity, -1);
    const RaycastHit2D zeros{};
    // Compares the raw bytes, so a stray value in any field shows, including those without a
    // getter in this test.
    EXPECT_EQ(std::memcmp(&hit, &zeros, sizeof(hit)), 0);
    EXPECT_EQ(hit.get_collider(), nullptr);
    EXPECT_EQ(hit.get_rigidbody(), nullptr);
    EXPECT_EQ(hit.get_transform(), nullptr);
    // With no collider to ask about, the getters must answer null without calling the body native.
    EXPECT_EQ(gAttachedBodyCalls, 0);
}

TEST_F(PhysicsApi, TheHitsTransformIsTheLiveBodysElseTheLiveCollidersElseNull)
{
    // The transforms serve as live components for the twins, one on each game object, so the test
    // can tell which object a hit's transform came from.
    OrvexEngine::Transform* colliderTransform = NewGameObject(u"Collider")->get_transform();
    OrvexEngine::Transform* bodyTransform = NewGameObject(u"Body")->get_transform();
    Collider2D* collider = TwinOf<Collider2D>(colliderTransform);
    // Distance 2 on the cast of length 8 below gives the fraction 0.25.
    gHit2D = RaycastHit2D{{}, {3, 4}, {0, -1}, 2.0f, 0.25f, collider};

    // With gAttachedBody still null the collider is alive but has no body, so the transform falls
    // back to the collider's.
    const RaycastHit2D alone = Physics2D::Raycast({0, 0}, {0, 1}, 8.0f, -1);
    EXPECT_EQ(alone.get_collider(), collider);
    ExpectVector(alone.get_point(), {3, 4}, "point");
    ExpectVector(alone.get_normal(), {0, -1}, "normal");
    EXPECT_EQ(alone.get_fraction(), 0.25f);
    EXPECT_EQ(alone.get_rigidbody(), nullptr);
    EXPECT_EQ(alone.get_transform(), colliderTransform) << "no body: the collider's own transform";

    Rigidbody2D* body = TwinOf<Rigidbody2D>(bodyTransform);
    gAttachedBody = body;
    // Once a body is attached its transform wins over the collider's, although both are alive.
    const RaycastHit2D attached = Physics2D::Raycast({0, 0}, {0, 1}, 8.0f, -1);
    EXPECT_EQ(attached.get_rigidbody(), body);
    EXPECT_EQ(attached.get_transform(), bodyTransform);

    // Gone collider: no body is asked for and there is no transform.
    collider->m_CachedPtr = nullptr;
    // The cleared pointer makes the collider count as destroyed. gAttachedBody still holds the
    // body, so the null answers must come from the check on the collider. The earlier getters
    // raised the counter, hence the reset.
    gAttachedBodyCalls = 0;
    EXPECT_EQ(attached.get_rigidbody(), nullptr);
    EXPECT_EQ(attached.get_transform(), nullptr);
    EXPECT_EQ(gAttachedBodyCalls, 0);
}

// What script code gets while the physics modules are absent, called as the
// wrappers call them.
class PhysicsNatives : public ScriptingTest
{
protected:
    // Finds a registered native by name and casts it to a callable type. Nothing checks the
    // signature: the tests pass the type of the matching recorder, so a recorder's parameters have
    // to agree with those of the engine's native.
    template<class Signature>
    static Signature* Registered(const char* name)
    {
        return reinterpret_cast<Signature*>(const_cast<void*>(ResolveRequiredInternalCall(name)));
    }
};

TEST_F(PhysicsNatives, WithoutPhysicsModulesEveryCastMisses)
{
    // Registers the natives without setting a manager, which is the state scripts meet when the
    // modules are absent.
    RegisterPhysicsBindings();
    RegisterPhysics2DBindings();
    const Vector3 origin{0, 0, -10};
    const Vector3 direction{0, 0, 1};
    const Vector2 origin2D{0, 0};
    const Vector2 direction2D{0, 1};

    RaycastHit hit{};
    // Starts with a collider in the record, because only then can the test see the native clear
    // it.
    hit.m_Collider = Moxtar::New<OrvexEngine::Collider>();
    // The recorder is named only for its type and isn't called. The const_casts fit the constant
    // vectors to the native's parameters, so the native must only read through those pointers.
    EXPECT_FALSE(Registered<decltype(RecordRaycast)>("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast")(
        const_cast<Vector3*>(&origin), const_cast<Vector3*>(&direction), &hit, kInfinity, -1,
        QueryTriggerInteraction::UseGlobal));
    EXPECT_EQ(hit.m_Collider, nullptr) << "the out record's collider is cleared";

    Moxtar::Array<RaycastHit>* hits =
        Registered<decltype(RecordRaycastAll)>("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll")(
            const_cast<Vector3*>(&origin), const_cast<Vector3*>(&direction), kInfinity, -1,
            QueryTriggerInteraction::UseGlobal);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->get_Length(), 0);

    // Zeroed before the cast, and the byte comparison below shows the native put nothing into it.
    // The call's return value is checked by the repeated cast further down.
    RaycastHit2D hit2D{};
    Registered<decltype(RecordRaycast2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast")(
        const_cast<Vector2*>(&origin2D), const_cast<Vector2*>(&direction2D), kInfinity, -1, -kInfinity, kInfinity,
        &hit2D);
    const RaycastHit2D zeros{};
    EXPECT_EQ(std::memcmp(&hit2D, &zeros, sizeof(hit2D)), 0);
    Moxtar::Array<RaycastHit2D>* hits2D =
        Registered<decltype(RecordRaycastAll2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll")(
            const_cast<Vector2*>(&origin2D), const_cast<Vector2*>(&direction2D), kInfinity, -1, -kInfinity, kInfinity);
    ASSERT_NE(hits2D, nullptr);
    EXPECT_EQ(hits2D->get_Length(), 0);
    EXPECT_EQ(Registered<decltype(RecordRaycast2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast")(
                  const_cast<Vector2*>(&origin2D), const_cast<Vector2*>(&direction2D), kInfinity, -1, -kInfinity,
                  kInfinity, &hit2D),
              0);
    // A script collider without an engine collider behind it is a null reference.
    EXPECT_EQ(RaisedMessage([] {
                  Registered<decltype(AttachedBody)>("OrvexEngine.Collider2D::get_attachedRigidbody")(
                      Moxtar::New<Collider2D>());
              }),
              "NullReferenceException: ");
}

// With the module and an empty world a cast misses: the hit record keeps
// what the caller passed and the array is empty, not null.
TEST_F(PhysicsNatives, AMissInTheWorldLeavesTheRecordAndGivesAnEmptyArray)
{
    RegisterPhysics2DBindings();
    // The manager is a local that the engine reaches through a global pointer. The world is
    // created after the pointer is set and destroyed before it is cleared, and both must be undone
    // before the local goes out of scope.
    Physics2DManager module;
    SetPhysics2DManager(&module);
    Physics2DWorld::Create();
    const Vector2 origin{0, 0};
    const Vector2 direction{1, 0};
    RaycastHit2D hit{};
    // A marker that no miss would write: it shows the native leaves the record alone instead of
    // zeroing it.
    hit.m_Distance = 42.0f;
    EXPECT_EQ(
        Registered<decltype(RecordRaycast2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast")(
            const_cast<Vector2*>(&origin), const_cast<Vector2*>(&direction), 5.0f, -1, -kInfinity, kInfinity, &hit),
        0);
    EXPECT_EQ(hit.m_Distance, 42.0f);
    Moxtar::Array<RaycastHit2D>* hits =
        Registered<decltype(RecordRaycastAll2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll")(
            const_cast<Vector2*>(&origin), const_cast<Vector2*>(&direction), 5.0f, -1, -kInfinity, kInfinity);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->get_Length(), 0);
    Physics2DWorld::Destroy();
    SetPhysics2DManager(nullptr);
}
// A 2D collider of the engine without shapes: what a collision record names.
class ShapelessCollider2D : public ::Collider2D
{
public:
    // Must differ from the ID of UnitBoxCollider2D, as both classes are registered together.
    static constexpr int kClassID = AbsentClassID(61);
    static constexpr int kBaseClassID = ::Collider2D::kClassID;
    static constexpr const char* kClassName = "ShapelessCollider2D";
    static constexpr bool kIsAbstract = false;

    explicit ShapelessCollider2D(MemoryLabel label) : ::Collider2D(label) {}
    int GetClassID() const override { return kClassID; }

protected:
    // Makes nothing, so the collider can exist without a physics world; the collision test needs
    // only its identity.
    void CreateShapes(void*) override {}
};

// The receiver of a collision message sees the other party's collider, and
// the normal and relative velocity pointing at itself: as stored for the
// second collider, negated for the first.
TEST_F(PhysicsNatives, EachSideOfA2DCollisionSeesTheOtherColliderAndMirroredValues)
{
    // The collision object is built from script classes the engine looked up, and the cast below
    // is unchecked, so those classes are first shown to be the expected ones.
    const CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    ASSERT_EQ(common.collision2D, Moxtar::TypeOf<OrvexEngine::Collision2D>());
    ASSERT_EQ(common.contactPoint2D, Moxtar::TypeOf<OrvexEngine::ContactPoint2D>());
    ScopedObject<ShapelessCollider2D> first;
    ScopedObject<ShapelessCollider2D> second;
    // Used directly and never set as the global manager, because building a collision from a
    // record needs no world.
    Physics2DManager module;
    ContactRecord2D record;
    record.colliderA = first.object;
    record.colliderB = second.object;
    record.pointCount = 2;
    record.normal = Vector2f(0.0f, 1.0f);
    record.points[0] = Vector2f(1.0f, 2.0f);
    record.points[1] = Vector2f(3.0f, 2.0f);
    record.relativeVelocity = Vector2f(0.5f, -4.0f);
    record.enabled = true;
    // With false the receiver is the second collider: it sees the first, normal (0, 1) and
    // velocity (0.5, -4). With true it is the first: it sees the second, normal (0, -1) and
    // velocity (-0.5, 4).
    for (const bool receiverIsA : {false, true})
    {
        record.receiverIsA = receiverIsA;
        auto* collision = static_cast<OrvexEngine::Collision2D*>(module.CreateCollision2D(record));
        ASSERT_NE(collision, nullptr);
        const float sign = receiverIsA ? -1.0f : 1.0f;
        ::Collider2D* seen = receiverIsA ? second.object : first.object;
        ::Collider2D* other = receiverIsA ? first.object : second.object;
        ASSERT_NE(collision->get_collider(), nullptr);
        EXPECT_EQ(collision->get_collider()->GetInstanceID(), seen->GetInstanceID()) << receiverIsA;
        EXPECT_EQ(collision->get_rigidbody(), nullptr);
        EXPECT_TRUE(collision->get_enabled());
        ExpectVector(collision->get_relativeVelocity(), {0.5f * sign, -4.0f * sign}, "relative velocity");
        ASSERT_EQ(collision->get_contacts()->get_Length(), 2);
        for (int i = 0; i < 2; ++i)
        {
            const OrvexEngine::ContactPoint2D& point = (*collision->get_contacts())[i];
            // Points are positions in space and come out the same for both receivers; only the
            // normal and the velocity change sign.
            ExpectVector(point.get_point(), {record.points[i].x, record.points[i].y}, "point");
            ExpectVector(point.get_normal(), {0.0f, sign}, "normal");
            // The contact shares the collision's script object for the collider seen. The other
            // collider is known here only by its native, so it is matched by instance ID.
            EXPECT_EQ(point.get_collider(), collision->get_collider());
            EXPECT_EQ(point.get_otherCollider()->GetInstanceID(), other->GetInstanceID());
        }
    }
}

// A 2D collider of the engine with one unit box at its position.
class UnitBoxCollider2D : public ::Collider2D
{
public:
    // Also the ID the ray-order test passes to CreateObjectOfClass, so the class must have been
    // registered before that test runs.
    static constexpr int kClassID = AbsentClassID(62);
    static constexpr int kBaseClassID = ::Collider2D::kClassID;
    static constexpr const char* kClassName = "UnitBoxCollider2D";
    static constexpr bool kIsAbstract = false;

    explicit UnitBoxCollider2D(MemoryLabel label) : ::Collider2D(label) {}
    int GetClassID() const override { return kClassID; }

protected:
    void CreateShapes(void*) override
    {
        Matrix4x4f pose;
        // Fills in the pose and returns the body the shape belongs on; for a collider without a
        // rigidbody that is the ground body.
        b2Body* body = ComputePoseRelativeToBody(pose, nullptr);
        b2PolygonShape box;
        // SetAsBox takes half extents, so 0.5 gives a box one unit wide and high. Its centre is
        // the translation in the pose's last column, which puts the box at the collider's place on
        // a shared body.
        box.SetAsBox(0.5f, 0.5f, b2Vec2(pose.Get(0, 3), pose.Get(1, 3)), 0.0f);
        b2FixtureDef definition;
        definition.shape = &box;
        // Box2D copies the shape into the fixture, so the local box and definition may go out of
        // scope. AddShape hands the new fixture to the collider.
        AddShape(body->CreateFixture(&definition));
    }
};

// Two colliders on the ground body, met by the ray far one first in the
// order they were made: the natives give them in the ray's order, each with
// its collider's script object, and a collider on the ground has no body.
TEST_F(PhysicsNatives, TwoDimensionalCastsGiveCollidersInTheRaysOrderAsScriptObjects)
{
    RegisterPhysics2DBindings();
    Physics2DManager module;
    SetPhysics2DManager(&module);
    Physics2DWorld::Create();
    std::vector<::Collider2D*> colliders;
    // The far box at x = 4 is made first, so creation order is the reverse of the order along the
    // ray, and results left in creation order would fail.
    for (const float x : {4.0f, 1.0f})
    {
        auto& gameObject = *static_cast<::GameObject*>(NewGameObject(u"Box")->GetCachedPtr());
        // The position has to be set before the collider wakes up, because the box is built from
        // the pose at that time.
        gameObject.GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
        auto* collider = static_cast<::Collider2D*>(
            CreateObjectOfClass(UnitBoxCollider2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        collider->Reset();
        // Added before AwakeAfterLoad, so the collider already has its game object and position
        // when its pose is computed.
        gameObject.AddComponentInternal(collider);
        collider->AwakeAfterLoad(0);
        // By now the box must exist; without it the ray would miss and the failure would look like
        // one of the cast.
        ASSERT_EQ(collider->GetShapes().size(), 1u);
        colliders.push_back(collider);
    }
    const Vector2 origin{-2, 0};
    const Vector2 direction{1, 0};
    Moxtar::Array<RaycastHit2D>* hits =
        Registered<decltype(RecordRaycastAll2D)>("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll")(
            const_cast<Vector2*>(&origin), const_cast<Vector2*>(&direction), 10.0f, -1, -kInfinity, kInfinity);
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->get_Length(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const RaycastHit2D& hit = (*hits)[i];
        ASSERT_NE(hit.get_collider(), nullptr) << i;
        // Hit 0 is colliders[1], the near box made second, and hit 1 is colliders[0]. The instance
        // IDs are compared because one side is a script object and the other a native.
        EXPECT_EQ(hit.get_collider()->GetInstanceID(), colliders[size_t(1 - i)]->GetInstanceID()) << i;
        // The ray starts at x = -2 and meets each box half a unit before its centre: 0.5 - (-2) =
        // 2.5 for the box at 1, and 3.5 - (-2) = 5.5 for the one at 4.
        EXPECT_EQ(hit.m_Distance, i == 0 ? 2.5f : 5.5f) << i;
    }
    EXPECT_EQ(Registered<decltype(AttachedBody)>("OrvexEngine.Collider2D::get_attachedRigidbody")(
                  static_cast<Collider2D*>(hits->operator[](0).get_collider())),
              nullptr);
    // The colliders' fixtures belong to the world's ground body, so the colliders go first, then
    // the world, and the manager pointer is cleared last, before the local manager ends.
    for (::Collider2D* collider : colliders)
        ImmediateDestroyObject(collider, 0);
    Physics2DWorld::Destroy();
    SetPhysics2DManager(nullptr);
}
} // namespace

// Stands outside the unnamed namespace so that other source files can call it. It has to run
// before a test creates one of the two colliders by class ID.
void RegisterCollider2DTestClasses()
{
    // The engine's ::Collider2D comes first, since both test classes name its ID as their base.
    SetObjectClassRegistrars<::Collider2D>();
    RegisterObjectClassCallbacks<ShapelessCollider2D>();
    RegisterObjectClassCallbacks<UnitBoxCollider2D>();
}
} // namespace ScriptingTests
