/*
 * Tells the engine which rules a script class carries through its attributes: which class limits
 * it to a single instance, which components it requires and whether it runs in the editor. The
 * three queries first make sure the shared static arrays exist, then climb the base types and stop
 * before MoxtarBehaviour, reading only the attributes placed directly on each class. The rest
 * compares and hashes default-value attributes and registers the attribute classes with the
 * runtime.
 */
#include "Managed/OrvexEngine/Attributes.h"

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
namespace
{
using System::Collections::Generic::List;

// The class's own attributes of that class, not those of its bases.
bool HasOwnAttribute(System::Type* klass, System::Type* attributeType)
{
    // Passing false leaves out inherited attributes. The callers climb the bases themselves and
    // need to know which class really carries the attribute.
    return klass->GetCustomAttributes(attributeType, false)->get_Length() > 0;
}
} // namespace

bool ParameterDefaultAttribute::Equals(System::Object* obj)
{
    auto* other = Moxtar::As<ParameterDefaultAttribute>(obj);
    if (other == nullptr)
        return false;
    // A null value has no Equals to call, so it is settled here: null matches null, and null
    // against 5 gives false.
    if (m_Value == nullptr)
        return other->m_Value == nullptr;
    return m_Value->Equals(other->m_Value);
}

int32_t ParameterDefaultAttribute::GetHashCode()
{
    // Hashes the same value that Equals compares, so attributes with equal non-null values hash
    // alike as long as the value's own two methods agree.
    return m_Value != nullptr ? m_Value->GetHashCode() : System::Attribute::GetHashCode();
}

void AttributeHelperEngine::EnsureClassInitialized()
{
    // This array is created last, so finding it set means that all three exist. An exception
    // during an earlier allocation leaves it null, and the next call starts over.
    if (s_RequiresComponentArray != nullptr)
        return;
    s_SingleInstanceComponentArray = Moxtar::Array<SingleInstanceComponentAttribute*>::New(1);
    s_EditModeExecutionArray = Moxtar::Array<EditModeExecutionAttribute*>::New(1);
    s_RequiresComponentArray = Moxtar::Array<RequiresComponentAttribute*>::New(1);
}

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    EnsureClassInitialized();
    // Collects the chain from the derived class to its most basic one. A null type leaves the list
    // empty, and the result is then null.
    auto* typeStack = List<System::Type*>::New();
    for (; type != nullptr && type != TypeOf<MoxtarBehaviour>(); type = type->get_BaseType())
        typeStack->Add(type);
    // Reading from the end visits the most basic class first. If A derives from B, B from
    // MoxtarBehaviour, and both are marked, the list is A, B and the search returns B.
    for (int32_t i = typeStack->get_Count() - 1; i >= 0; --i)
    {
        System::Type* candidate = typeStack->get_Item(i);
        if (HasOwnAttribute(candidate, TypeOf<SingleInstanceComponentAttribute>()))
            return candidate;
    }
    return nullptr;
}

