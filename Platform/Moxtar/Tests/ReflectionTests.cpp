/*
 * Checks the runtime's reflection against a small family of classes registered in this namespace:
 * finding methods, invoking them by name, binding delegates, resolving type names, making custom
 * attributes and recording stack traces. The ClassBuilder constants register the classes during
 * static initialization, before a test asks for them through TypeOf. Several script methods write
 * what they received to a shared log, so a test can tell which overload ran and how its argument
 * was converted. The fixture starts the runtime and empties that log before each test.
 */
#include "Platform/Moxtar/Reflection.h"
#include "Platform/Moxtar/StackTrace.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <string>
#include <vector>

using namespace TestScripts;
using Moxtar::TypeOf;
using System::Reflection::BindingFlags;

namespace
{
enum class Level : int32_t
{
    Low = 1,
    High = 7,
};

// Holds the log that script methods append to and tests read. As a function-local static it is
// built on first use and lives until the process ends, so entries stay until SetUp clears them.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class Label : public System::Attribute
{
public:
    void _ctor(System::String* text) { m_Text = text; }
    System::String* m_Text;
};
class Marker : public System::Attribute
{
};

class Base : public System::Object
{
public:
    // Together with Derived's Take(Object) this puts one name with two parameter types at two
    // levels of the hierarchy, which shows whether a lookup prefers the exact match or the more
    // derived class.
    void Take(int64_t) { Calls().push_back("Base.Take(Int64)"); }
    void Widen(int64_t value) { Calls().push_back("Base.Widen " + std::to_string(value)); }
    void SetLevel(Level level) { Calls().push_back("Base.SetLevel " + std::to_string(int(level))); }
    void Place(Point point) { Calls().push_back("Base.Place " + std::to_string(point.x + point.y)); }
    int32_t Count() { return 3; }
    static int32_t Twice(int32_t value) { return value * 2; }
    // Registered so that a lookup has a by-reference parameter to refuse when it is offered a
    // plain Int32.
    void Swap(int32_t&) {}
};

class Derived : public Base
{
public:
    void Take(System::Object*) { Calls().push_back("Derived.Take(Object)"); }
    void Name(System::String*) { Calls().push_back("Derived.Name"); }
};

const auto s_Label = Moxtar::ClassBuilder<Label>("Game.dll", "Reflect", "Label").Parent<System::Attribute>();
const auto s_Marker = Moxtar::ClassBuilder<Marker>("Game.dll", "Reflect", "Marker").Parent<System::Attribute>();
const auto s_Level = Moxtar::ClassBuilder<Level>("Game.dll", "Reflect", "Level");
// The attribute is given as a factory, not as a finished Label, because this line runs during
// static initialization, before SetUp has started the runtime.
const auto s_Base = Moxtar::ClassBuilder<Base>("Game.dll", "Reflect", "Base")
                        .Attribute<Label>([]() -> System::Object* { return Moxtar::New<Label>(u"base"_s); })
                        .Method<static_cast<void (Base::*)(int64_t)>(&Base::Take)>("Take")
                        .Method<&Base::Widen>("Widen")
                        .Method<&Base::SetLevel>("SetLevel")
                        .Method<&Base::Place>("Place")
                        .Method<&Base::Count>("Count")
                        .Method<&Base::Twice>("Twice")
                        .Method<&Base::Swap>("Swap");
// The order of the attributes matters: the attribute test expects "first" before "second", with
// the Marker between them left out by its filter.
const auto s_Derived = Moxtar::ClassBuilder<Derived>("Game.dll", "Reflect", "Derived")
                           .Parent<Base>()
                           .Attribute<Label>([]() -> System::Object* { return Moxtar::New<Label>(u"first"_s); })
                           .Attribute<Marker>()
                           .Attribute<Label>([]() -> System::Object* { return Moxtar::New<Label>(u"second"_s); })
                           .Method<static_cast<void (Derived::*)(System::Object*)>(&Derived::Take)>("Take")
                           .Method<&Derived::Name>("Name");

class Reflection : public RuntimeTest
{
protected:
    // The runtime is started first; clearing the log then keeps calls recorded by an earlier test
    // out of this one's comparisons.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        Calls().clear();
    }

    // Looks the method up from the target's run-time type, so a Derived object also reaches the
    // instance methods of Base. A null argument means a call without arguments and passes no array
    // at all; a test that wants to pass null as an argument has to build the array itself.
    static System::Object* Invoke(System::Object* target, const char* name, System::Object* argument,
                                  int32_t flags = BindingFlags::InvokeMethod | BindingFlags::Instance |
                                                  BindingFlags::Public | BindingFlags::NonPublic)
    {
        Moxtar::Array<System::Object*>* args = nullptr;
        if (argument != nullptr)
        {
            args = Moxtar::Array<System::Object*>::New(1);
            (*args)[0] = argument;
        }
        return target->GetType()->InvokeMember(Moxtar::NewString(name), flags, nullptr, target, args);
    }
};

