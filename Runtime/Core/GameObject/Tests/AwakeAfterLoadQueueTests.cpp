/*
 * Checks the order in which the awake queue wakes objects: by category, then for behaviours by
 * script execution order and instance ID. Recorder objects append "name:mode" to a shared list as
 * they awake, and the tests compare that list with the expected sequence. The fixture's fake
 * bridge answers the queue's questions about scripts from fields of the recorders, so no script
 * runtime is involved.
 */
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "TestSupport/FakeScriptingBridge.h"
#include "TestSupport/SceneTestSupport.h"

#include <new>

namespace
{
std::vector<std::string> gAwakeOrder;

// An object that records its awake and may destroy another object while awaking.
template<class Base, int kReportedClassID>
class AwakeRecorder : public Base
{
public:
    AwakeRecorder(const char* name, int order) : Base(kMemBaseObject), m_Name(name), m_Order(order) {}
    // The reported class ID, not the C++ type, decides how the queue treats a recorder:
    // ScriptRecorder and AssetRecorder share a base and differ only in this ID.
    int GetClassID() const override { return kReportedClassID; }
    void AwakeAfterLoad(int mode) override
    {
        gAwakeOrder.push_back(m_Name + ":" + std::to_string(mode));
        DeleteObject(m_Victim);
    }

    std::string m_Name;
    // A script's execution order.
    int m_Order;
    Object* m_Victim = nullptr;
    // A behaviour's script.
    InstanceID m_ScriptID = 0;
};

typedef AwakeRecorder<EditorExtension, EditorExtension::kClassID> AssetRecorder;
typedef AwakeRecorder<EditorExtension, ClassID::MoxtarScript> ScriptRecorder;
typedef AwakeRecorder<Component, ClassID::MoxtarBehaviour> BehaviourRecorder;

template<class T>
T& Make(const char* name, int order = 0)
{
    // The ID is assigned only after construction. Since run-time IDs count down, objects made
    // later get lower ones, and the expected orders below rely on that.
    T* object = new (AllocateObjectStorage(sizeof(T), kMemBaseObject)) T(name, order);
    Object::AllocateAndAssignInstanceID(object);
    return *object;
}

class AwakeQueueTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The list is global, so entries of an earlier test would otherwise show up in this one.
        gAwakeOrder.clear();
        // The script runtime as the queue asks it: a behaviour's script, a script's order.
        m_Bridge.behaviourScriptInstanceID = [](Object* behaviour) {
            return static_cast<BehaviourRecorder*>(behaviour)->m_ScriptID;
        };
        // The cast is unchecked: it relies on the queue asking only for objects that report the
        // script class ID.
        m_Bridge.getMoxtarScriptExecutionOrder = [](Object* script) {
            return static_cast<ScriptRecorder*>(script)->m_Order;
        };
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteObject(FindLiveObject(object->GetInstanceID()) == object ? object : nullptr);
        SceneTest::TearDown();
    }
    template<class T>
    T& Track(T& object)
    {
        m_Made.push_back(&object);
        return object;
    }
    // A behaviour bound to a new script of the execution order.
    BehaviourRecorder& MakeBehaviour(const char* name, int order)
    {
        BehaviourRecorder& behaviour = Track(Make<BehaviourRecorder>(name));
        // The script is made after its behaviour and takes an ID in between, but successive
        // behaviours still have descending IDs.
        behaviour.m_ScriptID = Track(Make<ScriptRecorder>("script", order)).GetInstanceID();
        return behaviour;
    }

    FakeScriptingBridge m_Bridge;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(AwakeQueueTest, CategoriesFollowClassAndHierarchy)
{
    GameObject& root = MakeObject("Root");
    GameObject& child = MakeObject("Child");
    GameObject& rect = MakeObject("Rect", true);
    GameObject& childRect = MakeObject("ChildRect", true);
    TransformOf(child).SetParent(&TransformOf(root), 0);
    TransformOf(childRect).SetParent(&TransformOf(rect), 0);

    // A Transform's category depends on its parent, 7 for a root and 6 for a child, while a
    // RectTransform gets 3 either way.
    struct Case
    {
        Object* object;
        int category;
    } cases[] = {
        {&TransformOf(root), 7},
        {&TransformOf(child), 6},
        {&TransformOf(rect), 3},
        {&TransformOf(childRect), 3},
        {&root, 6},
        {&Track(Make<AssetRecorder>("asset")), 1},
        {&Track(Make<BehaviourRecorder>("behaviour")), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeAfterLoadQueue::CategoryForClass(c.object->GetClassID(), *c.object), c.category)
            << c.object->GetName();
}

TEST_F(AwakeQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    // Neither object is tracked: the second is destroyed during the pass and the first is deleted
    // at the end of the test.
    AssetRecorder& first = Make<AssetRecorder>("first");
    AssetRecorder& second = Make<AssetRecorder>("second");
    first.m_Victim = &second;
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(first);
    queue.Add(second);

    queue.AwakeAll(4);
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"first:4"}));
    DeleteObject(&first);
}

