#pragma once

// The names stored fields had in older data, placed on the fields as the
// former-name attribute.

#include "Managed/OrvexEngine.UI/Utility/ConstantText.h"
#include "Managed/OrvexEngine/Attributes.h"

#include <cstring>

namespace OrvexEngine::UI
{
template<ConstantText OldName>
System::Object* NewFormerNameAttribute()
{
    return Moxtar::New<FormerlySerializedAsAttribute>(Moxtar::NewString(OldName.value));
}

// Marks the field `name` of the class; returns true so that it can
// initialise a registration constant.
template<ConstantText OldName>
bool AddFormerName(Moxtar::Class* klass, const char* name)
{
    for (Moxtar::Field& field : klass->m_Fields)
        if (std::strcmp(field.m_Name, name) == 0)
            field.m_CustomAttributes.push_back(
                {&Moxtar::TypeOf<FormerlySerializedAsAttribute>, &NewFormerNameAttribute<OldName>});
    return true;
}
} // namespace OrvexEngine::UI
