#pragma once

#include "Platform/Moxtar/Object.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Moxtar
{
class Class;
class Image;
template<class T>
class Array;

// Classes are named by the C++ types that stand for them; the getter resolves
// on use, so registrations in different translation units may run in any order.
typedef Class* (*ClassGetter)();

// The ECMA-335 type attributes a class carries, at their own bits, and above
// them the kinds of class the runtime tells apart that are no type attributes.
enum ClassFlags : uint32_t
{
    kClassInterface = 0x20,
    kClassAbstract = 0x80,
    kClassSerializable = 0x2000,
    kClassValueType = 1u << 24,
    kClassEnum = 1u << 25,
    kClassGenericInstance = 1u << 26,
    kClassArray = 1u << 27,
    kClassGenericParameter = 1u << 28,
};

// ECMA-335 element types, the type code of a class.
enum TypeCode : int32_t
{
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeSByte = 0x04,
    kTypeByte = 0x05,
    kTypeInt16 = 0x06,
    kTypeUInt16 = 0x07,
    kTypeInt32 = 0x08,
    kTypeUInt32 = 0x09,
    kTypeInt64 = 0x0a,
    kTypeUInt64 = 0x0b,
    kTypeSingle = 0x0c,
    kTypeDouble = 0x0d,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeGenericInstance = 0x15,
    kTypeIntPtr = 0x18,
    kTypeUIntPtr = 0x19,
    kTypeObject = 0x1c,
    kTypeArray = 0x1d,
};

// ECMA-335 field attributes.
enum FieldAttributes : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
};

// Makes an instance of a custom attribute as it is written where it is
// placed (its constructor with those arguments), for script code that asks
// for the attributes themselves.
typedef System::Object* (*AttributeFactory)();

struct CustomAttribute
{
    ClassGetter m_Class;
    AttributeFactory m_Create;
};

struct Field
{
    const char* m_Name;
    Class* m_Parent;
    ClassGetter m_Type;
    // From the start of the object, header included; -1 for a static field.
    int32_t m_Offset;
    void* m_StaticAddress;
    uint32_t m_Attributes;
    std::vector<CustomAttribute> m_CustomAttributes;

    Class* GetType() const { return m_Type(); }
    bool HasAttribute(Class* attribute) const;
};

struct Parameter
{
    ClassGetter m_Type;
    bool m_ByRef;
    // Set instead of the getter where the class is known only at run time
    // (delegate classes of a type argument named by data).
    Class* m_Class = nullptr;
};

// Calls the method: value arguments are passed by address, objects as
// themselves; a value result comes back boxed, void as null. Given a slot of
// kUnboxedResultSize bytes, a value result that fits is stored there instead
// and null returned, so a caller that only reads it allocates nothing.
constexpr size_t kUnboxedResultSize = 8;
typedef System::Object* (*MethodInvoker)(System::Object* target, void** arguments, void* unboxedResult);

struct Method
{
    const char* m_Name;
    Class* m_Class;
    ClassGetter m_ReturnType;
    std::vector<Parameter> m_Parameters;
    bool m_IsStatic;
    // An open generic method has no invoker; only its instantiations run.
    bool m_IsGenericDefinition;
    std::vector<CustomAttribute> m_CustomAttributes;
    MethodInvoker m_Invoker;

    int GetParameterCount() const { return static_cast<int>(m_Parameters.size()); }
    Class* GetReturnType() const { return m_ReturnType ? m_ReturnType() : nullptr; }
    Class* GetParameterType(int index) const;
    bool HasAttribute(Class* attribute) const;
};

class Class
{
public:
    Class(Image* image, const char* nameSpace, const char* name);

