#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"

#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstring>
#include <new>

namespace
{
SpriteRendererAnimationBinding* gSpriteRendererBinding = nullptr;
} // namespace

void SpriteRendererAnimationBinding::SetObjectReferenceValue(Object& target, int32_t instanceID) const
{
    static_cast<SpriteRenderer&>(target).SetSprite(PPtr<Sprite>(instanceID));
}

int32_t SpriteRendererAnimationBinding::GetObjectReferenceValue(Object& target) const
{
    return static_cast<SpriteRenderer&>(target).GetSprite().GetInstanceID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const
{
    return isObjectReferenceCurve && std::strcmp(attribute, "m_Sprite") == 0;
}

int32_t SpriteRendererAnimationBinding::GetValueType() const
{
    return Sprite::kClassID;
}

void InstallSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetMotrixAnimation();
    if (animation == nullptr || gSpriteRendererBinding != nullptr)
        return;
    void* storage = AllocateWithLabel(sizeof(SpriteRendererAnimationBinding), 16, kMemAnimation);
    gSpriteRendererBinding = new (storage) SpriteRendererAnimationBinding();
    animation->RegisterAnimationBinding(SpriteRenderer::kClassID, SpriteRendererAnimationBinding::kCustomBindingType,
                                        gSpriteRendererBinding);
}

void RemoveSpriteRendererAnimationBinding()
{
    if (gSpriteRendererBinding == nullptr)
        return;
    gSpriteRendererBinding->~SpriteRendererAnimationBinding();
    FreeWithLabel(gSpriteRendererBinding, kMemAnimation);
    gSpriteRendererBinding = nullptr;
}
