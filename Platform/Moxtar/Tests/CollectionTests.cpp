/*
 * Tests the runtime's List, Dictionary, Hashtable and ArrayList, both through C++ calls and the
 * way native code reaches them, by field offsets and by methods found in metadata. Script
 * exceptions arrive as Moxtar::ManagedException. Many keys are built afresh with NewString for a
 * lookup, so the dictionary must find them by text and not by object identity.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <cstring>
#include <vector>

using namespace TestScripts;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

namespace
{
class Collections : public RuntimeTest
{
};

// Fixes the layout that lets code read a list through raw offsets: the element array in field 1
// and the count one pointer further on. Reordering the fields of List breaks such readers.
TEST_F(Collections, ListKeepsItsElementArraySecondAndTheCountRightAfterIt)
{
    Moxtar::Class* klass = Moxtar::TypeOf<List<int32_t>>();
    EXPECT_STREQ(klass->GetName(), "List`1");
    EXPECT_EQ(klass->GetImage(), Moxtar::GetCoreLibrary());
    const auto& fields = klass->GetFields();
    // An ASSERT, because the next lines index the vector and must not run when it is too short.
    ASSERT_GE(fields.size(), 3u);
    EXPECT_STREQ(fields[1].m_Name, "_items");
    EXPECT_EQ(fields[1].GetType(), Moxtar::TypeOf<int32_t>()->GetArrayClass(1));

    List<int32_t>* list = List<int32_t>::New();
    for (int32_t i = 0; i < 10; ++i)
        list->Add(i * i);
    auto* bytes = reinterpret_cast<char*>(list);
    auto* items = *reinterpret_cast<Moxtar::Array<int32_t>**>(bytes + fields[1].m_Offset);
    int32_t count = *reinterpret_cast<int32_t*>(bytes + fields[1].m_Offset + sizeof(void*));
    EXPECT_EQ(count, 10);
    // The array may have spare room beyond the count, so its length is only bounded from below.
    EXPECT_GE(items->get_Length(), 10);
    EXPECT_EQ((*items)[9], 81);
}

TEST_F(Collections, ListEditsKeepOrder)
{
    List<System::String*>* list = List<System::String*>::New();
    list->Add(u"b"_s);
    list->Insert(0, u"a"_s);
    list->Add(u"c"_s);
    // A new object with the same text as the element, so Remove has to compare contents. The list
    // goes from a, b, c to a, c.
    EXPECT_TRUE(list->Remove(Moxtar::NewString("b")));
    EXPECT_FALSE(list->Contains(u"b"_s));
    ASSERT_EQ(list->get_Count(), 2);
    EXPECT_EQ(Moxtar::ToUTF8((*list)[1]), "c");
    // Index 2 equals the count and must be refused even if the array behind the list has room for
    // it.
    EXPECT_THROW((*list)[2], Moxtar::ManagedException);
    EXPECT_EQ(list->ToArray()->get_Length(), 2);
}

TEST_F(Collections, ListCapacityTakesAnyRoomForItsElementsButNoLess)
{
    List<int32_t>* list = List<int32_t>::New();
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i);
    list->set_Capacity(11);
    EXPECT_EQ(list->get_Capacity(), 11);
    // Exactly the count is the smallest capacity allowed. Going down to 4 would lose an element,
    // so that call raises and leaves the count at 5.
    list->set_Capacity(5);
    EXPECT_EQ(list->get_Capacity(), 5);
    EXPECT_EQ(std::vector<int32_t>(list->begin(), list->end()), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_THROW(list->set_Capacity(4), Moxtar::ManagedException);
    EXPECT_EQ(list->get_Count(), 5);
}

TEST_F(Collections, DictionaryAddsFindsRemovesAndGrows)
{
    auto* dictionary = Dictionary<System::String*, int32_t>::New();
    for (int32_t i = 0; i < 100; ++i)
        dictionary->Add(Moxtar::NewString(std::to_string(i).c_str()), i);
    // The test holds no variable for the keys, so the collector has to find them through the
    // dictionary's own storage.
    Moxtar::CollectGarbage();
    EXPECT_EQ(dictionary->get_Count(), 100);
    EXPECT_EQ(dictionary->get_Item(Moxtar::NewString("42")), 42);
    // Add refuses a key already present, while set_Item below accepts a new one.
    EXPECT_THROW(dictionary->Add(Moxtar::NewString("42"), 0), Moxtar::ManagedException);
    EXPECT_THROW(dictionary->get_Item(Moxtar::NewString("missing")), Moxtar::ManagedException);
    EXPECT_TRUE(dictionary->Remove(Moxtar::NewString("42")));
    EXPECT_FALSE(dictionary->ContainsKey(Moxtar::NewString("42")));
    dictionary->set_Item(Moxtar::NewString("new"), 7);
    int32_t value = 0;
    EXPECT_TRUE(dictionary->TryGetValue(Moxtar::NewString("new"), value));
    EXPECT_EQ(value, 7);
    // One key was removed and one added since the last count: 100 - 1 + 1 = 100.
    EXPECT_EQ(dictionary->get_Count(), 100);
}

TEST_F(Collections, DictionaryClearKeepsItsStorageAndForgetsEveryEntry)
{
    auto* dictionary = Dictionary<System::String*, int32_t>::New();
    for (int32_t i = 0; i < 20; ++i)
        dictionary->Add(Moxtar::NewString(std::to_string(i).c_str()), i);
    // Clear must also cope with a dictionary that has already lost an entry.
    dictionary->Remove(Moxtar::NewString("3"));
    int32_t* buckets = dictionary->m_Buckets;
    int32_t capacity = dictionary->m_Capacity;
    dictionary->Clear();
    EXPECT_EQ(dictionary->get_Count(), 0);
    EXPECT_FALSE(dictionary->ContainsKey(Moxtar::NewString("5")));
    // Adds as many entries as before under new keys, "100" to "119", so the old storage is enough
    // and must be kept. "119" holds 19, while the old key "19" must stay gone.
    for (int32_t i = 0; i < 20; ++i)
        dictionary->Add(Moxtar::NewString(std::to_string(i + 100).c_str()), i);
    EXPECT_EQ(dictionary->m_Buckets, buckets);
    EXPECT_EQ(dictionary->m_Capacity, capacity);
    EXPECT_EQ(dictionary->get_Count(), 20);
    EXPECT_EQ(dictionary->get_Item(Moxtar::NewString("119")), 19);
    EXPECT_FALSE(dictionary->ContainsKey(Moxtar::NewString("19")));
}

TEST_F(Collections, HashtableAndArrayListAsNativeCodeBuildsThem)
{
    Moxtar::Class* hashtableClass = Moxtar::GetCoreLibrary()->FindClass("System.Collections", "Hashtable");
    // CreateInstance does not stand in for the constructor, which is run as a step of its own.
    System::Object* table = hashtableClass->CreateInstance();
    Moxtar::RunConstructor(table);
    const Moxtar::Method* add = hashtableClass->FindOwnMethod("Add", 2);
    System::Exception* exception = nullptr;
    // Both parameters are objects, so the array holds the object pointers themselves and the
    // number goes in boxed.
    void* arguments[] = {Moxtar::NewString("key"), Moxtar::Box<int32_t>(5)};
    Moxtar::InvokeMethod(add, table, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    auto* hashtable = static_cast<System::Collections::Hashtable*>(table);
    EXPECT_EQ(Moxtar::Unbox<int32_t>(hashtable->get_Item(Moxtar::NewString("key"))), 5);

    Moxtar::Class* arrayListClass = Moxtar::GetCoreLibrary()->FindClass("System.Collections", "ArrayList");
    System::Object* list = arrayListClass->CreateInstance();
    Moxtar::RunConstructor(list);
    void* element[] = {Moxtar::Box<uint8_t>(9)};
    Moxtar::InvokeMethod(arrayListClass->FindOwnMethod("Add", 1), list, element, &exception);
    EXPECT_EQ(static_cast<System::Collections::ArrayList*>(list)->get_Count(), 1);

    // Collections made without running a constructor must still work: the first Add has to succeed
    // on the fields as CreateInstance leaves them.
    auto* withoutConstructor = static_cast<System::Collections::Hashtable*>(hashtableClass->CreateInstance());
    withoutConstructor->Add(Moxtar::Box<int32_t>(1), nullptr);
    EXPECT_EQ(withoutConstructor->get_Count(), 1);
    auto* bareList = static_cast<List<int32_t>*>(Moxtar::TypeOf<List<int32_t>>()->CreateInstance());
    // Equal iterators mean that a loop over the bare list runs no step.
    EXPECT_EQ(bareList->begin(), bareList->end());
    bareList->Clear();
    bareList->Add(3);
    EXPECT_EQ((*bareList)[0], 3);
}
} // namespace
