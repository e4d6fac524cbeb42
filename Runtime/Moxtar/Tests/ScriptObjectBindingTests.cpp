/*
 * Checks the two-way link between an engine object and its script object. The script side stores
 * an instance ID and a native pointer; the engine side keeps a GC handle and a cached pointer to
 * the script object. The tests follow that link from the first request, which makes the script
 * object, through a second binding attempt and requests from two threads, to the deletion of the
 * engine object, which clears the script side. The last test covers native records, where a handle
 * slot takes the place of the engine object.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <thread>

namespace ScriptObjectBindingTests
{
using namespace BridgeScripts;
using Moxtar::TypeOf;

namespace
{
using Binding = BridgeTest;

// The script side of a native record: its first field points at the record's slot.
class Wrapper : public System::Object
{
public:
    // Has to stay the first field: the wrapper test reads it at kObjectHeaderSize from the start
    // of the object.
    void* m_Record;
};
const auto s_Wrapper = Moxtar::ClassBuilder<Wrapper>("Game.dll", "Tests", "Wrapper");

// The cast is unchecked, so the object must be of a class derived from EngineObject. It lets a
// test read the fields directly and compare them with what the accessor functions return.
EngineObject* Twin(ScriptObject* object)
{
    return static_cast<EngineObject*>(object);
}

TEST_F(Binding, FirstRequestMakesTheScriptObjectOfTheClassAndBindsBothSides)
{
    ScopedObject<Transform> transform;
    ScriptObject* twin = GetOrCreateScriptObject(transform.object);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(ScriptObjectClass(twin), TypeOf<EngineTransform>());
    EXPECT_EQ(Twin(twin)->m_InstanceID, transform->GetInstanceID()) << "right after the header";
    EXPECT_EQ(Twin(twin)->m_CachedPtr, transform.object);
    EXPECT_EQ(ScriptObjectInstanceID(twin), transform->GetInstanceID());
    EXPECT_EQ(ScriptObjectCachedPtr(twin), transform.object);
    EXPECT_EQ(transform->GetCachedScriptingObject(), reinterpret_cast<ScriptingObjectPtr>(twin));
    EXPECT_EQ(ScriptGCHandleTarget(transform->GetScriptingObjectHandle()), twin) << "kept alive by the engine object";

    EXPECT_EQ(GetOrCreateScriptObject(transform.object), twin);
    EXPECT_EQ(ScriptObjectForInstanceID(transform->GetInstanceID()), twin);
    EXPECT_EQ(GetScriptingBridge().GetOrCreateScriptObject(transform.object),
              reinterpret_cast<ScriptingObjectPtr>(twin))
        << "the engine core asks through the bridge";
}

TEST_F(Binding, BindingToAnAlreadyBoundObjectKeepsTheFirstAndLeavesTheNewOneUnbound)
{
    ScopedObject<Transform> transform;
    ScriptObject* first = ScriptObjectNew(TypeOf<EngineTransform>());
    ScriptObject* second = ScriptObjectNew(TypeOf<EngineTransform>());
    EXPECT_EQ(BindScriptObject(first, transform.object), first);
    // A refused binding returns the object that was bound first, so a caller can go on with the
    // result in place of its own object.
    EXPECT_EQ(BindScriptObject(second, transform.object), first);
    EXPECT_EQ(ScriptObjectInstanceID(second), 0);
    EXPECT_EQ(ScriptObjectCachedPtr(second), nullptr);
}

TEST_F(Binding, DestroyedObjectLeavesItsScriptObjectWithIDZeroAndNoNative)
{
    ScopedObject<Transform> kept;
    Object* transform = kept.object;
    // The scope gives up the object here because the test deletes it itself, and the scope must
    // not be left with a pointer to a deleted object.
    kept.object = nullptr;
    ScriptObject* twin = GetOrCreateScriptObject(transform);
    // Read before the deletion, since the transform can't be asked for its handle afterwards.
    const uint32_t handle = transform->GetScriptingObjectHandle();
    DeleteObject(transform);
    EXPECT_EQ(ScriptObjectInstanceID(twin), 0);
    EXPECT_EQ(ScriptObjectCachedPtr(twin), nullptr);
    EXPECT_EQ(ScriptGCHandleTarget(handle), nullptr) << "the handle is freed";
}

TEST_F(Binding, NullAndUnknownGiveNull)
{
    EXPECT_EQ(ScriptObjectInstanceID(nullptr), 0);
    EXPECT_EQ(ScriptObjectCachedPtr(nullptr), nullptr);
    EXPECT_EQ(GetOrCreateScriptObject(nullptr), nullptr);
    EXPECT_EQ(ScriptObjectForInstanceID(0), nullptr);
    EXPECT_EQ(NewScriptObjectForClassID(100000), nullptr) << "an ID the table does not cover walks to class 0";
    // The ID asked for is looked up, Object's own too.
    ScriptObject* object = NewScriptObjectForClassID(ClassID::Object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ScriptObjectClass(object), TypeOf<EngineObject>());

    // Without a scripting manager no class has a script class.
    DeleteObject(m_Manager);
    // m_Manager belongs to the fixture, so it is cleared to keep later code from using the deleted
    // manager.
    m_Manager = nullptr;
    ScopedObject<Transform> transform;
    EXPECT_EQ(GetOrCreateScriptObject(transform.object), nullptr);
    EXPECT_EQ(transform->GetCachedScriptingObject(), nullptr);
}

TEST_F(Binding, ThreadsAskingAtOnceShareOneBinding)
{
    ScopedObject<Transform> transform;
    // Each thread writes its own element, and the array is read only after both joins, so it needs
    // no lock.
    ScriptObject* seen[2] = {};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
    {
        threads[i] = std::thread([&, i] {
            // A thread has to be attached to the script domain before it makes script objects, and
            // detached before it ends.
            AttachScriptThread(ScriptDomainGet());
            seen[i] = GetOrCreateScriptObject(transform.object);
            DetachScriptThread();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(GetOrCreateScriptObject(transform.object), seen[0]);
}

TEST_F(Binding, WrapperOfANativeRecordIsReusedAndPointsBackAtItsSlot)
{
    // Zero stands for a record without a wrapper. The wrapper stores the address of this variable,
    // so the variable has to outlive the use of the wrapper.
    ScriptGCHandle slot = 0;
    EXPECT_EQ(GetOrCreateScriptWrapper(nullptr, TypeOf<Wrapper>()), nullptr);
    ScriptObject* wrapper = GetOrCreateScriptWrapper(&slot, TypeOf<Wrapper>());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(ScriptGCHandleTarget(slot), wrapper);
    // Skips the object header to reach the first field, which must hold the address of the slot
    // and not the handle value in it.
    EXPECT_EQ(*reinterpret_cast<ScriptGCHandle**>(reinterpret_cast<char*>(wrapper) + Moxtar::kObjectHeaderSize), &slot);
    EXPECT_EQ(GetOrCreateScriptWrapper(&slot, TypeOf<Wrapper>()), wrapper);

    // A slot whose handle no longer has a target gets a new object.
    ScriptGCHandleFree(slot);
    ScriptObject* renewed = GetOrCreateScriptWrapper(&slot, TypeOf<Wrapper>());
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed, wrapper);
    EXPECT_EQ(ScriptGCHandleTarget(slot), renewed);
    // The slot is a local variable, so the test itself has to release the handle of the renewed
    // wrapper.
    ScriptGCHandleFree(slot);
}
} // namespace
} // namespace ScriptObjectBindingTests
