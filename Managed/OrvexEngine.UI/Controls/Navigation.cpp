/*
 * Describes Navigation and its Mode enum to the runtime's type system and supplies the comparison
 * declared in the header. The descriptions are built by static initializers, so they are made
 * without an explicit call. Equals is ordinary code that reads the five fields and changes
 * nothing.
 */
#include "Managed/OrvexEngine.UI/Controls/Navigation.h"

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"

namespace OrvexEngine::UI
{
namespace
{
// Mode is registered as declared inside Navigation, matching its nesting in the C++ type.
const auto s_NavigationMode =
    Moxtar::ClassBuilder<Navigation::Mode>(kUIAssemblyName, kUINamespace, "Mode").DeclaredIn<Navigation>();
// The five fields are private to the runtime yet marked SerializeField, the usual way to have
// private fields saved. The strings must stay in step with the former-name table below, which
// looks fields up by the same names.
const auto s_Navigation = Moxtar::ClassBuilder<Navigation>(kUIAssemblyName, kUINamespace, "Navigation")
                              .Flags(Moxtar::kClassSerializable)
                              .Field("m_Mode", &Navigation::m_Mode, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_SelectOnUp", &Navigation::m_SelectOnUp, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_SelectOnDown", &Navigation::m_SelectOnDown, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_SelectOnLeft", &Navigation::m_SelectOnLeft, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_SelectOnRight", &Navigation::m_SelectOnRight, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Method<&Navigation::get_defaultNavigation>("get_defaultNavigation");
// Must stay below s_Navigation: statics of one source file are initialized in order of
// declaration, and this one reads the finished class. The && chain stops at the first call that
// returns false, leaving the later names unadded.
const bool s_NavigationFormerNames = AddFormerName<"mode">(s_Navigation.Get(), "m_Mode") &&
                                     AddFormerName<"selectOnUp">(s_Navigation.Get(), "m_SelectOnUp") &&
                                     AddFormerName<"selectOnDown">(s_Navigation.Get(), "m_SelectOnDown") &&
                                     AddFormerName<"selectOnLeft">(s_Navigation.Get(), "m_SelectOnLeft") &&
                                     AddFormerName<"selectOnRight">(s_Navigation.Get(), "m_SelectOnRight");
} // namespace

bool Navigation::Equals(const Navigation& other) const
{
    // Targets go through the engine's own equality, not a pointer comparison. They are compared
    // even in modes other than Explicit, so two Automatic values with different targets are
    // unequal.
    return m_Mode == other.m_Mode && OrvexEngine::Object::op_Equality(m_SelectOnUp, other.m_SelectOnUp) &&
           OrvexEngine::Object::op_Equality(m_SelectOnDown, other.m_SelectOnDown) &&
           OrvexEngine::Object::op_Equality(m_SelectOnLeft, other.m_SelectOnLeft) &&
           OrvexEngine::Object::op_Equality(m_SelectOnRight, other.m_SelectOnRight);
}
} // namespace OrvexEngine::UI