TEST_F(Reflection, MethodLookupPrefersExactParametersThenTheFirstThatAcceptsFromTheMostDerivedClass)
{
    constexpr int32_t kInstance = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
    // NonPublic alone is enough to find Twice here, and a later test invokes it with Public alone,
    // so either visibility flag will do. The last row of the table has neither and finds nothing.
    constexpr int32_t kStatic = BindingFlags::Static | BindingFlags::NonPublic;
    // A null argument stands for a lookup with no parameters, and a null declaring class for a
    // lookup that must fail. Otherwise declaring and parameter together identify the one method
    // expected.
    struct Case
    {
        Moxtar::Class* klass;
        const char* name;
        int32_t flags;
        Moxtar::Class* argument;
        Moxtar::Class* declaring;
        Moxtar::Class* parameter;
    };
    // For example, Take with an Int32 on Derived has no exact match. Derived's Take(Object) and
    // Base's Take(Int64) both accept it, and the Derived one is chosen; starting from Base, only
    // the widening to Int64 is left. With an Int64 the exact Base method wins even from Derived.
    const Case cases[] = {
        // Exact parameters anywhere in the hierarchy win over accepting ones.
        {TypeOf<Derived>(), "Take", kInstance, TypeOf<int64_t>(), TypeOf<Base>(), TypeOf<int64_t>()},
        // Otherwise the most derived class's method that accepts the type.
        {TypeOf<Derived>(), "Take", kInstance, TypeOf<int32_t>(), TypeOf<Derived>(), TypeOf<System::Object>()},
        {TypeOf<Base>(), "Take", kInstance, TypeOf<int32_t>(), TypeOf<Base>(), TypeOf<int64_t>()},
        {TypeOf<Derived>(), "Take", kInstance, TypeOf<System::String>(), TypeOf<Derived>(), TypeOf<System::Object>()},
        // No narrowing, no by-reference parameters.
        {TypeOf<Base>(), "Widen", kInstance, TypeOf<double>(), nullptr, nullptr},
        {TypeOf<Base>(), "Swap", kInstance, TypeOf<int32_t>(), nullptr, nullptr},
        // Static methods of the class itself, by the static flag only.
        {TypeOf<Base>(), "Twice", kStatic, TypeOf<int32_t>(), TypeOf<Base>(), TypeOf<int32_t>()},
        {TypeOf<Base>(), "Twice", kInstance, TypeOf<int32_t>(), nullptr, nullptr},
        {TypeOf<Derived>(), "Twice", kStatic, TypeOf<int32_t>(), nullptr, nullptr},
        // Constructors are not methods to a lookup by name.
        {TypeOf<Animal>(), ".ctor", kInstance, nullptr, nullptr, nullptr},
        // Neither public nor non-public: nothing.
        {TypeOf<Derived>(), "Take", BindingFlags::Instance, TypeOf<int64_t>(), nullptr, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.klass->GetName()) + "." + test.name);
        const int count = test.argument != nullptr ? 1 : 0;
        const Moxtar::Method* method = Moxtar::FindMethod(test.klass, test.name, test.flags, &test.argument, count);
        // The rows that expect no method stop here, since the checks below dereference the result.
        if (test.declaring == nullptr)
        {
            EXPECT_EQ(method, nullptr);
            continue;
        }
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->m_Class, test.declaring);
        EXPECT_EQ(method->GetParameterType(0), test.parameter);
    }
    EXPECT_TRUE(Moxtar::IsPrimitive(TypeOf<int32_t>()));
    EXPECT_TRUE(Moxtar::IsPrimitive(TypeOf<bool>()));
    // An enum does not count as primitive, even though Level is stored as an Int32.
    EXPECT_FALSE(Moxtar::IsPrimitive(TypeOf<Level>()));
    EXPECT_FALSE(Moxtar::IsPrimitive(TypeOf<Point>()));
    EXPECT_FALSE(Moxtar::IsPrimitive(TypeOf<System::String>()));
}

