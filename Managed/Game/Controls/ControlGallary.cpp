/*
 * Tags a gallery slot with its position by adding a small component to the slot's object.
 */
#include "Managed/Game/Controls/ControlGallary.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
// Adds a component on each call, so attach a slot once; the index is stored unchecked.
ControlGallary* ControlGallary::Attach(OrvexEngine::GameObject* slot, int32_t index)
{
    ControlGallary* control = Moxtar::NotNull(slot)->AddComponent<ControlGallary>();
    control->index = index;
    return control;
}

namespace
{
const auto s_ControlGallary = Moxtar::ClassBuilder<ControlGallary>(kGameAssemblyName, "", "ControlGallary")
                                  .Parent<OrvexEngine::MoxtarBehaviour>()
                                  .Field("index", &ControlGallary::index)
                                  .Method<&ControlGallary::Attach>("Attach");
} // namespace
} // namespace Game
