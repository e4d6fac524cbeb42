/*
 * Checks the class metadata the runtime keeps for script types, and the calls that go through it.
 * TypeOf gives the Class of a C++ type, from which the tests read fields, flags, parents and
 * methods; CreateInstance, InvokeMethod and RunConstructor then act on live objects. Many checks
 * compare pointers, since a type has one Class, one type object and one array class per rank.
 * CreateInstance leaves the constructor unrun, so objects start with zeroed fields unless New or
 * RunConstructor is used.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <cstring>

using namespace TestScripts;
using Moxtar::TypeOf;

namespace
{
class ObjectModel : public RuntimeTest
{
};

TEST_F(ObjectModel, FieldsKeepDeclarationOrderOffsetsTypesAndAttributes)
{
    Moxtar::Class* animal = TypeOf<Animal>();
    const auto& fields = animal->GetFields();
    // The lines below index the list, so a wrong count has to end the test here.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_STREQ(fields[0].m_Name, "m_Legs");
    EXPECT_STREQ(fields[1].m_Name, "m_Name");
    EXPECT_STREQ(fields[2].m_Name, "m_Speed");
    EXPECT_EQ(fields[0].GetType(), TypeOf<int32_t>());
    EXPECT_EQ(fields[1].GetType(), TypeOf<System::String>());
    // The attributes hold more than the access level, so the mask picks out those bits before
    // comparing.
    EXPECT_EQ(fields[1].m_Attributes & Moxtar::kFieldAccessMask, Moxtar::kFieldPrivate);
    EXPECT_TRUE(fields[1].HasAttribute(TypeOf<SerializeField>()));
    EXPECT_FALSE(fields[0].HasAttribute(TypeOf<SerializeField>()));

    Animal* object = static_cast<Animal*>(animal->CreateInstance());
    object->m_Name = u"Rex"_s;
    auto* bytes = reinterpret_cast<char*>(object);
    // The offset counts from the start of the object, header included, so adding it to the
    // object's address must land on the same member that C++ code uses.
    EXPECT_EQ(*reinterpret_cast<System::String**>(bytes + fields[1].m_Offset), object->m_Name);
}

TEST_F(ObjectModel, ValueTypeFieldOffsetsCountTheObjectHeader)
{
    const auto& fields = TypeOf<Point>()->GetFields();
    // A bare Point has no header, yet its field offsets are given as if it were boxed. Code that
    // works on the unboxed value has to subtract kObjectHeaderSize. GetValueSize leaves the header
    // out: two four-byte fields make 8.
    EXPECT_EQ(fields[0].m_Offset, Moxtar::kObjectHeaderSize);
    EXPECT_EQ(fields[1].m_Offset, Moxtar::kObjectHeaderSize + 4);
    EXPECT_EQ(TypeOf<Point>()->GetValueSize(), 8);
}

TEST_F(ObjectModel, EngineObjectKeepsInstanceIDAndCachedPointerAfterTheHeader)
{
    const auto& fields = TypeOf<EngineObject>()->GetFields();
    // Fixed numbers rather than kObjectHeaderSize, so a change to the header or to the field order
    // fails here.
    EXPECT_EQ(fields[0].m_Offset, 16);
    EXPECT_EQ(fields[1].m_Offset, 24);
    EXPECT_EQ(fields[1].GetType(), TypeOf<System::IntPtr>());
}

TEST_F(ObjectModel, ClassFlagsAndTypeCodes)
{
    EXPECT_TRUE(TypeOf<Point>()->IsValueType());
    EXPECT_EQ(TypeOf<Point>()->GetTypeCode(), Moxtar::kTypeValueType);
    EXPECT_TRUE(TypeOf<Mood>()->HasFlag(Moxtar::kClassEnum));
    EXPECT_EQ(TypeOf<Mood>()->GetEnumUnderlyingClass(), TypeOf<uint8_t>());
    EXPECT_TRUE(TypeOf<IWalker>()->HasFlag(Moxtar::kClassInterface));
    // An interface cannot be instantiated, and the call answers with null instead of raising.
    EXPECT_EQ(TypeOf<IWalker>()->CreateInstance(), nullptr);
    EXPECT_EQ(TypeOf<System::String>()->GetTypeCode(), Moxtar::kTypeString);
    EXPECT_EQ(TypeOf<float>()->GetTypeCode(), Moxtar::kTypeSingle);
    EXPECT_TRUE(TypeOf<Dog>()->HasAttribute(TypeOf<SerializeField>()));
    EXPECT_TRUE(TypeOf<System::Collections::Generic::List<int32_t>>()->HasFlag(Moxtar::kClassGenericInstance));
}

TEST_F(ObjectModel, SubclassTestCountsParentsAndInterfaces)
{
    EXPECT_TRUE(TypeOf<Dog>()->IsSubclassOf(TypeOf<Animal>()));
    EXPECT_TRUE(TypeOf<Dog>()->IsSubclassOf(TypeOf<IWalker>()));
    EXPECT_TRUE(TypeOf<Dog>()->IsSubclassOf(TypeOf<System::Object>()));
    EXPECT_FALSE(TypeOf<Animal>()->IsSubclassOf(TypeOf<Dog>()));
    // Dog adds the interface itself, so its parent does not count as a walker.
    EXPECT_FALSE(TypeOf<Animal>()->IsSubclassOf(TypeOf<IWalker>()));
    EXPECT_EQ(TypeOf<System::Object>()->GetParent(), nullptr);
}

TEST_F(ObjectModel, ImagesFindClassesByNamespaceAndName)
{
    EXPECT_EQ(Moxtar::Image::Find("Game.dll")->FindClass("Tests", "Dog"), TypeOf<Dog>());
    EXPECT_EQ(Moxtar::GetCoreLibrary()->FindClass("System", "Int32"), TypeOf<int32_t>());
    EXPECT_EQ(Moxtar::GetCoreLibrary()->FindClass("System.Collections", "Hashtable"),
              TypeOf<System::Collections::Hashtable>());
    // The class exists, but in another image and namespace; a failed lookup gives null.
    EXPECT_EQ(Moxtar::GetCoreLibrary()->FindClass("System", "Dog"), nullptr);
}

TEST_F(ObjectModel, OneTypeObjectPerClass)
{
    Dog* dog = static_cast<Dog*>(TypeOf<Dog>()->CreateInstance());
    System::Type* type = dog->GetType();
    EXPECT_EQ(type, TypeOf<Dog>()->GetTypeObject());
    EXPECT_EQ(type->m_TypeHandle, TypeOf<Dog>());
    // Type objects are compared by address, so a collection must neither drop nor replace the one
    // a class has handed out.
    Moxtar::CollectGarbage();
    EXPECT_EQ(TypeOf<Dog>()->GetTypeObject(), type);
    EXPECT_EQ(Moxtar::ToUTF8(type->get_FullName()), "Tests.Dog");
}

TEST_F(ObjectModel, ArrayClassesByElementAndRank)
{
    Moxtar::Class* ints = TypeOf<int32_t>()->GetArrayClass(1);
    // The same element and rank give the same class again, while another rank gives a different
    // one.
    EXPECT_EQ(ints, TypeOf<int32_t>()->GetArrayClass(1));
    EXPECT_NE(ints, TypeOf<int32_t>()->GetArrayClass(2));
    EXPECT_STREQ(ints->GetName(), "Int32[]");
    EXPECT_STREQ(TypeOf<int32_t>()->GetArrayClass(2)->GetName(), "Int32[,]");
    EXPECT_EQ(ints->GetElementClass(), TypeOf<int32_t>());
    EXPECT_EQ(ints->GetTypeCode(), Moxtar::kTypeArray);
    EXPECT_EQ(TypeOf<Moxtar::Array<int32_t>>(), ints);

    auto* array = Moxtar::Array<Point>::New(3);
    (*array)[2] = Point{1, 2};
    EXPECT_EQ(array->get_Length(), 3);
    // Elements lie unboxed one after another: with 8 bytes per Point, index 2 starts 16 bytes into
    // the data, and its y is the 2 stored above.
    EXPECT_EQ(reinterpret_cast<Point*>(array->GetData() + 2 * sizeof(Point))->y, 2.0f);
    // Index 3 equals the length, the first one out of range.
    EXPECT_THROW((*array)[3], Moxtar::ManagedException);
}

TEST_F(ObjectModel, InvokerUnboxesArgumentsAndBoxesTheResult)
{
    Moxtar::Class* animal = TypeOf<Animal>();
    Animal* object = static_cast<Animal*>(animal->CreateInstance());
    System::Exception* exception = nullptr;

    int32_t three = 3;
    // Each entry points to a raw value, not to a box. No count is passed to InvokeMethod, so the
    // array must have as many entries as the method has parameters.
    void* addLegs[] = {&three};
    System::Object* legs = Moxtar::InvokeMethod(animal->FindOwnMethod("AddLegs", 1), object, addLegs, &exception);
    EXPECT_EQ(Moxtar::Unbox<int32_t>(legs), 3);
    EXPECT_EQ(legs->GetClass(), TypeOf<int32_t>());

    Point point{1, 2};
    float factor = 2;
    void* scale[] = {&point, &factor};
    EXPECT_EQ(Moxtar::Unbox<float>(Moxtar::InvokeMethod(animal->FindOwnMethod("Scale", 2), object, scale, &exception)),
              6.0f);

    int32_t five = 5;
    void* twice[] = {&five};
    const Moxtar::Method* staticMethod = animal->FindOwnMethod("Twice", 1);
    EXPECT_TRUE(staticMethod->m_IsStatic);
    // A static method takes no target, so null is valid here.
    EXPECT_EQ(Moxtar::Unbox<int32_t>(Moxtar::InvokeMethod(staticMethod, nullptr, twice, &exception)), 10);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ObjectModel, AResultSlotTakesAValueThatFitsInPlaceOfABox)
{
    Moxtar::Class* animal = TypeOf<Animal>();
    Animal* object = static_cast<Animal*>(animal->CreateInstance());
    System::Exception* exception = nullptr;
    // Eight-byte alignment suits any primitive value the invoker may store in the slot.
    alignas(8) unsigned char slot[Moxtar::kUnboxedResultSize] = {};

    int32_t three = 3;
    void* addLegs[] = {&three};
    // Null here means that the value went into the slot, not that the call failed; the exception
    // pointer checked at the end tells the two apart.
    EXPECT_EQ(Moxtar::InvokeMethod(animal->FindOwnMethod("AddLegs", 1), object, addLegs, &exception, slot), nullptr);
    int32_t legs = 0;
    std::memcpy(&legs, slot, sizeof(legs));
    EXPECT_EQ(legs, 3);

    // Too large for the slot: boxed as without one.
    Point from{1, 2}, to{3, 4};
    void* join[] = {&from, &to};
    System::Object* segment = Moxtar::InvokeMethod(animal->FindOwnMethod("Join", 2), nullptr, join, &exception, slot);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(Moxtar::Unbox<Segment>(segment).to.y, 4.0f);
    // The slot still holds the 3 from the first call, so a boxed result leaves it untouched.
    EXPECT_EQ(std::memcmp(&legs, slot, sizeof(legs)), 0);

    // References come back as themselves.
    EXPECT_NE(Moxtar::InvokeMethod(animal->FindOwnMethod("Speak", 0), object, nullptr, &exception, slot), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ObjectModel, VirtualAndInterfaceMethodsResolveToTheOverride)
{
    Dog* dog = static_cast<Dog*>(TypeOf<Dog>()->CreateInstance());
    // Set by hand because CreateInstance runs no constructor and would leave it at 0.
    dog->m_Legs = 4;
    const Moxtar::Method* speak = TypeOf<Animal>()->FindOwnMethod("Speak", 0);
    EXPECT_EQ(TypeOf<Dog>()->ResolveVirtual(speak), TypeOf<Dog>()->FindOwnMethod("Speak", 0));
    System::Exception* exception = nullptr;
    // The method passed in is the one Animal declares; the invoker picks the override from the
    // target's class.
    auto* said = static_cast<System::String*>(Moxtar::InvokeMethod(speak, dog, nullptr, &exception));
    EXPECT_EQ(Moxtar::ToUTF8(said), "Woof");

    const Moxtar::Method* steps = TypeOf<IWalker>()->FindOwnMethod("Steps", 0);
    // An interface method resolves to the method of the class that implements it, so m_Class is
    // Dog and not IWalker.
    EXPECT_EQ(TypeOf<Dog>()->ResolveVirtual(steps)->m_Class, TypeOf<Dog>());
    EXPECT_EQ(Moxtar::Unbox<int32_t>(Moxtar::InvokeMethod(steps, dog, nullptr, &exception)), 8);
}

TEST_F(ObjectModel, ConstructorRunsOnlyWhenAsked)
{
    auto* animal = static_cast<Animal*>(TypeOf<Animal>()->CreateInstance());
    EXPECT_EQ(animal->m_Legs, 0);
    Moxtar::RunConstructor(animal);
    EXPECT_EQ(animal->m_Legs, 4);
    auto* dog = static_cast<Dog*>(TypeOf<Dog>()->CreateInstance());
    Moxtar::RunConstructor(dog);
    EXPECT_EQ(dog->m_Legs, 4) << "a class without a constructor runs its parent's";
    EXPECT_EQ(Moxtar::New<Animal>()->m_Legs, 4);
    // As gives null when the object is not of the class asked for, and the same object when it is.
    EXPECT_EQ(Moxtar::As<Dog>(Moxtar::New<Animal>()), nullptr);
    EXPECT_EQ(Moxtar::As<Animal>(dog), dog);
}

TEST_F(ObjectModel, BoxedValuesCompareAndPrintByValue)
{
    System::Object* a = Moxtar::Box<int32_t>(42);
    System::Object* b = Moxtar::Box<int32_t>(42);
    // Each Box call makes a new object, so equality has to come from the value and not from the
    // address.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    // The value is the same but the class differs, so an Int64 box never equals an Int32 one.
    EXPECT_FALSE(a->Equals(Moxtar::Box<int64_t>(42)));
    EXPECT_EQ(Moxtar::ToUTF8(a->ToString()), "42");
    EXPECT_EQ(Moxtar::ToUTF8(Moxtar::Box(true)->ToString()), "True");
}
} // namespace