TEST_F(Reflection, InvocationByNameConvertsArgumentsTheBinderAccepts)
{
    Derived* target = Moxtar::New<Derived>();
    // The boxed Int32 is widened with its sign kept, so -5 arrives as the Int64 -5. The Byte below
    // is extended as unsigned, so 200 stays 200 and does not turn into -56.
    Invoke(target, "Widen", Moxtar::Box<int32_t>(-5));
    Invoke(target, "Widen", Moxtar::Box<uint8_t>(200));
    Invoke(target, "SetLevel", Moxtar::Box(Level::High));
    // A plain Int32 is accepted for Level because it is the enum's underlying type; the next test
    // shows that an Int64 is not.
    Invoke(target, "SetLevel", Moxtar::Box<int32_t>(1));
    // The struct is unboxed and passed by value: 1.5 + 2.0 gives 3.5, which std::to_string prints
    // with six decimals.
    Invoke(target, "Place", Moxtar::Box(Point{1.5f, 2.0f}));
    Invoke(target, "Take", Moxtar::Box<int32_t>(1));
    Invoke(target, "Name", u"text"_s);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Base.Widen -5", "Base.Widen 200", "Base.SetLevel 7", "Base.SetLevel 1",
                                        "Base.Place 3.500000", "Derived.Take(Object)", "Derived.Name"}));
    EXPECT_EQ(Moxtar::Unbox<int32_t>(Invoke(target, "Count", nullptr)), 3);

    // A null argument is the zero value of a value parameter.
    auto* nullArgument = Moxtar::Array<System::Object*>::New(1);
    // The array has one element that is left null, so the call does pass an argument. The Invoke
    // helper cannot express this, as it turns null into an empty argument list.
    target->GetType()->InvokeMember(u"Widen"_s,
                                    BindingFlags::InvokeMethod | BindingFlags::Instance | BindingFlags::Public, nullptr,
                                    target, nullArgument);
    EXPECT_EQ(Calls().back(), "Base.Widen 0");

    auto* twentyOne = Moxtar::Array<System::Object*>::New(1);
    (*twentyOne)[0] = Moxtar::Box<int16_t>(21);
    // A static method is invoked through the type object of its own class, with no target. The
    // Int16 21 is widened to the Int32 parameter, and the result comes back boxed as 42.
    System::Object* twice = TypeOf<Base>()->GetTypeObject()->InvokeMember(
        u"Twice"_s, BindingFlags::InvokeMethod | BindingFlags::Static | BindingFlags::Public, nullptr, nullptr,
        twentyOne);
    EXPECT_EQ(Moxtar::Unbox<int32_t>(twice), 42);
}

