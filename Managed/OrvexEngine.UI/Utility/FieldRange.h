#pragma once

// The authoring range a serialized field carries, placed on the field as the
// field-range attribute: .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 1>).
// The bounds are whole numbers: every authored range is, and a floating-point
// template argument is not accepted by every compiler the project builds with.
// It bounds what an authoring tool offers; the field itself stays unclamped.

#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
template<int Min, int Max>
System::Object* NewFieldRange()
{
    return Moxtar::New<FieldRangeAttribute>(float(Min), float(Max));
}
} // namespace OrvexEngine::UI
