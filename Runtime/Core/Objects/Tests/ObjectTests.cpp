/*
 * Exercises the life of an object from creation through flags and event callbacks to the different
 * ways of deleting it. ProbeObject writes its clean-up and destructor calls into one shared log,
 * and the event callbacks can write there too, so a test can compare the whole order of steps as a
 * single string. The fixture clears that log before each test. Probes come from NewProbe, which
 * gives them an instance ID, and are ended through the deletion functions; plain EditorExtension
 * objects on the stack serve where no ID is needed.
 */
#include "TestSupport/FakeScriptingBridge.h"

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Records what happened to it, in order, into a shared log.
struct ProbeObject : EditorExtension
{
    static constexpr int kClassID = 305;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "ProbeObject";
    static constexpr bool kIsAbstract = false;

    // The log belongs to the class and not to the probe, because it must still be readable after
    // the probe has been destroyed.
    static std::string& Log()
    {
        static std::string log;
        return log;
    }

    using EditorExtension::EditorExtension;
    ~ProbeObject() override { Log() += "destructor;"; }
    int GetClassID() const override { return kClassID; }
    // Logs the ID and whether a lookup by that ID still finds the object; the bool prints as 1 or
    // 0.
    void CleanupBeforeDelete() override
    {
        Log() += "cleanup(" + std::to_string(GetInstanceID()) + "," +
                 std::to_string(FindLiveObject(GetInstanceID()) != nullptr) + ");";
    }
};

// Builds the probe in storage from AllocateObjectStorage, with the same label for storage and
// constructor, and gives it an ID. The caller owns the result and must end it with one of the
// deletion functions, not with a plain delete.
ProbeObject* NewProbe()
{
    ProbeObject* probe = new (AllocateObjectStorage(sizeof(ProbeObject), kMemBaseObject)) ProbeObject(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(probe);
    return probe;
}

struct ObjectTest : testing::Test
{
    void SetUp() override { ProbeObject::Log().clear(); }
};

void AppendA(void* log, Object*, int kind)
{
    *static_cast<std::string*>(log) += "A" + std::to_string(kind);
}
void AppendB(void* log, Object*, int kind)
{
    *static_cast<std::string*>(log) += "B" + std::to_string(kind);
}
void AppendC(void* log, Object*, int kind)
{
    *static_cast<std::string*>(log) += "C" + std::to_string(kind);
}
void RemoveSelf(void* log, Object* sender, int kind)
{
    *static_cast<std::string*>(log) += "R" + std::to_string(kind);
    // Takes out its own entry while InvokeEvent is still going through the callbacks. The same
    // user data has to be passed, since an entry is matched by function and data together.
    sender->RemoveEventCallback(&RemoveSelf, log);
}
// Ignores its user data, so the same function can be registered several times with different data
// and log alike.
void LogKindToProbe(void*, Object*, int kind)
{
    ProbeObject::Log() += "event" + std::to_string(kind) + ";";
}
} // namespace

TEST_F(ObjectTest, FreshObjectIsBlank)
{
    EditorExtension object(kMemBaseObject);
    // No ID was assigned to this stack object, so it reports 0.
    EXPECT_EQ(object.GetInstanceID(), 0);
    EXPECT_EQ(object.GetHideFlags(), 0);
    EXPECT_FALSE(object.IsPersistent());
    EXPECT_EQ(object.GetCachedScriptingObject(), nullptr);
    EXPECT_FALSE(object.HasEventCallback(&AppendA, nullptr));
    EXPECT_EQ(object.GetMemoryLabel(), kMemBaseObject);
    EXPECT_STREQ(object.GetName(), "");
}

