#include "Platform/Moxtar/Liveness.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <algorithm>
#include <thread>
#include <vector>

using namespace TestScripts;
using System::Collections::Generic::List;

namespace
{
class GarbageCollector : public RuntimeTest
{
protected:
    void TearDown() override { Moxtar::SetCollectionStressInterval(0); }
};

Node* NewNode(int32_t value)
{
    auto* node = static_cast<Node*>(Moxtar::TypeOf<Node>()->CreateInstance());
    node->m_Value = value;
    return node;
}

System::Collections::IEnumerator* HoldInFrame(Node* node)
{
    co_yield nullptr;
    EXPECT_EQ(node->m_Value, 4);
}

// Holders of every kind; each keeps one node whose value says which.
struct Holders
{
    uint32_t handle;
    Moxtar::Array<Node*>* array;
    List<Node*>* list;
    System::Collections::IEnumerator* frame;
};

Holders MakeHolders()
{
    Holders holders;
    holders.handle = Moxtar::NewStrongHandle(NewNode(1));
    s_StaticRoot = NewNode(2);
    holders.array = Moxtar::Array<Node*>::New(1);
    (*holders.array)[0] = NewNode(3);
    holders.list = List<Node*>::New();
    holders.list->Add(NewNode(5));
    holders.frame = HoldInFrame(NewNode(4));
    return holders;
}

void ExpectHoldersIntact(Holders& holders)
{
    EXPECT_EQ(static_cast<Node*>(Moxtar::GetHandleTarget(holders.handle))->m_Value, 1);
    EXPECT_EQ(s_StaticRoot->m_Value, 2);
    EXPECT_EQ((*holders.array)[0]->m_Value, 3);
    EXPECT_EQ((*holders.list)[0]->m_Value, 5);
    EXPECT_TRUE(holders.frame->MoveNext());
}

// 1,000,000 small allocations, a full collection every 1,000: reachable
// objects survive, the rest is reclaimed (the heap stays small).
void Churn(int allocations, int collectEvery, Holders& holders)
{
    Node* chain = nullptr;
    for (int i = 1; i <= allocations; ++i)
    {
        Node* node = NewNode(i);
        if (i % 100 == 0)
        {
            node->m_Next = chain;
            chain = node;
        }
        if (i % 10000 == 0)
            chain = nullptr;
        if (collectEvery > 0 && i % collectEvery == 0)
            Moxtar::CollectGarbage();
    }
    EXPECT_EQ(static_cast<Node*>(Moxtar::GetHandleTarget(holders.handle))->m_Value, 1);
}

TEST_F(GarbageCollector, StressKeepsReachableObjectsAndReclaimsTheRest)
{
    Holders holders = MakeHolders();
    Churn(1000000, 1000, holders);
    EXPECT_LT(Moxtar::GetHeapSize(), 64u << 20);
    ExpectHoldersIntact(holders);
    Moxtar::FreeHandle(holders.handle);
}

TEST_F(GarbageCollector, HoldersSurviveWithTheCollectorForcedToRunOften)
{
    Moxtar::SetCollectionStressInterval(50);
    Holders holders = MakeHolders();
    Churn(100000, 0, holders);
    ExpectHoldersIntact(holders);
}

TEST_F(GarbageCollector, HandlesReleaseTheirTargetsWhenFreed)
{
    uint32_t handle = Moxtar::NewStrongHandle(NewNode(9));
    EXPECT_NE(handle, 0u);
    Moxtar::FreeHandle(handle);
    EXPECT_EQ(Moxtar::GetHandleTarget(handle), nullptr);
    Moxtar::FreeHandle(handle);
    EXPECT_EQ(Moxtar::GetHandleTarget(0), nullptr);
}

// Runs the body on a thread attached to the runtime for its duration.
template<class Body>
void OnAttachedWorker(Body body)
{
    std::thread worker([&body] {
        Moxtar::RuntimeThread* thread = Moxtar::AttachCurrentThread();
        body();
        Moxtar::DetachThread(thread);
    });
    worker.join();
}

// Finalizable objects made on a worker thread that then detaches: nothing on
// any stack refers to them, so a collection finds all of them unreachable.
// The main thread collects: a collection run on the worker, or on a later
// thread that runs on the stack the worker left, scans stale slots of that
// stack and can keep an object or two out of the count.
TEST_F(GarbageCollector, FinalizersRunOnlyAtTheMainThreadDrain)
{
    // What earlier tests or runs left unreachable is finalized first, so that
    // only this test's objects are counted.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    Finalizable::s_Finalized = 0;
    OnAttachedWorker([] {
        for (int i = 0; i < 200; ++i)
            Moxtar::TypeOf<Finalizable>()->CreateInstance();
    });
    EXPECT_EQ(Finalizable::s_Finalized, 0);
    Moxtar::CollectGarbage();
    EXPECT_EQ(Finalizable::s_Finalized, 0) << "collection queues finalizers, it does not run them";
    OnAttachedWorker([] { EXPECT_EQ(Moxtar::RunPendingFinalizers(), 0) << "refused off the main thread"; });
    EXPECT_EQ(Finalizable::s_Finalized, 0);
    int ran = Moxtar::RunPendingFinalizers();
    EXPECT_EQ(ran, 200);
    EXPECT_EQ(Finalizable::s_Finalized, 200);
    EXPECT_EQ(Finalizable::s_FinalizedOffMainThread, 0);
}

TEST_F(GarbageCollector, UnattachedThreadIsRefused)
{
    void* memory = reinterpret_cast<void*>(1);
    System::Exception* exception = nullptr;
    System::Object* result = reinterpret_cast<System::Object*>(1);
    std::thread([&] {
        memory = Moxtar::AllocateMemory(64, true);
        result =
            Moxtar::InvokeMethod(Moxtar::TypeOf<Animal>()->FindOwnMethod("Twice", 1), nullptr, nullptr, &exception);
    }).join();
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(result, nullptr);
}

TEST_F(GarbageCollector, ThreadThatEndsAttachedIsDetachedForTheNextCollection)
{
    std::thread([] {
        Moxtar::AttachCurrentThread();
        EXPECT_NE(Moxtar::NewString("made before the thread ends"), nullptr);
    }).join();
    Moxtar::CollectGarbage();
    EXPECT_EQ(Moxtar::CurrentThread()->m_IsMain, true);
}

void CollectBatch(System::Object** objects, int count, void* userData)
{
    auto* found = static_cast<std::vector<int32_t>*>(userData);
    for (int i = 0; i < count; ++i)
        found->push_back(static_cast<Node*>(objects[i])->m_Value);
}

TEST_F(GarbageCollector, LivenessWalkReportsReachableObjectsOfTheFilterClass)
{
    s_StaticRoot = NewNode(1);
    s_StaticRoot->m_Next = NewNode(2);
    auto* root = List<System::Object*>::New();
    root->Add(NewNode(3));
    root->Add(Moxtar::NewString("not a node"));
    root->Add(Moxtar::ToObject(HoldInFrame(NewNode(4))));
    std::vector<int32_t> found;
    Moxtar::LivenessWalk* walk =
        Moxtar::BeginLivenessWalk(Moxtar::TypeOf<Node>(), 2, CollectBatch, &found, nullptr, nullptr);
    Moxtar::LivenessFromStatics(walk);
    Moxtar::LivenessFromRoot(root, walk);
    Moxtar::LivenessFromRoot(s_StaticRoot, walk);
    Moxtar::EndLivenessWalk(walk);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{1, 2, 3, 4}));
}

