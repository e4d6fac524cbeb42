// Classes, methods, fields and types.

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstdio>
#include <cstring>

// Answers questions about script classes, methods, fields and types, mostly by forwarding to the
// runtime's own metadata objects. Lookups by name go to the core library or the scripting manager,
// and a class found there feeds the method searches, which climb the parent chain and wrap their
// result in a method reference. An empty reference or a null pointer means nothing was found. Most
// of the plain accessors dereference their argument unchecked, so callers test lookup results
// before passing them on.
ScriptClass* FindScriptClass(const char*, const char* nameSpace, const char* className)
{
    // The core library is asked first, so its class wins over one with the same namespace and name
    // in the manager's assemblies. The assembly name plays no part in the choice.
    if (ScriptClass* klass = ScriptClassFromName(ScriptCorlibImage(), nameSpace, className))
        return klass;
    const MoxtarManager* manager = GetMoxtarManager();
    return manager != nullptr ? manager->FindClassInAssemblies(nameSpace, className) : nullptr;
}

// Without a manager the class counts as not found. Unless the caller passes the optional flag, a
// miss is logged as an error, but null is still returned, so the caller must handle it either way.
ScriptClass* FindEngineScriptClass(const char* className, int flags)
{
    const MoxtarManager* manager = GetMoxtarManager();
    ScriptClass* klass = manager != nullptr ? manager->FindEngineClass(className) : nullptr;
    if (klass == nullptr && (flags & kEngineScriptClassOptional) == 0)
    {
        char message[1024];
        // A very long class name is cut to fit the buffer; snprintf still terminates the text.
        std::snprintf(message, sizeof(message),
                      "Moxtar Class %s couldn't be found! This might lead to random crashes later on!", className);
        ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError);
    }
    return klass;
}

ScriptClass* ScriptClassFromName(ScriptImage* image, const char* nameSpace, const char* className)
{
    return image ? image->FindClass(nameSpace, className) : nullptr;
}

// The checked cast makes null, or an object that is not a type object, give null instead of a
// misread handle.
ScriptClass* ScriptClassFromSystemType(ScriptObject* systemType)
{
    auto* type = dynamic_cast<System::Type*>(systemType);
    return type ? type->m_TypeHandle : nullptr;
}

const char* ScriptClassName(ScriptClass* klass)
{
    return klass->GetName();
}

const char* ScriptClassNamespace(ScriptClass* klass)
{
    return klass->GetNamespace();
}

ScriptImage* ScriptClassImage(ScriptClass* klass)
{
    return klass->GetImage();
}

const char* ScriptClassImageName(ScriptClass* klass)
{
    return klass->GetImage()->GetName();
}

ScriptClass* ScriptClassParent(ScriptClass* klass)
{
    return klass->GetParent();
}

ScriptClass* ScriptClassDeclaringType(ScriptClass* klass)
{
    return klass->GetDeclaringType();
}

// A class and its type are the same object here, so no lookup or conversion takes place;
// ScriptTypeToClass is the same step backwards.
ScriptType* ScriptClassType(ScriptClass* klass)
{
    return klass;
}

uint32_t ScriptClassFlags(ScriptClass* klass)
{
    return klass->GetFlags();
}

int32_t ScriptClassInstanceSize(ScriptClass* klass)
{
    return klass->GetInstanceSize();
}

// Expects the array class and measures its element: for an int array it asks the int class. A
// class without an element class gives 0.
int32_t ScriptClassElementSize(ScriptClass* arrayClass)
{
    ScriptClass* element = arrayClass->GetElementClass();
    return element ? element->GetValueSize() : 0;
}

// Expects the element's own class, not the array class that ScriptClassElementSize takes.
int32_t ScriptClassArrayElementSize(ScriptClass* klass)
{
    return klass->GetValueSize();
}

ScriptObject* ScriptClassTypeObject(ScriptClass* klass)
{
    return klass ? klass->GetTypeObject() : nullptr;
}

// A null first class gives false, so a failed lookup can be passed straight in.
bool ScriptClassIsSubclassOf(ScriptClass* klass, ScriptClass* other)
{
    return klass && klass->IsSubclassOf(other);
}

bool ScriptClassIsValueType(ScriptClass* klass)
{
    return klass->IsValueType();
}

bool ScriptClassIsEnum(ScriptClass* klass)
{
    return klass->HasFlag(Moxtar::kClassEnum);
}

bool ScriptClassIsGeneric(ScriptClass* klass)
{
    return klass->HasFlag(Moxtar::kClassGenericInstance);
}

bool ScriptClassIsAbstract(ScriptClass* klass)
{
    return klass->HasFlag(Moxtar::kClassAbstract);
}

bool ScriptClassIsInterface(ScriptClass* klass)
{
    return klass->HasFlag(Moxtar::kClassInterface | Moxtar::kClassGenericParameter);
}

