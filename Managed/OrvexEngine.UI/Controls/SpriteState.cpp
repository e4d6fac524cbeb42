/*
 * Describes SpriteState to the runtime's type system and compares two of its values. The
 * description is built during static initialisation: first the class with its serialized private
 * fields, then the former names, which need the finished class from the step before. Equality
 * reads the sprite references and changes nothing.
 */
#include "Managed/OrvexEngine.UI/Controls/SpriteState.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Sprite.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_SpriteState = Moxtar::ClassBuilder<SpriteState>(kUIAssemblyName, kUINamespace, "SpriteState")
                               .Flags(Moxtar::kClassSerializable)
                               .Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, Moxtar::kFieldPrivate)
                               .FieldAttribute<SerializeField>()
                               .Field("m_PressedSprite", &SpriteState::m_PressedSprite, Moxtar::kFieldPrivate)
                               .FieldAttribute<SerializeField>()
                               .Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, Moxtar::kFieldPrivate)
                               .FieldAttribute<SerializeField>();
// Two former names lead to m_HighlightedSprite and one to each of the other fields. The chain
// stops at the first call that returns false, which leaves the later names unadded.
const bool s_SpriteStateFormerNames = AddFormerName<"m_SelectedSprite">(s_SpriteState.Get(), "m_HighlightedSprite") &&
                                      AddFormerName<"highlightedSprite">(s_SpriteState.Get(), "m_HighlightedSprite") &&
                                      AddFormerName<"pressedSprite">(s_SpriteState.Get(), "m_PressedSprite") &&
                                      AddFormerName<"disabledSprite">(s_SpriteState.Get(), "m_DisabledSprite");
} // namespace

bool SpriteState::Equals(const SpriteState& other) const
{
    // A highlighted mismatch ends the test at once; states that differ in the disabled sprite
    // alone are told apart by the third comparison.
    return OrvexEngine::Object::op_Equality(m_HighlightedSprite, other.m_HighlightedSprite) &&
           OrvexEngine::Object::op_Equality(m_PressedSprite, other.m_PressedSprite) &&
           OrvexEngine::Object::op_Equality(m_DisabledSprite, other.m_DisabledSprite);
}
} // namespace OrvexEngine::UI