// The unused-asset collector follows what each reported object references
// while the walk goes on: each step hands over what it found before it
// returns, however large the batch may grow.
TEST_F(GarbageCollector, EachLivenessStepHandsOverWhatItFoundBeforeItReturns)
{
    s_StaticRoot = NewNode(1);
    auto* root = List<System::Object*>::New();
    root->Add(NewNode(2));
    std::vector<int32_t> found;
    Moxtar::LivenessWalk* walk =
        Moxtar::BeginLivenessWalk(Moxtar::TypeOf<Node>(), 1000, CollectBatch, &found, nullptr, nullptr);
    Moxtar::LivenessFromStatics(walk);
    EXPECT_NE(std::find(found.begin(), found.end(), 1), found.end());
    Moxtar::LivenessFromRoot(root, walk);
    EXPECT_NE(std::find(found.begin(), found.end(), 2), found.end());
    const size_t reported = found.size();
    Moxtar::EndLivenessWalk(walk);
    s_StaticRoot = nullptr;
    EXPECT_EQ(found.size(), reported);
}

// A static field of an array type that nothing has built: the walk over the
// static fields builds it when it asks for the field's type.
class LateElement : public System::Object
{
};

class LateHolder : public System::Object
{
public:
    static inline Moxtar::Array<LateElement*>* s_Elements = nullptr;
};

const auto s_LateElement = Moxtar::ClassBuilder<LateElement>("Game.dll", "Tests", "LateElement");
const auto s_LateHolder = Moxtar::ClassBuilder<LateHolder>("Game.dll", "Tests", "LateHolder")
                              .StaticField("s_Elements", &LateHolder::s_Elements);

TEST_F(GarbageCollector, AClassBuiltWhileTheWalkReadsTheStaticFieldsLeavesTheWalkSound)
{
    // The list of classes full, so that the class built during the walk
    // moves it (in the first run of the process).
    const std::vector<Moxtar::Class*>& classes = Moxtar::GetAllClasses();
    while (classes.size() < classes.capacity())
        Moxtar::Detail::CreateClass("Game.dll", "Tests", "Filler", false);
    s_StaticRoot = NewNode(7);
    std::vector<int32_t> found;
    Moxtar::LivenessWalk* walk =
        Moxtar::BeginLivenessWalk(Moxtar::TypeOf<Node>(), 2, CollectBatch, &found, nullptr, nullptr);
    Moxtar::LivenessFromStatics(walk);
    Moxtar::EndLivenessWalk(walk);
    s_StaticRoot = nullptr;
    EXPECT_NE(std::find(found.begin(), found.end(), 7), found.end());
}
} // namespace
