// The 2D glue's fixed step (the library step, the write-back of every body's
// pose into its transform and the contact report) on a pyramid of boxes,
// against the library's own step of the same pyramid.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "TestSupport/TestEnvironment.h"

#include <box2d/box2d.h>

#include <vector>

namespace
{
// Builds the same pyramid of 210 boxes twice, once from game objects with bodies and colliders and
// once directly in a b2World, and steps each for the same number of iterations. PyramidPosition
// and the shared sizes keep the two alike. The glue side depends on order: engine, time manager,
// settings, physics manager and world come first, then the objects, and teardown goes backwards
// through them.
constexpr int kRows = 20;
constexpr float kHalfSize = 0.5f;
// Only LibraryStep passes this value, as Simulate takes no step. The comparison holds only while
// it agrees with the fixed step the glue uses.
constexpr float kStep = 0.02f;
constexpr int kSteps = 300;

// The centre of box column c of row r: rows shrink by one box as they rise.
b2Vec2 PyramidPosition(int row, int column)
{
    return b2Vec2(float(column) + 0.5f * float(row) - 0.5f * float(kRows), 0.5f + float(row) * 1.0f);
}

// A unit box of density 1 on the collider's body, as a box collider makes it.
class PyramidBox2D : public Collider2D
{
public:
    static constexpr int kClassID = AbsentClassID(61);
    static constexpr int kBaseClassID = ClassID::Collider2D;
    static constexpr const char* kClassName = "BoxCollider2D";
    static constexpr bool kIsAbstract = false;

    explicit PyramidBox2D(MemoryLabel label) : Collider2D(label) {}
    int GetClassID() const override { return kClassID; }

    Vector2f halfExtents = Vector2f(kHalfSize, kHalfSize);

protected:
    void CreateShapes(void*) override
    {
        Matrix4x4f pose;
        b2Body* body = ComputePoseRelativeToBody(pose, nullptr);
        // User data on the body marks it as the object's own, and the box is then centred on it.
        // Otherwise the collider's position relative to the body is built into the shape.
        const bool ownBody = body->GetUserData().pointer != 0;
        const Vector3f offset = ownBody ? Vector3f() : pose.GetPosition();
        b2PolygonShape box;
        box.SetAsBox(halfExtents.x, halfExtents.y, b2Vec2(offset.x, offset.y), 0.0f);
        b2FixtureDef definition;
        definition.shape = &box;
        definition.density = 1.0f;
        // The library copies the shape when it creates a fixture, so the local box may go out of
        // scope afterwards.
        AddShape(body->CreateFixture(&definition));
        CachePose(pose, Vector3f(1.0f, 1.0f, 1.0f));
        // A new shape changes the mass of the body it joins. The ground has no Rigidbody2D, hence
        // the null check.
        if (Rigidbody2D* attached = GetAttachedRigidbody())
            attached->UpdateMass();
    }
};

// Classes are registered first, and the message handlers are finalised last, after the classes
// have been initialised. The static lets this run once per process even if the benchmark function
// is entered repeatedly.
void EnsureEngine()
{
    static const bool started = [] {
        StartTestEnvironment({.registerProgram = [] {
            RegisterPhysics2D();
            RegisterObjectClassCallbacks<Rigidbody2D>();
            RegisterObjectClassCallbacks<PyramidBox2D>();
        }});
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Collider2D::InitializeClass();
        FinalizeMessageHandlers();
        return true;
    }();
    (void)started;
}

// Resets and attaches the component but does not wake it, which gives the caller room to set
// fields first.
template<class T>
T& AddComponent(GameObject& gameObject)
{
    auto* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return *component;
}

// Adds the Transform first, so it has index 0 and the next component index 1. The object is also
// appended to the list that teardown later walks.
GameObject& MakeObject(const Vector3f& position, std::vector<GameObject*>& objects)
{
    auto* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    AddComponent<Transform>(*gameObject).SetPosition(position);
    gameObject->Activate();
    objects.push_back(gameObject);
    return *gameObject;
}

void GlueFixedStep(benchmark::State& state)
{
    EnsureEngine();
    auto* time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    auto* settings = static_cast<Physics2DSettings*>(
        CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, settings);
    auto* module = new Physics2DManager();
    SetPhysics2DManager(module);
    Physics2DWorld::Create();

    std::vector<GameObject*> objects;
    GameObject& ground = MakeObject(Vector3f(0, -0.5f, 0), objects);
    // The extents are set before the collider at index 1 is woken, because CreateShapes reads
    // them; woken earlier, the ground would be a unit box.
    AddComponent<PyramidBox2D>(ground).halfExtents = Vector2f(40.0f, 0.5f);
    ground.GetComponentAtIndex(1)->AwakeAfterLoad(0);
    for (int row = 0; row < kRows; ++row)
    {
        for (int column = 0; column < kRows - row; ++column)
        {
            const b2Vec2 at = PyramidPosition(row, column);
            GameObject& box = MakeObject(Vector3f(at.x, at.y, 0), objects);
            // No drag, as the library's bodies have none.
            Rigidbody2D& body = AddComponent<Rigidbody2D>(box);
            body.m_AngularDrag = 0.0f;
            // The body is created before the collider is added and woken, so that the collider's
            // shape can go onto it.
            body.CreateBody();
            AddComponent<PyramidBox2D>(box).AwakeAfterLoad(0);
        }
    }

    for (auto _ : state)
        module->Simulate();

    // Takes objects in reverse order of creation, and components from the last to the first:
    // collider, then body, then transform. Each component is detached before it is deleted, so the
    // object never lists a deleted one.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    {
        GameObject* gameObject = *it;
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    Physics2DWorld::Destroy();
    // The manager pointer, and below it each context entry, is cleared before its object is
    // deleted, so that no global is left pointing at freed memory.
    SetPhysics2DManager(nullptr);
    delete module;
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, nullptr);
    DeleteObject(settings);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DeleteObject(time);
}

// The same pyramid in a world of the library's own, stepped directly.
void LibraryStep(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDefinition;
    groundDefinition.position.Set(0.0f, -0.5f);
    b2Body* ground = world.CreateBody(&groundDefinition);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(40.0f, 0.5f);
    // A body definition is static by default, so the ground needs no density.
    ground->CreateFixture(&groundBox, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(kHalfSize, kHalfSize);
    for (int row = 0; row < kRows; ++row)
    {
        for (int column = 0; column < kRows - row; ++column)
        {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = PyramidPosition(row, column);
            // Each fixture gets its own copy of the shape, which is why one box serves all the
            // bodies.
            world.CreateBody(&definition)->CreateFixture(&box, 1.0f);
        }
    }
    for (auto _ : state)
        world.Step(kStep, 8, 3);
}
} // namespace

int main(int argc, char** argv)
{
    // The iteration count is fixed because a step's cost changes as the pile settles. Both sides
    // then cover the same 300 steps from a fresh pyramid, 6 seconds at 0.02 s each.
    benchmark::RegisterBenchmark("LibraryStep", LibraryStep)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);
    benchmark::RegisterBenchmark("GlueFixedStep", GlueFixedStep)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the library's own step",
                                   {{"GlueFixedStep", "LibraryStep"}});
}
