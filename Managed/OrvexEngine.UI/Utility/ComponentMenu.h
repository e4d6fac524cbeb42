#pragma once

// The menu path under which a component is offered, placed on its class as
// the component-menu attribute: .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Image">).

#include "Managed/OrvexEngine.UI/Utility/ConstantText.h"
#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
template<ConstantText Path, int32_t Order = 0>
System::Object* NewComponentMenu()
{
    return Moxtar::New<ComponentMenuAttribute>(Moxtar::NewString(Path.value), Order);
}
} // namespace OrvexEngine::UI
