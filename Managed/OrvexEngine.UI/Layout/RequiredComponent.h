#pragma once

// The attribute by which a component class brings another component onto its
// game object when it is added.

#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine::UI
{
template<class C>
System::Object* RequireComponent()
{
    return Moxtar::New<RequiresComponentAttribute>(OrvexEngine::TypeOf<C>());
}
} // namespace OrvexEngine::UI