bool ScriptClassHasAttribute(ScriptClass* klass, ScriptClass* attributeClass)
{
    return klass->HasAttribute(attributeClass);
}

ScriptType* ScriptClassEnumBaseType(ScriptClass* klass)
{
    return klass->GetEnumUnderlyingClass();
}

// Appends without clearing the vector, so a caller can gather several classes in one list. Parents
// are not visited here, and the pointers refer to the class's own method entries rather than to
// copies.
void ScriptClassGetMethods(ScriptClass* klass, std::vector<const ScriptMethod*>& methods)
{
    for (const ScriptMethod& method : klass->GetMethods())
        methods.push_back(&method);
}

void ScriptClassGetFields(ScriptClass* klass, std::vector<const ScriptField*>& fields)
{
    for (const ScriptField& field : klass->GetFields())
        fields.push_back(&field);
}

const ScriptField* ScriptClassFieldFromName(ScriptClass* klass, const char* name)
{
    return klass->FindField(name);
}

// The name alone is not enough, as another assembly may define its own List`1; the image must be
// the core library as well. The suffix `1 marks one type parameter.
bool ScriptClassIsGenericList(ScriptClass* klass)
{
    return std::strcmp(klass->GetName(), "List`1") == 0 && klass->GetImage() == ScriptCorlibImage();
}

// Picks the items field by position, as the second entry of the field table, so it depends on the
// order in which that class lists its fields. The size test keeps the index in range.
const ScriptField* GenericListItemsField(ScriptClass* klass)
{
    if (!ScriptClassIsGenericList(klass) || klass->GetFields().size() < 2)
        return nullptr;
    return &klass->GetFields()[1];
}

ScriptClass* ScriptArrayClass(ScriptClass* elementClass, int rank)
{
    return elementClass->GetArrayClass(rank);
}

ScriptImage* ScriptCorlibImage()
{
    return Moxtar::GetCoreLibrary();
}

namespace
{
// Each flag rules methods out, and they add up: rejecting static methods and parameters together
// leaves instance methods that take none.
bool PassesFilter(const ScriptMethod& method, int flags)
{
    if ((flags & kFilterRejectStatic) && method.m_IsStatic)
        return false;
    if ((flags & kFilterRejectInstance) && !method.m_IsStatic)
        return false;
    if ((flags & kFilterRejectParameters) && method.GetParameterCount() > 0)
        return false;
    return true;
}

// Returns the first match in table order. A count of -1 accepts any number of parameters, so among
// overloads with one and two parameters the one listed first wins. An overload the filter rejects
// does not end the search.
const ScriptMethod* FindOwnMethodFiltered(ScriptClass* klass, const char* name, int parameterCount, int flags)
{
    for (const ScriptMethod& method : klass->GetMethods())
    {
        // Generic definitions are passed over even when the name matches.
        if (std::strcmp(method.m_Name, name) != 0 || method.m_IsGenericDefinition)
            continue;
        if (parameterCount != -1 && method.GetParameterCount() != parameterCount)
            continue;
        if (PassesFilter(method, flags))
            return &method;
    }
    return nullptr;
}
} // namespace

ScriptMethodRef ScriptClassFindMethod(ScriptClass* klass, const char* name, int parameterCount)
{
    return ScriptClassFindMethodFiltered(klass, name, parameterCount, kFilterNone);
}

// The nearest class with an acceptable method wins, so a derived method comes before its parent's.
// One that the filter rejects does not hide a match further up. A null class gives an empty
// reference.
ScriptMethodRef ScriptClassFindMethodFiltered(ScriptClass* klass, const char* name, int parameterCount, int flags)
{
    for (; klass != nullptr; klass = klass->GetParent())
    {
        if (const ScriptMethod* method = FindOwnMethodFiltered(klass, name, parameterCount, flags))
            return ScriptMethodRefFromMethod(method);
        // Tested after the search, so the starting class is looked at even with this flag.
        if (flags & kFilterThisClassOnly)
            break;
    }
    return ScriptMethodRef();
}

ScriptMethodRef ScriptClassFindMethodByName(ScriptClass* klass, const char* name, int flags)
{
    // A repeat on the base class would visit the same classes again with the
    // same result, so one filtered search answers.
    return klass ? ScriptClassFindMethodFiltered(klass, name, -1, flags) : ScriptMethodRef();
}

// The stop class itself is not searched: for C deriving from B deriving from A, stopping at A
// looks in C and B only. Starting at the stop class finds nothing, and a null stop class lets the
// search run to the root.
ScriptMethodRef ScriptClassFindMethodBelow(const char* name, ScriptClass* klass, ScriptClass* stopClass)
{
    for (; klass != nullptr && klass != stopClass; klass = klass->GetParent())
    {
        // Restricted to one class per step, since an unrestricted search would climb past the stop
        // class by itself.
        ScriptMethodRef method = ScriptClassFindMethodFiltered(klass, name, -1, kFilterThisClassOnly);
        if (method)
            return method;
    }
    return ScriptMethodRef();
}

