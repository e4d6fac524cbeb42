/*
 * Makes rows for the list screens and clears the blink from a hub tab.
 */
#include "Managed/Game/Screens/ListScreenSupport.h"

#include "Managed/Game/UI/AttentionBlink.h"

namespace Game
{
OrvexEngine::GameObject* AddListRow(OrvexEngine::GameObject* rowTemplate, OrvexEngine::UI::GridLayoutGroup* grid)
{
    auto* row = OrvexEngine::Object::Instantiate<OrvexEngine::GameObject>(Moxtar::NotNull(rowTemplate));
    OrvexEngine::Transform* transform = row->get_transform();
    transform->SetParent(Moxtar::NotNull(grid)->get_transform(), true);
    // Keeping the world position while parenting also makes the engine recompute the local scale,
    // so the template's scale is set after SetParent, not before.
    transform->set_localScale(rowTemplate->get_transform()->get_localScale());
    row->SetActive(true);
    return row;
}

void StopTabBlink(OrvexEngine::UI::Image* SceneMain::*marker)
{
    OrvexEngine::UI::Image* tab = Moxtar::NotNull(SceneMain::get_Instance())->*marker;
    if (OrvexEngine::Object::op_Implicit(tab))
        AttentionBlink::Remove(tab->get_gameObject());
}
} // namespace Game
