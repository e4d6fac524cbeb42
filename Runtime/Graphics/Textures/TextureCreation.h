#pragma once

#include "Runtime/Core/Objects/Object.h"

#include <new>

// A texture made from code: constructed under the label, given an instance
// ID, reset and awoken with the mode, as the factory's objects are.
template<class TextureClass>
TextureClass* NewTextureFromCode(int awakeMode, MemoryLabel label)
{
    auto* texture = new (AllocateObjectStorage(sizeof(TextureClass), label)) TextureClass(label);
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}