Moxtar::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* klass)
{
    EnsureClassInitialized();
    List<System::Type*>* required = nullptr;
    System::Type* behaviour = TypeOf<MoxtarBehaviour>();
    while (klass != nullptr && klass != behaviour)
    {
        // Only the class's own attributes are asked for; with inherited ones included, the climb
        // through the bases would collect the same attribute again.
        Moxtar::Array<System::Object*>* attributes =
            klass->GetCustomAttributes(TypeOf<RequiresComponentAttribute>(), false);
        System::Type* baseType = klass->get_BaseType();
        for (System::Object* element : *attributes)
        {
            // The cast is unchecked and relies on the query above having asked for this attribute
            // class alone.
            auto* attribute = static_cast<RequiresComponentAttribute*>(element);
            // Also taken when a derived class had no such attribute and the climb has reached the
            // last class below MoxtarBehaviour. Returning at once loses nothing, as nothing was
            // collected earlier and the loop would end after this class. One attribute naming only
            // type R gives an array of three: R, null, null.
            if (required == nullptr && attributes->get_Length() == 1 && baseType == behaviour)
            {
                auto* types = Moxtar::Array<System::Type*>::New(3);
                (*types)[0] = attribute->m_Type0;
                (*types)[1] = attribute->m_Type1;
                (*types)[2] = attribute->m_Type2;
                return types;
            }
            // Created at the first attribute, so it stays null only if no attribute was found. An
            // attribute with three empty slots that gets this far leads to an empty array, not to
            // null.
            if (required == nullptr)
                required = List<System::Type*>::New();
            // Duplicates are kept: a type required by both a class and its base appears twice, the
            // derived class's entry first.
            for (System::Type* slot : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
                if (slot != nullptr)
                    required->Add(slot);
        }
        klass = baseType;
    }
    return required != nullptr ? required->ToArray() : nullptr;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type* klass)
{
    EnsureClassInitialized();
    // One marked class anywhere in the chain is enough, so a script inherits the setting from its
    // base. A null class gives false.
    for (; klass != nullptr && klass != TypeOf<MoxtarBehaviour>(); klass = klass->get_BaseType())
        if (HasOwnAttribute(klass, TypeOf<EditModeExecutionAttribute>()))
            return true;
    return false;
}

namespace
{
template<class T>
Moxtar::ClassBuilder<T> AttributeClass(const char* name)
{
    // The template keyword is needed because Parent is a member template of a type that depends on
    // T.
    return std::move(
        Moxtar::ClassBuilder<T>("OrvexEngine.dll", "OrvexEngine", name).template Parent<System::Attribute>());
}

const auto s_SerializeField = AttributeClass<SerializeField>("SerializeField");
const auto s_SerializePrivateVariables = AttributeClass<SerializePrivateVariables>("SerializePrivateVariables");
const auto s_RequiresComponentAttribute = AttributeClass<RequiresComponentAttribute>("RequiresComponentAttribute");
const auto s_SingleInstanceComponentAttribute =
    AttributeClass<SingleInstanceComponentAttribute>("SingleInstanceComponentAttribute");
const auto s_SharedBetweenAnimatorsAttribute =
    AttributeClass<SharedBetweenAnimatorsAttribute>("SharedBetweenAnimatorsAttribute");
const auto s_EditModeExecutionAttribute = AttributeClass<EditModeExecutionAttribute>("EditModeExecutionAttribute");
// The script field reader reads the former name from the field.
const auto s_FormerlySerializedAsAttribute =
    AttributeClass<FormerlySerializedAsAttribute>("FormerlySerializedAsAttribute")
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, Moxtar::kFieldPrivate);
const auto s_ComponentMenuAttribute = AttributeClass<ComponentMenuAttribute>("ComponentMenuAttribute");
const auto s_FieldTooltipAttribute = AttributeClass<FieldTooltipAttribute>("FieldTooltipAttribute");
const auto s_FieldSpacingAttribute = AttributeClass<FieldSpacingAttribute>("FieldSpacingAttribute");
const auto s_FieldRangeAttribute = AttributeClass<FieldRangeAttribute>("FieldRangeAttribute");
const auto s_FieldLinesAttribute = AttributeClass<FieldLinesAttribute>("FieldLinesAttribute");
const auto s_StructOptionAttribute = AttributeClass<StructOptionAttribute>("StructOptionAttribute");
const auto s_ParameterDefaultAttribute = AttributeClass<ParameterDefaultAttribute>("ParameterDefaultAttribute");
const auto s_EnumNameAttribute = AttributeClass<EnumNameAttribute>("EnumNameAttribute");
const auto s_TypeArgumentMarkerAttribute = AttributeClass<TypeArgumentMarkerAttribute>("TypeArgumentMarkerAttribute");
// Does not use AttributeClass, since this class derives from System::Object and is no attribute.
// The strings given to Method are the names the engine looks up, so they must stay as they are
// even if the C++ methods are renamed. EnsureClassInitialized is not registered; each query calls
// it itself.
const auto s_AttributeHelperEngine =
    Moxtar::ClassBuilder<AttributeHelperEngine>("OrvexEngine.dll", "OrvexEngine", "AttributeHelperEngine")
        .StaticField("s_SingleInstanceComponentArray", &AttributeHelperEngine::s_SingleInstanceComponentArray,
                     Moxtar::kFieldPrivate)
        .StaticField("s_EditModeExecutionArray", &AttributeHelperEngine::s_EditModeExecutionArray,
                     Moxtar::kFieldPrivate)
        .StaticField("s_RequiresComponentArray", &AttributeHelperEngine::s_RequiresComponentArray,
                     Moxtar::kFieldPrivate)
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
            "GetParentTypeDisallowingMultipleInclusion")
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents")
        .Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript");
} // namespace
} // namespace OrvexEngine
