/*
 * Registers the trigger names with the runtime as serialized private fields and gives each a
 * default in the constructor. The setters can replace the defaults later.
 */
#include "Managed/OrvexEngine.UI/Controls/AnimationTriggers.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_AnimationTriggers =
    Moxtar::ClassBuilder<AnimationTriggers>(kUIAssemblyName, kUINamespace, "AnimationTriggers")
        .Flags(Moxtar::kClassSerializable)
        .Field("m_NormalTrigger", &AnimationTriggers::m_NormalTrigger, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HighlightedTrigger", &AnimationTriggers::m_HighlightedTrigger, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_PressedTrigger", &AnimationTriggers::m_PressedTrigger, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_DisabledTrigger", &AnimationTriggers::m_DisabledTrigger, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&AnimationTriggers::_ctor>();
// Stands after s_AnimationTriggers because it uses that class, and initialisers within one file
// run in the order of declaration. The highlighted trigger has two former names, the others one
// each. The calls are chained with &&, so one that returned false would keep the later names from
// being added.
const bool s_AnimationTriggersFormerNames =
    AddFormerName<"normalTrigger">(s_AnimationTriggers.Get(), "m_NormalTrigger") &&
    AddFormerName<"m_SelectedTrigger">(s_AnimationTriggers.Get(), "m_HighlightedTrigger") &&
    AddFormerName<"highlightedTrigger">(s_AnimationTriggers.Get(), "m_HighlightedTrigger") &&
    AddFormerName<"pressedTrigger">(s_AnimationTriggers.Get(), "m_PressedTrigger") &&
    AddFormerName<"disabledTrigger">(s_AnimationTriggers.Get(), "m_DisabledTrigger");
} // namespace

void AnimationTriggers::_ctor()
{
    m_NormalTrigger = u"Normal"_s;
    m_HighlightedTrigger = u"Highlighted"_s;
    m_PressedTrigger = u"Pressed"_s;
    m_DisabledTrigger = u"Disabled"_s;
}
} // namespace OrvexEngine::UI