TEST_F(ObjectTest, FlagFieldsDoNotDisturbEachOther)
{
    ProbeObject* probe = NewProbe();
    EXPECT_EQ(probe->GetRegisteredClassID(), ProbeObject::kClassID);
    probe->SetHideFlags(0x7F);
    // 0x7F has seven bits set but the field keeps six, giving 63. The seventh must be dropped, or
    // it would spill into a neighbouring field.
    EXPECT_EQ(probe->GetHideFlags(), 63);
    probe->SetIsPersistent(true);
    EXPECT_TRUE(probe->IsPersistent());
    EXPECT_EQ(probe->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(probe->GetRegisteredClassID(), ProbeObject::kClassID);
    probe->SetHideFlags(kHideFlagsDontUnloadUnusedAsset);
    probe->SetIsPersistent(false);
    // Setting replaces the earlier 63; the flags are not merged.
    EXPECT_EQ(probe->GetHideFlags(), 32);
    EXPECT_FALSE(probe->IsPersistent());
    EXPECT_EQ(probe->GetRegisteredClassID(), ProbeObject::kClassID);
    DeleteObject(probe);
}

TEST_F(ObjectTest, EventCallbacksRunNewestFirstAndMaySelfRemove)
{
    EditorExtension object(kMemBaseObject);
    std::string log;
    object.AddEventCallback(&AppendA, &log);
    object.AddEventCallback(&RemoveSelf, &log);
    object.AddEventCallback(&AppendB, &log);
    object.InvokeEvent(0);
    // The newest callback runs first. RemoveSelf disappears in the middle of the run, and AppendA
    // behind it must still be reached.
    EXPECT_EQ(log, "B0R0A0");
    EXPECT_FALSE(object.HasEventCallback(&RemoveSelf, &log));

    log.clear();
    object.InvokeEvent(1);
    EXPECT_EQ(log, "B1A1");

    // Only the entry matching both callback and user data goes.
    std::string other;
    object.AddEventCallback(&AppendC, &other);
    // AppendC was registered with &other, so this call finds no match and must leave the entry
    // alone.
    object.RemoveEventCallback(&AppendC, &log);
    EXPECT_TRUE(object.HasEventCallback(&AppendC, &other));
    object.RemoveEventCallback(&AppendC, &other);
    object.RemoveEventCallback(&AppendA, &log);
    object.RemoveEventCallback(&AppendB, &log);
    log.clear();
    object.InvokeEvent(0);
    EXPECT_EQ(log, "");
}

TEST_F(ObjectTest, DestroyStepsRunInOrder)
{
    FakeScriptingBridge bridge;
    bridge.UseScriptObjectRecords();
    ProbeObject* probe = NewProbe();
    InstanceID id = probe->GetInstanceID();
    ScriptingObjectPtr twin = bridge.NewScriptObject(probe, id);
    probe->SetCachedScriptingObject(twin);
    EXPECT_EQ(bridge.LiveHandleCount(), 1u);
    probe->AddEventCallback(&LogKindToProbe, nullptr);
    // The differing user data makes this a second entry, which is why the event appears twice in
    // the log.
    probe->AddEventCallback(&LogKindToProbe, &bridge);

    DeleteObject(probe);
    // Each callback gets kind 2 once, before clean-up, which runs outside the map.
    EXPECT_EQ(ProbeObject::Log(), "event2;event2;cleanup(" + std::to_string(id) + ",0);destructor;");
    EXPECT_EQ(PPtrToObject(id), nullptr);
    // The script-side twin outlives the object, so its ID and pointer back must be cleared and the
    // handle released.
    EXPECT_EQ(FakeScriptingBridge::Record(twin).instanceID, 0);
    EXPECT_EQ(FakeScriptingBridge::Record(twin).cachedPtr, nullptr);
    EXPECT_EQ(bridge.LiveHandleCount(), 0u);
}

TEST_F(ObjectTest, ScriptLinkWithoutRuntimeIsSkipped)
{
    ProbeObject* probe = NewProbe();
    int fakeTwin = 0;
    // No scripting bridge exists here, so the handle stays 0 and deletion must not write through
    // the pointer. The local integer would show such a write by no longer being 0.
    probe->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(&fakeTwin));
    EXPECT_EQ(probe->GetScriptingObjectHandle(), 0u);
    DeleteObject(probe);
    EXPECT_EQ(fakeTwin, 0);
}

// What these paths tell the persistent manager is tested with the manager;
// without one they only delete.
TEST_F(ObjectTest, ForgettingDestroyPathsDeleteObjectsWithoutAPersistentManager)
{
    ProbeObject* plain = NewProbe();
    ProbeObject* persistent = NewProbe();
    persistent->SetIsPersistent(true);
    // Taken before the deletion, as the object can't be asked afterwards.
    const InstanceID persistentID = persistent->GetInstanceID();
    DeleteObjectAndForgetPersistent(plain);
    DeleteObjectAndForgetPersistent(persistent);
    DeleteObjectAndForgetPersistent(nullptr);
    EXPECT_EQ(FindLiveObject(persistentID), nullptr);

    ProbeObject* byID = NewProbe();
    const InstanceID id = byID->GetInstanceID();
    DestroyObjectByInstanceID(id);
    // No live object has this ID, so the call must do nothing.
    DestroyObjectByInstanceID(-99998);
    EXPECT_EQ(FindLiveObject(id), nullptr);
    size_t destructors = 0;
    for (size_t at = ProbeObject::Log().find("destructor"); at != std::string::npos;
         at = ProbeObject::Log().find("destructor", at + 1))
        ++destructors;
    // One each for plain, persistent and byID; the null pointer and the unknown ID add none.
    EXPECT_EQ(destructors, 3u);
}

TEST_F(ObjectTest, DeletionIgnoresNull)
{
    DeleteObject(nullptr);
    DeleteObjectLocked(nullptr);
    DeleteObjectAfterDestroySteps(nullptr);
    EXPECT_EQ(ProbeObject::Log(), "");
}

TEST_F(ObjectTest, ImmediateDestructionFlag)
{
    EXPECT_FALSE(GetDisableImmediateDestruction());
    SetDisableImmediateDestruction(true);
    EXPECT_TRUE(GetDisableImmediateDestruction());
    // The flag outlives the test, so it is put back for tests that run later.
    SetDisableImmediateDestruction(false);
}
