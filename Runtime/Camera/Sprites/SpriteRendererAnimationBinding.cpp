/*
 * Lets animation clips swap the sprite of a sprite renderer. ParseAttribute accepts the sprite
 * curve and fills in its binding, BindValue gives the class of its values, and the get and set
 * calls exchange instance IDs with the renderer. One shared binding object serves them, as the
 * target comes with each call.
 */
#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"

#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstring>
#include <new>

namespace
{
SpriteRendererAnimationBinding* gSpriteRendererBinding = nullptr;

constexpr const char* kSpriteAttribute = "m_Sprite";
} // namespace

void SpriteRendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    // The cast is unchecked, so the target must be a SpriteRenderer, the class ParseAttribute puts
    // in the binding.
    static_cast<SpriteRenderer*>(bound.target)->SetSprite(PPtr<Sprite>(instanceID));
}

int32_t SpriteRendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    return static_cast<SpriteRenderer*>(bound.target)->GetSprite().GetInstanceID();
}

bool SpriteRendererAnimationBinding::ParseAttribute(const char* attribute, bool isObjectReferenceCurve,
                                                    GenericBinding& binding) const
{
    // A float curve named "m_Sprite" is refused too, and a refusal leaves the binding untouched.
    if (!isObjectReferenceCurve || std::strcmp(attribute, kSpriteAttribute) != 0)
        return false;
    // The binding drives one property only, so it needs no attribute index.
    binding.attribute = 0;
    binding.classID = SpriteRenderer::kClassID;
    binding.customType = kCustomBindingType;
    binding.isPPtrCurve = 1;
    return true;
}

int32_t SpriteRendererAnimationBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return Sprite::kClassID;
}

void InstallSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetMotrixAnimation();
    // A repeated call stops here, so the first binding is neither leaked nor registered twice.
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
    // Placement new built the object, so its destructor must run by hand before the memory is
    // freed.
    gSpriteRendererBinding->~SpriteRendererAnimationBinding();
    FreeWithLabel(gSpriteRendererBinding, kMemAnimation);
    gSpriteRendererBinding = nullptr;
}
