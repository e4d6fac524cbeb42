// The script natives of the 3D ray casts over a scene of boxes, called as the
// engine assembly's wrappers call them.
#include "Managed/OrvexEngine/Physics.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <vector>

namespace
{
using OrvexEngine::QueryTriggerInteraction;
using ScriptHit = OrvexEngine::RaycastHit;
using ScriptVector3 = OrvexEngine::Vector3;

using RaycastNative = bool(ScriptVector3*, ScriptVector3*, ScriptHit*, float, int32_t, QueryTriggerInteraction);
using RaycastAllNative = Moxtar::Array<ScriptHit>*(ScriptVector3*, ScriptVector3*, float, int32_t,
                                                   QueryTriggerInteraction);

// The physics scene with a scripting manager over the engine assembly, whose
// collider class the hits' colliders are bound to.
class PhysicsNativesTest : public PhysicsTest
{
protected:
    // The order matters: the list of natives is set before the runtime starts, and the assemblies
    // are loaded before classes are looked up in them. A failed assertion ends the set-up, and
    // GoogleTest then skips the test body.
    void SetUp() override
    {
        PhysicsTest::SetUp();
        const char* arguments[] = {""};
        // The natives this program's scripts find: the physics ones.
        SetInternalCallRegistrationList(&RegisterPhysicsBindings);
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        m_Scripts = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Scripts, nullptr);
        m_Scripts->SetAssemblyNames({"OrvexEngine.dll"});
        m_Scripts->LoadAssemblies();
        {
            // The engine assembly of this program holds only the script
            // classes; the common classes it lacks are reported missing.
            LogCapture missing;
            FindCommonScriptingClasses(m_Scripts->GetCommonScriptingClasses());
        }
        m_Scripts->RebuildClassTable();
    }
    // Undoes the set-up from the inside out: the scene's objects go first, then the collector and
    // the finalizers run while the scripting manager still exists, then the manager goes, and the
    // physics scene last.
    void TearDown() override
    {
        DestroyObjects();
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        DeleteObject(m_Scripts);
        PhysicsTest::TearDown();
    }

    // Looks a native up by its script-side name. The compiler cannot check the cast, so Signature
    // must match the registered function in its parameters and return type.
    template<class Signature>
    static Signature* Native(const char* name)
    {
        return reinterpret_cast<Signature*>(const_cast<void*>(ResolveRequiredInternalCall(name)));
    }
    // Goes from a script collider to the engine object it is bound to, so that hits can be
    // compared by address. A null script collider gives null.
    static Collider* EngineCollider(OrvexEngine::Collider* collider)
    {
        return collider != nullptr ? static_cast<Collider*>(collider->GetCachedPtr()) : nullptr;
    }

    MoxtarManager* m_Scripts = nullptr;
};

// Both boxes lie on the Z axis with half extents of 1, so from z = -10 their near faces, at -1 and
// 4, are 9 and 14 away. The directions are 5 and 0.5 long; counted in those units, the near box
// would come out at 1.8 and 18.
TEST_F(PhysicsNativesTest, CastsTakeAUnitDirectionAndNameTheCollidersScriptObjects)
{
    TestBoxCollider& nearBox = AddBox(MakeObject("Near", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    TestBoxCollider& farBox = AddBox(MakeObject("Far", Vector3f(0, 0, 5)), Vector3f(1, 1, 1));
    ScriptVector3 origin{0, 0, -10};
    ScriptVector3 longDirection{0, 0, 5};
    ScriptVector3 shortDirection{0, 0, 0.5f};

    ScriptHit hit{};
    ASSERT_TRUE(Native<RaycastNative>("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast")(
        &origin, &longDirection, &hit, 100.0f, -1, QueryTriggerInteraction::UseGlobal));
    EXPECT_EQ(EngineCollider(hit.m_Collider), &nearBox);
    EXPECT_NEAR(hit.m_Distance, 9.0f, 0.01f) << "measured along the unit direction";
    EXPECT_NEAR(hit.m_Point.z, -1.0f, 0.01f);
    EXPECT_EQ(hit.m_FaceID, -1);
    // The near face is 9 away, so a cast of 8.5 ends short of it; counted in directions 5 long, it
    // would reach 42.5 and hit.
    EXPECT_FALSE(Native<RaycastNative>("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast")(
        &origin, &longDirection, &hit, 8.5f, -1, QueryTriggerInteraction::UseGlobal));

    Moxtar::Array<ScriptHit>* all = Native<RaycastAllNative>("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll")(
        &origin, &shortDirection, 100.0f, -1, QueryTriggerInteraction::UseGlobal);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->get_Length(), 2);
    std::vector<Collider*> found;
    std::vector<float> distances;
    for (int i = 0; i < all->get_Length(); ++i)
    {
        found.push_back(EngineCollider((*all)[i].m_Collider));
        distances.push_back((*all)[i].m_Distance);
    }
    // The order of the hits in the array is left open, so colliders and distances are each sorted
    // before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<Collider*> expected{&nearBox, &farBox};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    std::sort(distances.begin(), distances.end());
    EXPECT_NEAR(distances[0], 9.0f, 0.01f);
    EXPECT_NEAR(distances[1], 14.0f, 0.01f);
}

// The direction points at the box but is 5e-6 long. Made unit length it would hit at 9, so a miss
// shows that the length is checked first.
TEST_F(PhysicsNativesTest, ADirectionTooShortCastsNothing)
{
    TestBoxCollider& box = AddBox(MakeObject("Box", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    ScriptVector3 origin{0, 0, -10};
    ScriptVector3 tiny{0, 0, 0.000005f};

    ScriptHit hit{};
    // The record starts with a live collider, so the null found afterwards must have been written
    // by the native.
    hit.m_Collider = static_cast<OrvexEngine::Collider*>(GetOrCreateScriptObject(&box));
    ASSERT_NE(hit.m_Collider, nullptr);
    EXPECT_FALSE(Native<RaycastNative>("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast")(
        &origin, &tiny, &hit, 100.0f, -1, QueryTriggerInteraction::UseGlobal));
    EXPECT_EQ(hit.m_Collider, nullptr) << "the out record's collider is cleared";

    Moxtar::Array<ScriptHit>* all = Native<RaycastAllNative>("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll")(
        &origin, &tiny, 100.0f, -1, QueryTriggerInteraction::UseGlobal);
    // A miss still gives an array, of length 0, which a script can loop over without a null check.
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->get_Length(), 0);
}
} // namespace
