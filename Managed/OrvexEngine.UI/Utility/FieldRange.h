#pragma once

// The authoring range a serialized field carries, placed on the field as the
// field-range attribute: .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0.0f, 1.0f>).
// It bounds what an authoring tool offers; the field itself stays unclamped.

#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
template<float Min, float Max>
System::Object* NewFieldRange()
{
    return Moxtar::New<FieldRangeAttribute>(Min, Max);
}
} // namespace OrvexEngine::UI