TEST_F(Reflection, InvocationByNameRaisesWhenNoMethodTakesTheArguments)
{
    Derived* target = Moxtar::New<Derived>();
    struct Case
    {
        const char* name;
        System::Object* argument;
        int32_t flags;
    };
    constexpr int32_t kInvokeInstance = BindingFlags::InvokeMethod | BindingFlags::Instance | BindingFlags::Public;
    // Each row fails for its own reason: Double does not narrow to Int64, Int64 does not fit an
    // Int32 enum, a boxed Int32 is not a String, the name is unknown, an instance method is sought
    // as static, and a static method is sought from a derived class.
    const Case cases[] = {
        {"Widen", Moxtar::Box<double>(1.0), kInvokeInstance},
        {"SetLevel", Moxtar::Box<int64_t>(1), kInvokeInstance},
        {"Name", Moxtar::Box<int32_t>(1), kInvokeInstance},
        {"Missing", nullptr, kInvokeInstance},
        {"Count", nullptr, BindingFlags::InvokeMethod | BindingFlags::Static | BindingFlags::Public},
        // A static method of a base class is not the class's own.
        {"Twice", Moxtar::Box<int32_t>(21), BindingFlags::InvokeMethod | BindingFlags::Static | BindingFlags::Public},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Caught by hand because the class of the managed exception is checked too, which
        // EXPECT_THROW cannot do: it sees only the C++ wrapper type.
        try
        {
            Invoke(target, test.name, test.argument, test.flags);
            ADD_FAILURE() << "no exception";
        }
        catch (const Moxtar::ManagedException& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass(), TypeOf<System::MissingMethodException>());
        }
    }
    // Count exists and the binding flags fit, but InvokeMethod is not among them, so the request
    // raises instead of calling it.
    EXPECT_THROW(Invoke(target, "Count", nullptr, BindingFlags::Instance | BindingFlags::Public),
                 Moxtar::ManagedException)
        << "only methods are invoked";
    // A refused call must not reach a method body: Widen, SetLevel and Name would each have left
    // an entry.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Reflection, DelegatesBindOnlyMethodsTheirInvokeCanCall)
{
    using System::Delegate;
    Derived* derived = Moxtar::New<Derived>();
    Animal* animal = Moxtar::New<Animal>();
    // Each method is looked up on the class that registers it, by name and parameter count.
    const Moxtar::Method* widen = TypeOf<Base>()->FindOwnMethod("Widen", 1);
    const Moxtar::Method* take = TypeOf<Derived>()->FindOwnMethod("Take", 1);
    const Moxtar::Method* name = TypeOf<Derived>()->FindOwnMethod("Name", 1);
    const Moxtar::Method* count = TypeOf<Base>()->FindOwnMethod("Count", 0);
    const Moxtar::Method* twice = TypeOf<Base>()->FindOwnMethod("Twice", 1);
    struct Case
    {
        const char* what;
        Moxtar::Class* delegateClass;
        System::Object* target;
        const Moxtar::Method* method;
        bool binds;
    };
    // Reference parameters may be wider in the method than in the delegate: each String is an
    // Object, so Action<String> can call Take(Object), while Action<Object> could hand Name
    // something that is no String. Value types must match exactly; Int32 to Int64 is refused here
    // although InvokeMember widens it, because a delegate passes its arguments on unconverted.
    const Case cases[] = {
        {"same parameters", TypeOf<System::Action<int64_t>>(), derived, widen, true},
        {"a value type of another size", TypeOf<System::Action<int32_t>>(), derived, widen, false},
        {"a string to an object parameter", TypeOf<System::Action<System::String*>>(), derived, take, true},
        {"an object to a string parameter", TypeOf<System::Action<System::Object*>>(), derived, name, false},
        {"a target of another class", TypeOf<System::Action<int64_t>>(), animal, widen, false},
        {"no target for an instance method", TypeOf<System::Action<int64_t>>(), nullptr, widen, false},
        {"a result where none is expected", TypeOf<System::Action<>>(), derived, count, false},
        {"a static method with a result", TypeOf<System::Func<int32_t, int32_t>>(), nullptr, twice, true},
        {"a static method with a target", TypeOf<System::Func<int32_t, int32_t>>(), derived, twice, false},
        {"another parameter count", TypeOf<System::Action<>>(), derived, widen, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Identity of the method pointer is checked, so binding to another overload with a fitting
        // signature would fail.
        if (test.binds)
            EXPECT_EQ(Delegate::CreateDelegate(test.delegateClass, test.target, test.method)->get_Method(),
                      test.method);
        else
            EXPECT_THROW(Delegate::CreateDelegate(test.delegateClass, test.target, test.method),
                         Moxtar::ManagedException);
    }

    // The body shared by reference types, declared for strings only at run time.
    Moxtar::Class* shared = TypeOf<System::Action<System::Object*>>();
    // Makes a delegate class whose Invoke is declared with String but runs the body of
    // Action<Object>. A second request returns the same class, so classes can be compared by
    // pointer. Int32 yields null because a value type cannot use a body written for references.
    Moxtar::Class* ofString = Moxtar::InstantiateDelegateClass(shared, TypeOf<System::String>());
    ASSERT_NE(ofString, nullptr);
    EXPECT_EQ(Moxtar::InstantiateDelegateClass(shared, TypeOf<System::String>()), ofString);
    EXPECT_EQ(ofString->FindOwnMethod("Invoke", 1)->GetParameterType(0), TypeOf<System::String>());
    EXPECT_EQ(Moxtar::InstantiateDelegateClass(shared, TypeOf<int32_t>()), nullptr);
    // The table above refuses Name for Action<Object>; it binds here because ofString declares a
    // String parameter. The cast to Action<Object> fits the shared body.
    auto* bound = static_cast<System::Action<System::Object*>*>(Delegate::CreateDelegate(ofString, derived, name));
    bound->Invoke(u"text"_s);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Derived.Name"});
}

TEST_F(Reflection, TypesAreFoundByAssemblyQualifiedAndBareNames)
{
    // The assembly part is the image name "Game.dll" without its extension.
    const std::string qualified = Moxtar::GetAssemblyQualifiedName(TypeOf<Derived>());
    EXPECT_EQ(qualified, "Reflect.Derived, Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(Moxtar::FindClassByTypeName(qualified), TypeOf<Derived>());
    // Spaces around the type name are ignored, and none is needed after the comma.
    EXPECT_EQ(Moxtar::FindClassByTypeName(" Reflect.Derived ,Game"), TypeOf<Derived>());
    EXPECT_EQ(Moxtar::FindClassByTypeName("System.Int32"), TypeOf<int32_t>());
    EXPECT_EQ(System::Type::GetType(u"System.String"_s), TypeOf<System::String>()->GetTypeObject());
    // A bare name is enough for the System types above but not for Reflect.Derived, which needs
    // its assembly. A trailing comma with no assembly after it also finds nothing.
    for (const char* missing : {"Reflect.Derived", "Reflect.Derived, Elsewhere", "Reflect.Derived,", "", ",",
                                "Reflect.Nothing, Game", "List`1[[System.Int32, mscorlib]]"})
        EXPECT_EQ(Moxtar::FindClassByTypeName(missing), nullptr) << missing;
    // Searches the images by full type name alone, so here the bare name succeeds, and the
    // qualified one fails because an assembly suffix is not split off.
    EXPECT_EQ(Moxtar::FindClassInAnyImage("Reflect.Derived"), TypeOf<Derived>());
    EXPECT_EQ(Moxtar::FindClassInAnyImage("Reflect.Derived, Game"), nullptr);
}

TEST_F(Reflection, CustomAttributesAreMadeWithTheirArgumentsOnEveryRequest)
{
    System::Type* derived = TypeOf<Derived>()->GetTypeObject();
    System::Type* label = TypeOf<Label>()->GetTypeObject();
    Moxtar::Array<System::Object*>* own = derived->GetCustomAttributes(label, false);
    ASSERT_EQ(own->get_Length(), 2);
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<Label*>((*own)[0])->m_Text), "first");
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<Label*>((*own)[1])->m_Text), "second");
    // Attribute objects are not cached: asking again yields another instance, so a change made to
    // one is not seen by the next caller.
    EXPECT_NE(derived->GetCustomAttributes(label, false)->data()[0], (*own)[0]);

    // With inheritance the base class's attributes follow the class's own, which puts "base" at
    // index 2.
    Moxtar::Array<System::Object*>* inherited = derived->GetCustomAttributes(label, true);
    ASSERT_EQ(inherited->get_Length(), 3);
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<Label*>((*inherited)[2])->m_Text), "base");
    // The filter also matches classes derived from the requested one, so asking for Attribute
    // returns both Labels and the Marker.
    EXPECT_EQ(derived->GetCustomAttributes(TypeOf<System::Attribute>()->GetTypeObject(), false)->get_Length(), 3);
    EXPECT_TRUE(TypeOf<Derived>()->HasAttribute(TypeOf<Marker>()));
}

