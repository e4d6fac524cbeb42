/*
 * Keeps the runtime's class descriptions and answers questions about them: lookup by name,
 * subclass tests, override resolution, and the making of instances, attributes and boxed values. A
 * class enters the process-wide list and set in its constructor, and the name table of its Image
 * only when registered by name. One shared mutex is taken to change that list, set, image map and
 * name tables; each class has its own mutex for the type object and array classes it makes on
 * demand. Where both are needed, the class's own comes first.
 */
#include "Platform/Moxtar/Class.h"

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace Moxtar
{
namespace
{
bool ContainsAttribute(const std::vector<CustomAttribute>& attributes, Class* attribute)
{
    // Exact match only: an attribute class derived from the one asked for does not count, unlike
    // in CreateCustomAttributes.
    return std::any_of(attributes.begin(), attributes.end(),
                       [attribute](const CustomAttribute& placed) { return placed.m_Class() == attribute; });
}

std::mutex& GetClassListMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Classes live as long as the process, as images do: the list and the set
// that hold them are never destroyed, so every class, made at any time, stays
// listed and reachable until the very end.
std::vector<Class*>& GetClassList()
{
    static auto* classes = new std::vector<Class*>;
    return *classes;
}

std::unordered_set<const void*>& GetClassSet()
{
    static auto* classes = new std::unordered_set<const void*>;
    return *classes;
}

// Images live as long as the process: classes, made on first use on any
// thread, keep pointing at them until the very end.
std::map<std::string, Image*>& GetImages()
{
    static auto* images = new std::map<std::string, Image*>;
    return *images;
}

System::Object* ConstructArray(void* memory)
{
    return new (memory) System::Array;
}

// "Int32[]" for rank 1, "Int32[,]" for rank 2, and so on.
std::string ArrayClassName(const char* elementName, int rank)
{
    // Rank r needs r - 1 commas, so rank must be at least 1; rank 3 gives "Int32[,,]".
    return std::string(elementName) + "[" + std::string(rank - 1, ',') + "]";
}
} // namespace

bool Field::HasAttribute(Class* attribute) const
{
    return ContainsAttribute(m_CustomAttributes, attribute);
}

Class* Method::GetParameterType(int index) const
{
    if (index < 0 || index >= GetParameterCount())
        return nullptr;
    const Parameter& parameter = m_Parameters[index];
    return parameter.m_Class != nullptr ? parameter.m_Class : parameter.m_Type();
}

bool Method::HasAttribute(Class* attribute) const
{
    return ContainsAttribute(m_CustomAttributes, attribute);
}

Class::Class(Image* image, const char* nameSpace, const char* name)
    : m_Name(name), m_Namespace(nameSpace), m_Image(image)
{
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    GetClassList().push_back(this);
    GetClassSet().insert(this);
}

const std::vector<Class*>& GetAllClasses()
{
    return GetClassList();
}

bool IsRegisteredClass(const void* pointer)
{
    // The pointer is only compared, never dereferenced, so any address may be asked about.
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    return GetClassSet().count(pointer) != 0;
}

std::string Class::GetFullName() const
{
    return m_Namespace.empty() ? m_Name : m_Namespace + "." + m_Name;
}

bool Class::IsSubclassOf(Class* other) const
{
    if (other == nullptr)
        return false;
    // Walks up the parents and at each level tries the interfaces declared there; the recursion
    // covers interfaces that extend others. A class counts as a subclass of itself.
    for (const Class* klass = this; klass; klass = klass->GetParent())
    {
        if (klass == other)
            return true;
        for (ClassGetter getter : klass->m_Interfaces)
            if (getter()->IsSubclassOf(other))
                return true;
    }
    return false;
}

bool Class::HasAttribute(Class* attribute) const
{
    return ContainsAttribute(m_CustomAttributes, attribute);
}

Array<System::Object*>* Class::CreateCustomAttributes(Class* attributeClass)
{
    std::vector<const CustomAttribute*> matching;
    for (const CustomAttribute& placed : m_CustomAttributes)
        if (placed.m_Class()->IsSubclassOf(attributeClass))
            matching.push_back(&placed);
    auto* attributes = Array<System::Object*>::New(static_cast<int32_t>(matching.size()));
    for (size_t i = 0; i < matching.size(); ++i)
        (*attributes)[static_cast<int32_t>(i)] = matching[i]->m_Create();
    return attributes;
}

const Field* Class::FindField(const char* name) const
{
    for (const Field& field : m_Fields)
        if (std::strcmp(field.m_Name, name) == 0)
            return &field;
    return nullptr;
}

const Method* Class::FindOwnMethod(const char* name, int parameterCount) const
{
    // The first registered match wins, and parents are not searched. With -1 the count is ignored,
    // so among overloads the earliest is returned.
    for (const Method& method : m_Methods)
        if (std::strcmp(method.m_Name, name) == 0 &&
            (parameterCount < 0 || method.GetParameterCount() == parameterCount))
            return &method;
    return nullptr;
}

const Method* Class::ResolveVirtual(const Method* method) const
{
    if (method == nullptr || method->m_IsStatic)
        return method;
    // An explicit interface implementation is registered under "Interface.Method".
    std::string explicitName = method->m_Class->GetFullName() + "." + method->m_Name;
    // The search starts at the most derived class and stops before the method's own class, so the
    // nearest override wins and the method itself is the fallback. An interface is no parent of
    // its implementers, so for its methods the walk goes on to the root.
    for (const Class* klass = this; klass && klass != method->m_Class; klass = klass->GetParent())
    {
        for (const Method& candidate : klass->m_Methods)
        {
            // For a method Run of interface N.I, both "Run" and "N.I.Run" match. Parameters are
            // compared by number, not by type.
            bool sameName = std::strcmp(candidate.m_Name, method->m_Name) == 0 || candidate.m_Name == explicitName;
            if (sameName && !candidate.m_IsStatic && candidate.GetParameterCount() == method->GetParameterCount())
                return &candidate;
        }
    }
    return method;
}

System::Object* Class::CreateInstance()
{
    if (IsValueType())
        return BoxValue(this, nullptr);
    if (HasFlag(kClassAbstract) || m_Construct == nullptr)
        return nullptr;
    return AllocateObject(this, m_InstanceSize);
}

System::Type* Class::GetTypeObject()
{
    // Held throughout, so two threads asking at once get the same object. A failed creation is not
    // stored, and the next call tries again.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_TypeObject == nullptr)
    {
        auto* type = static_cast<System::Type*>(TypeOf<System::Type>()->CreateInstance());
        if (type == nullptr)
            return nullptr;
        type->m_TypeHandle = this;
        // Type objects live as long as their class.
        NewStrongHandle(type);
        m_TypeObject = type;
    }
    return m_TypeObject;
}

Class* Class::GetArrayClass(int rank)
{
    // The Class constructor locks the class list while this is held, so this must not be called
    // with the class-list mutex taken.
    std::lock_guard<std::mutex> lock(m_Mutex);
    Class*& arrayClass = m_ArrayClasses[rank];
    if (arrayClass == nullptr)
    {
        arrayClass = new Class(m_Image, m_Namespace.c_str(), ArrayClassName(m_Name.c_str(), rank).c_str());
        arrayClass->m_Parent = &TypeOf<System::Array>;
        arrayClass->m_Flags = kClassArray;
        arrayClass->m_TypeCode = rank == 1 ? kTypeArray : static_cast<TypeCode>(0x14);
        arrayClass->m_InstanceSize = sizeof(System::Array);
        arrayClass->m_ElementClass = this;
        arrayClass->m_Rank = rank;
        // Elements of a reference class are stored as pointers, which the collector must see even
        // when the objects themselves hold none.
        arrayClass->m_PointerFree = m_PointerFree && IsValueType();
        arrayClass->m_Construct = ConstructArray;
    }
    return arrayClass;
}

// Classes are made on first use, on whichever thread looks them up first (a
// scene's script assets look up their classes on the loading thread), so the
// images and their name tables are guarded like the class list.
Class* Image::FindClass(const char* nameSpace, const char* name) const
{
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    auto it = m_ByName.find({nameSpace, name});
    return it == m_ByName.end() ? nullptr : it->second;
}

void Image::AddClass(Class* klass)
{
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    m_Classes.push_back(klass);
    // emplace keeps the first class under a name; a later one with the same name is listed but not
    // found by FindClass.
    m_ByName.emplace(std::make_pair(klass->m_Namespace, klass->m_Name), klass);
}

Image* Image::Get(const char* name)
{
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    Image*& image = GetImages()[name];
    if (image == nullptr)
        image = new Image(name);
    return image;
}

Image* Image::Find(const char* name)
{
    std::lock_guard<std::mutex> lock(GetClassListMutex());
    auto it = GetImages().find(name);
    return it == GetImages().end() ? nullptr : it->second;
}

void Image::ForEach(void (*visit)(Image* image, void* userData), void* userData)
{
    // The images are copied under the lock and visited without it, so the callback may call Get or
    // FindClass, which take the same non-recursive mutex. Images added meanwhile are not visited.
    std::vector<Image*> images;
    {
        std::lock_guard<std::mutex> lock(GetClassListMutex());
        for (auto& entry : GetImages())
            images.push_back(entry.second);
    }
    for (Image* image : images)
        visit(image, userData);
}

Image* GetCoreLibrary()
{
    return Image::Get(kCoreLibraryName);
}

System::Object* BoxValue(Class* valueClass, const void* value)
{
    // The block holds header and value together: for a 12-byte value, m_InstanceSize is the header
    // size plus 12, and the copy below moves just the 12.
    System::Object* boxed =
        static_cast<System::Object*>(AllocateMemory(valueClass->m_InstanceSize, valueClass->ContainsReferences()));
    if (boxed == nullptr)
        return nullptr;
    new (boxed) System::ValueType;
    boxed->m_Class = valueClass;
    if (value != nullptr)
        std::memcpy(UnboxValue(boxed), value, valueClass->GetValueSize());
    return boxed;
}

namespace Detail
{
Class* CreateClass(const char* image, const char* nameSpace, const char* name, bool registerByName)
{
    // Each step below takes and releases the class-list mutex itself. Without registerByName the
    // class is in the global list, but FindClass does not find it.
    Image* owner = Image::Get(image);
    Class* klass = new Class(owner, nameSpace, name);
    if (registerByName)
        owner->AddClass(klass);
    return klass;
}
} // namespace Detail
} // namespace Moxtar

namespace System
{
String* Type::get_Name()
{
    return Moxtar::NewString(m_TypeHandle->GetName());
}

String* Type::get_FullName()
{
    // The temporary string lives until the end of the statement, so its pointer holds for the
    // call.
    return Moxtar::NewString(m_TypeHandle->GetFullName().c_str());
}

Type* Object::GetType()
{
    return m_Class->GetTypeObject();
}
} // namespace System