// Ends at the stop class even if that one is generic, and gives null when the chain runs out
// first.
ScriptClass* ScriptClassFirstNonGeneric(ScriptClass* klass, ScriptClass* stopClass)
{
    while (klass != nullptr && klass != stopClass && ScriptClassIsGeneric(klass))
        klass = klass->GetParent();
    return klass;
}

ScriptMethodRef FindScriptMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                 const char* methodName)
{
    ScriptClass* klass = FindScriptClass(assemblyName, nameSpace, className);
    return klass ? ScriptClassFindMethod(klass, methodName, -1) : ScriptMethodRef();
}

const char* ScriptMethodName(const ScriptMethod* method)
{
    return method->m_Name;
}

ScriptClass* ScriptMethodClass(const ScriptMethod* method)
{
    return method->m_Class;
}

ScriptType* ScriptMethodReturnType(const ScriptMethod* method)
{
    return method->GetReturnType();
}

int ScriptMethodParameterCount(const ScriptMethod* method)
{
    return method->GetParameterCount();
}

bool ScriptMethodIsInstance(const ScriptMethod* method)
{
    return !method->m_IsStatic;
}

ScriptType* ScriptMethodParameterType(const ScriptMethod* method, int index)
{
    return method->GetParameterType(index);
}

bool ScriptMethodHasAttribute(const ScriptMethod* method, ScriptClass* attributeClass)
{
    return method->HasAttribute(attributeClass);
}

// Null when the object's class neither is nor derives from (or implements)
// the method's class: it has no implementation to run, and running the
// method on it would read an object of another layout.
const ScriptMethod* ScriptObjectVirtualMethod(ScriptObject* object, const ScriptMethod* method)
{
    // The method is tested for null first because the second condition reads its class. The object
    // gets no such test and must not be null.
    if (method == nullptr || !object->GetClass()->IsSubclassOf(method->m_Class))
        return nullptr;
    return object->GetClass()->ResolveVirtual(method);
}

ScriptMethodRef ScriptMethodRefFromMethod(const ScriptMethod* method)
{
    return ScriptMethodRef{method, 0};
}

const char* ScriptFieldName(const ScriptField* field)
{
    return field->m_Name;
}

uint32_t ScriptFieldFlags(const ScriptField* field)
{
    return field->m_Attributes;
}

ScriptClass* ScriptFieldParent(const ScriptField* field)
{
    return field->m_Parent;
}

int32_t ScriptFieldOffset(const ScriptField* field)
{
    return field->m_Offset;
}

ScriptType* ScriptFieldType(const ScriptField* field)
{
    return field->GetType();
}

bool ScriptFieldHasAttribute(const ScriptField* field, ScriptClass* attributeClass)
{
    return field->HasAttribute(attributeClass);
}

// Creates an attribute object only for entries whose class is exactly the requested one; a derived
// attribute class does not match. An attribute placed twice is visited twice.
void ScriptFieldVisitAttributes(const ScriptField* field, ScriptClass* attributeClass,
                                const std::function<void(ScriptObject*)>& visit)
{
    for (const Moxtar::CustomAttribute& placed : field->m_CustomAttributes)
        if (placed.m_Class() == attributeClass)
            visit(placed.m_Create());
}

// Access is a number held in the low four bits, not a flag of its own, so it is masked out and
// compared whole. Higher bits do not matter: 0x16 and 0x06 both reduce to 6.
bool ScriptFieldIsPublic(uint32_t fieldFlags)
{
    return (fieldFlags & 0xf) == Moxtar::kFieldPublic;
}

// The enum appears by its full type name but the owning class by its short name, as in:
// Unsupported enum type 'Game.Mode' used for field 'mode' in class 'Door'.
std::string FormatUnsupportedEnumFieldMessage(const ScriptField* field)
{
    return "Unsupported enum type '" + ScriptTypeName(field->GetType()) + "' used for field '" + field->m_Name +
           "' in class '" + field->m_Parent->GetName() + "'";
}

int32_t ScriptTypeCode(ScriptType* type)
{
    return type->GetTypeCode();
}

ScriptClass* ScriptTypeToClass(ScriptType* type)
{
    return type;
}

// Unwraps one level only, so an array of arrays gives the inner array class. A generic list is not
// an array and comes back unchanged.
ScriptClass* ScriptTypeClassOrElementClass(ScriptType* type)
{
    return type->HasFlag(Moxtar::kClassArray) ? type->GetElementClass() : type;
}

std::string ScriptTypeName(ScriptType* type)
{
    return type->GetFullName();
}