// Outer reaches Inner through InvokeMethodRethrowing instead of a direct C++ call, so both are
// runtime invocations that a stack trace can list. Inner captures the traces while both are still
// active and leaves them in statics for the test to read.
class Tracer : public System::Object
{
public:
    void Outer() { Moxtar::InvokeMethodRethrowing(TypeOf<Tracer>()->FindOwnMethod("Inner", 0), this, nullptr); }
    void Inner()
    {
        // The first argument is the number of innermost frames to skip: 0 keeps Inner and Outer, 1
        // leaves only Outer.
        s_All = Moxtar::New<System::Diagnostics::StackTrace>(0, true);
        s_Skipped = Moxtar::New<System::Diagnostics::StackTrace>(1, false);
    }
    static inline System::Diagnostics::StackTrace* s_All = nullptr;
    static inline System::Diagnostics::StackTrace* s_Skipped = nullptr;
};
const auto s_Tracer = Moxtar::ClassBuilder<Tracer>("Game.dll", "Reflect", "Tracer")
                          .Method<&Tracer::Outer>("Outer")
                          .Method<&Tracer::Inner>("Inner");

TEST_F(Reflection, StackTracesListTheInvokedMethodsInnermostFirst)
{
    Tracer* tracer = Moxtar::New<Tracer>();
    Moxtar::InvokeMethodRethrowing(TypeOf<Tracer>()->FindOwnMethod("Outer", 0), tracer, nullptr);
    ASSERT_EQ(Tracer::s_All->get_FrameCount(), 2);
    EXPECT_STREQ(Tracer::s_All->GetFrame(0)->GetMethod()->m_Name, "Inner");
    EXPECT_STREQ(Tracer::s_All->GetFrame(1)->GetMethod()->m_Name, "Outer");
    // No file name is available even though this trace was made with true as its second argument.
    EXPECT_EQ(Tracer::s_All->GetFrame(0)->GetFileName(), nullptr);
    EXPECT_EQ(Tracer::s_All->GetFrame(2), nullptr);
    ASSERT_EQ(Tracer::s_Skipped->get_FrameCount(), 1);
    EXPECT_STREQ(Tracer::s_Skipped->GetFrame(0)->GetMethod()->m_Name, "Outer");
    // Skipping more frames than there are gives an empty trace, not an error.
    EXPECT_EQ(Moxtar::New<System::Diagnostics::StackTrace>(5, true)->get_FrameCount(), 0);
    Tracer::s_All = Tracer::s_Skipped = nullptr;
}
} // namespace
