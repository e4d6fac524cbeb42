/*
 * Tests iterators written as C++ coroutines: stepping, locals that live across collections,
 * exceptions, and calls through metadata. CountThree counts its resumptions through a pointer, so
 * the caller's counter must outlive the iterator.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

using namespace TestScripts;
using System::Collections::IEnumerator;

namespace
{
class Coroutines : public RuntimeTest
{
};

IEnumerator* CountThree(int32_t* resumed)
{
    // Locals that must survive collections between steps.
    System::String* name = Moxtar::NewString("kept in the frame");
    Node* node = static_cast<Node*>(Moxtar::TypeOf<Node>()->CreateInstance());
    node->m_Value = 7;
    for (int32_t i = 0; i < 3; ++i)
    {
        co_yield Moxtar::Box(i);
        // Runs at the next MoveNext, not at the yield. The fourth MoveNext makes the third
        // increment and then returns false, so `steps` and `resumed` both end at 3.
        ++*resumed;
        EXPECT_EQ(Moxtar::ToUTF8(name), "kept in the frame");
        EXPECT_EQ(node->m_Value, 7);
    }
}

// Allocates enough to fill blocks a collection has just freed. Had the frame's string or node been
// freed by mistake, it would likely be overwritten and the checks in CountThree would fail.
void MakeGarbage()
{
    for (int i = 0; i < 20000; ++i)
        Moxtar::NewString("garbage that reuses freed blocks");
}

TEST_F(Coroutines, YieldsThreeTimesAndLocalsSurviveFullCollections)
{
    int32_t resumed = 0;
    IEnumerator* iterator = CountThree(&resumed);
    int32_t steps = 0;
    while (iterator->MoveNext())
    {
        EXPECT_EQ(Moxtar::Unbox<int32_t>(iterator->get_Current()), steps);
        ++steps;
        Moxtar::CollectGarbage();
        MakeGarbage();
        Moxtar::CollectGarbage();
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(resumed, 3);
    // A finished iterator keeps answering false.
    EXPECT_FALSE(iterator->MoveNext());
}

IEnumerator* ThrowAfterOne()
{
    co_yield nullptr;
    Moxtar::ThrowInvalidOperation("stop");
}

TEST_F(Coroutines, ExceptionLeavesThroughMoveNextAndEndsTheIterator)
{
    // Making the iterator raises nothing; the exception comes out of the second MoveNext, once the
    // body goes on past its yield.
    IEnumerator* iterator = ThrowAfterOne();
    EXPECT_TRUE(iterator->MoveNext());
    EXPECT_EQ(iterator->get_Current(), nullptr);
    EXPECT_THROW(iterator->MoveNext(), Moxtar::ManagedException);
    EXPECT_FALSE(iterator->MoveNext());
}

TEST_F(Coroutines, MoveNextRunsThroughTheInterfaceMetadata)
{
    int32_t resumed = 0;
    IEnumerator* iterator = CountThree(&resumed);
    System::Object* object = Moxtar::ToObject(iterator);
    const Moxtar::Method* moveNext = Moxtar::TypeOf<IEnumerator>()->FindOwnMethod("MoveNext", 0);
    // The method found on the interface must be resolved to the object's own class before it is
    // invoked.
    const Moxtar::Method* resolved = object->GetClass()->ResolveVirtual(moveNext);
    System::Exception* exception = nullptr;
    EXPECT_TRUE(Moxtar::Unbox<bool>(Moxtar::InvokeMethod(resolved, object, nullptr, &exception)));
    EXPECT_TRUE(object->GetClass()->IsSubclassOf(Moxtar::TypeOf<IEnumerator>()));
    EXPECT_THROW(iterator->Reset(), Moxtar::ManagedException);
}
} // namespace
