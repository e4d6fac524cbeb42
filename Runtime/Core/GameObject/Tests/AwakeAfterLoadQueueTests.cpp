#include "Runtime/Core/Objects/InstanceID.h"
#include "TestSupport/SceneTestSupport.h"

#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Objects/InstanceID.h"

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
    int GetClassID() const override { return kReportedClassID; }
    void AwakeAfterLoad(int mode) override
    {
        gAwakeOrder.push_back(m_Name + ":" + std::to_string(mode));
        DeleteObject(m_Victim);
    }

    std::string m_Name;
    int m_Order;
    Object* m_Victim = nullptr;
};

constexpr int kMoxtarBehaviourClassID = 114;
typedef AwakeRecorder<EditorExtension, EditorExtension::kClassID> AssetRecorder;
typedef AwakeRecorder<Component, kMoxtarBehaviourClassID> BehaviourRecorder;

template<class T>
T& Make(const char* name, int order = 0)
{
    T* object = new (AllocateObjectStorage(sizeof(T), kMemBaseObject)) T(name, order);
    Object::AllocateAndAssignInstanceID(object);
    return *object;
}

int BehaviourOrder(Object* behaviour)
{
    return static_cast<BehaviourRecorder*>(behaviour)->m_Order;
}

class AwakeQueueTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gAwakeOrder.clear();
        SetScriptExecutionOrderFunction(&BehaviourOrder);
    }
    void TearDown() override
    {
        SetScriptExecutionOrderFunction(nullptr);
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

    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(AwakeQueueTest, CategoriesFollowClassAndHierarchy)
{
    GameObject& root = MakeObject("Root");
    GameObject& child = MakeObject("Child");
    GameObject& rect = MakeObject("Rect", true);
    TransformOf(child).SetParent(&TransformOf(root), 0);

    struct Case
    {
        Object* object;
        int category;
    } cases[] = {
        {&TransformOf(root), 7},
        {&TransformOf(child), 6},
        {&TransformOf(rect), 3},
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
    BehaviourRecorder& a = Track(Make<BehaviourRecorder>("a", 0));
    BehaviourRecorder& b = Track(Make<BehaviourRecorder>("b", -5));
    BehaviourRecorder& c = Track(Make<BehaviourRecorder>("c", 0));
    AssetRecorder& asset = Track(Make<AssetRecorder>("asset"));
    ASSERT_GT(a.GetInstanceID(), c.GetInstanceID());
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{&c, &a, &asset, &b})
        queue.Add(*object);

    queue.AwakeAll(8);
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"asset:8", "b:8", "a:8", "c:8"}));

    gAwakeOrder.clear();
    queue.AwakeSortedByInstanceID();
    // Run-time IDs count down: the last made has the lowest ID.
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"asset:3", "c:3", "b:3", "a:3"}));
}

TEST_F(AwakeQueueTest, ClearedQueueAwakesNothing)
{
    AssetRecorder& asset = Track(Make<AssetRecorder>("asset"));
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    queue.Add(asset);
    queue.Clear();
    queue.AwakeAll(0);
    queue.AwakeSortedByInstanceID();
    EXPECT_TRUE(gAwakeOrder.empty());
}