    const char* GetName() const { return m_Name.c_str(); }
    const char* GetNamespace() const { return m_Namespace.c_str(); }
    // "Namespace.Name", or the bare name without a namespace.
    std::string GetFullName() const;
    Image* GetImage() const { return m_Image; }
    Class* GetParent() const { return m_Parent ? m_Parent() : nullptr; }
    Class* GetDeclaringType() const { return m_DeclaringType ? m_DeclaringType() : nullptr; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    bool IsValueType() const { return HasFlag(kClassValueType); }
    TypeCode GetTypeCode() const { return m_TypeCode; }
    // Size of an instance including the object header (of a boxed value for a value type).
    int32_t GetInstanceSize() const { return m_InstanceSize; }
    // Bytes one element of this class takes inside an array or a field.
    int32_t GetValueSize() const { return IsValueType() ? m_InstanceSize - kObjectHeaderSize : sizeof(void*); }
    Class* GetElementClass() const { return m_ElementClass; }
    int GetRank() const { return m_Rank; }
    Class* GetEnumUnderlyingClass() const { return m_EnumUnderlying ? m_EnumUnderlying() : nullptr; }
    // The type arguments of a generic instance, in order; empty otherwise.
    int GetGenericArgumentCount() const { return static_cast<int>(m_GenericArguments.size()); }
    Class* GetGenericArgument(int index) const { return m_GenericArguments[index](); }
    bool ContainsReferences() const { return !m_PointerFree; }

    // True when this class is `other`, derives from it or implements it.
    bool IsSubclassOf(Class* other) const;
    bool IsAssignableFrom(Class* other) const { return other && other->IsSubclassOf(const_cast<Class*>(this)); }
    bool HasAttribute(Class* attribute) const;
    // New instances of the class's own attributes that are `attributeClass`
    // or derive from it, in the order they were placed.
    Array<System::Object*>* CreateCustomAttributes(Class* attributeClass);

    const std::vector<Field>& GetFields() const { return m_Fields; }
    const std::vector<Method>& GetMethods() const { return m_Methods; }
    const Field* FindField(const char* name) const;
    // The class's own method of that name and parameter count (-1 any).
    const Method* FindOwnMethod(const char* name, int parameterCount) const;
    // The override of `method` that instances of this class run.
    const Method* ResolveVirtual(const Method* method) const;

    // A new instance without running a script constructor; null for an
    // abstract class or an interface.
    System::Object* CreateInstance();
    System::Type* GetTypeObject();
    // The class of arrays of this element class with the given rank.
    Class* GetArrayClass(int rank);

    // Filled by the registration facility before first use.
    std::string m_Name;
    std::string m_Namespace;
    Image* m_Image;
    ClassGetter m_Parent = nullptr;
    ClassGetter m_DeclaringType = nullptr;
    std::vector<ClassGetter> m_Interfaces;
    std::vector<ClassGetter> m_GenericArguments;
    std::vector<CustomAttribute> m_CustomAttributes;
    uint32_t m_Flags = 0;
    TypeCode m_TypeCode = kTypeClass;
    int32_t m_InstanceSize = kObjectHeaderSize;
    Class* m_ElementClass = nullptr;
    int m_Rank = 0;
    ClassGetter m_EnumUnderlying = nullptr;
    bool m_HasFinalizer = false;
    // Instances hold no GC pointers, so the collector does not scan them.
    bool m_PointerFree = false;
    // Builds the C++ object (vtable and header) in zeroed memory.
    System::Object* (*m_Construct)(void* memory) = nullptr;
    std::vector<Field> m_Fields;
    std::vector<Method> m_Methods;

private:
    System::Type* m_TypeObject = nullptr;
    std::map<int, Class*> m_ArrayClasses;
    std::mutex m_Mutex;
};

// A loaded assembly: a named set of classes looked up by namespace and name.
class Image
{
public:
    explicit Image(const char* name) : m_Name(name) {}
    const char* GetName() const { return m_Name.c_str(); }
    Class* FindClass(const char* nameSpace, const char* name) const;
    void AddClass(Class* klass);
    const std::vector<Class*>& GetClasses() const { return m_Classes; }

    // The image of that name, created on first use.
    static Image* Get(const char* name);
    // The image of that name, or null when no class was registered in it.
    static Image* Find(const char* name);
    static void ForEach(void (*visit)(Image* image, void* userData), void* userData);

private:
    std::string m_Name;
    std::vector<Class*> m_Classes;
    std::map<std::pair<std::string, std::string>, Class*> m_ByName;
};

// Every class ever created, in creation order, and the membership test.
const std::vector<Class*>& GetAllClasses();
bool IsRegisteredClass(const void* pointer);

constexpr const char* kCoreLibraryName = "mscorlib.dll";
Image* GetCoreLibrary();
} // namespace Moxtar

namespace System
{
// The one type object of a class.
class Type : public Object
{
public:
    String* get_Name();
    String* get_FullName();
    String* ToString() override { return get_FullName(); }

    // Reflection (Reflection.cpp): the binding flags are those of
    // System::Reflection::BindingFlags; binder, modifiers and culture
    // arguments must be null (the default binder serves).
    Type* get_BaseType();
    bool get_IsPrimitive();
    bool IsAssignableFrom(Type* other);
    // "Namespace.Name, Assembly, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null".
    String* get_AssemblyQualifiedName();
    Moxtar::Array<Object*>* GetCustomAttributes(Type* attributeType, bool inherit);
    // The method whose parameters take `types`, or null.
    const Moxtar::Method* GetMethod(String* name, int32_t bindingAttr, Object* binder, Moxtar::Array<Type*>* types,
                                    Object* modifiers);
    // Calls the method of that name whose parameters take the arguments;
    // raises MissingMethodException when there is none.
    Object* InvokeMember(String* name, int32_t invokeAttr, Object* binder, Object* target,
                         Moxtar::Array<Object*>* args);
    // The type named by an assembly-qualified name, or by a bare name in the
    // core library; null when there is none.
    static Type* GetType(String* typeName);
    using Object::GetType;

    Moxtar::Class* m_TypeHandle;
};
} // namespace System
