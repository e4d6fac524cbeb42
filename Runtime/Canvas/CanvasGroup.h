#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Serialize/SerializeMacros.h"

class Transform;

namespace UI
{
// Fades a subtree of UI: every canvas renderer below multiplies the alphas of
// the enabled groups between itself and its canvas. Interactable and blocks
// raycasts are read by the UI library for the subtree.
class CanvasGroup : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(CanvasGroup)
    DECLARE_OBJECT_SERIALIZE()

    explicit CanvasGroup(MemoryLabel label) : Behaviour(label) {}

    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Post-initialisation: the "OnTransformParentChanged" handler.
    static void InitializeClass();

    float GetAlpha() const { return m_Alpha; }
    // Kept within 0 to 1; an unchanged value does nothing.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }

    // Tells the renderers below (when the object is active) to refresh their alpha.
    void NotifyChanged();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

// The product of the enabled groups' alphas from the transform up to stop
// (excluded), times inherited; a group that ignores parent groups ends the
// walk there and drops inherited.
float GetGroupAlphaUpTo(const Transform* from, const Transform* stop, float inherited);
} // namespace UI
