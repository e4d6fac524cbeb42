#pragma once

// The description a serialized field carries, placed on the field as the
// field-tooltip attribute: .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"...">).

#include "Managed/OrvexEngine.UI/Utility/ConstantText.h"
#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
template<ConstantText Text>
System::Object* NewFieldTooltip()
{
    return Moxtar::New<FieldTooltipAttribute>(Moxtar::NewString(Text.value));
}
} // namespace OrvexEngine::UI