TEST_F(AwakeQueueTest, BehavioursGoByExecutionOrderThenHigherInstanceIDFirst)
{
    BehaviourRecorder& a = MakeBehaviour("a", 0);
    BehaviourRecorder& b = MakeBehaviour("b", -5);
    BehaviourRecorder& c = MakeBehaviour("c", 0);
    BehaviourRecorder& late = MakeBehaviour("late", 5);
    AssetRecorder& asset = Track(Make<AssetRecorder>("asset"));
    ASSERT_GT(a.GetInstanceID(), c.GetInstanceID());
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    // Added in an order unlike either expected result, so insertion order alone cannot satisfy the
    // checks.
    for (Object* object : std::initializer_list<Object*>{&late, &c, &a, &asset, &b})
        queue.Add(*object);

    queue.AwakeAll(8);
    // The asset leads because category 1 comes before the behaviours' 10. Then the orders run -5,
    // 0, 0, 5, and the tie goes to "a", whose ID is higher than that of "c".
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"asset:8", "b:8", "a:8", "c:8", "late:8"}));

    gAwakeOrder.clear();
    // Nothing is added again: the queue keeps its entries after a pass. This one ignores category
    // and execution order, going by ascending ID with mode 3.
    queue.AwakeSortedByInstanceID();
    // Run-time IDs count down: the last made has the lowest ID.
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"asset:3", "late:3", "c:3", "b:3", "a:3"}));
}

// Only a live script asset gives an order: a behaviour without a script, with
// a script that is gone or with an object of another class in its place
// counts as order 0.
TEST_F(AwakeQueueTest, BehavioursWithoutAUsableScriptHaveOrderZero)
{
    BehaviourRecorder& scripted = MakeBehaviour("scripted", 1);
    BehaviourRecorder& none = MakeBehaviour("none", -9);
    none.m_ScriptID = 0;
    BehaviourRecorder& gone = MakeBehaviour("gone", -9);
    gone.m_ScriptID = -123456;
    BehaviourRecorder& asset = MakeBehaviour("asset", -9);
    // If this object's -9 were taken as a script order, "asset" would awake before "none" and
    // "gone", which count as 0.
    asset.m_ScriptID = Track(Make<AssetRecorder>("not a script", -9)).GetInstanceID();
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{&scripted, &none, &gone, &asset})
        queue.Add(*object);

    queue.AwakeAll(4);
    // Order 0 first, higher instance ID first among them.
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"none:4", "gone:4", "asset:4", "scripted:4"}));
}

TEST_F(AwakeQueueTest, ClearedQueueAwakesNothing)
{
    AssetRecorder& asset = Track(Make<AssetRecorder>("asset"));
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    queue.Add(asset);
    queue.Clear();
    // Both kinds of pass run, since each must find the queue empty after Clear.
    queue.AwakeAll(0);
    queue.AwakeSortedByInstanceID();
    EXPECT_TRUE(gAwakeOrder.empty());
}
