/*
 * Tells the canvas renderers below a group when its alpha may have changed, and computes the alpha
 * a transform ends up with. Waking, joining or leaving the manager, a new alpha and a changed
 * parent all lead to NotifyChanged, which broadcasts a message without values. The number itself
 * comes from GetGroupAlphaUpTo, which walks up the parents.
 */
#include "Runtime/Canvas/CanvasGroup.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"

#include <algorithm>

namespace UI
{
namespace
{
// NaN is kept as it is.
float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void HandleTransformParentChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->NotifyChanged();
}

// An awake whose mode has both bits tells the renderers nothing.
constexpr int kAwakeSkipsNotify = 0x1 | 0x4;
} // namespace

void CanvasGroup::InitializeClass()
{
    // A negative ID means the message has none yet, so there is nothing to register for.
    if (kOnTransformParentChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformParentChanged, &HandleTransformParentChanged, 0);
}

void CanvasGroup::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // Both bits must be set to skip: mode 5 is silent, while 1 or 4 alone still notifies.
    if ((mode & kAwakeSkipsNotify) != kAwakeSkipsNotify)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    m_Alpha = Clamp01(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    NotifyChanged();
}

void CanvasGroup::RemoveFromManager()
{
    NotifyChanged();
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compared before clamping: 2 on a group at 1 stores 1 again and still notifies.
    if (alpha == m_Alpha)
        return;
    m_Alpha = Clamp01(alpha);
    NotifyChanged();
}

void CanvasGroup::NotifyChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    MessageData data;
    gameObject->GetTransform()->BroadcastMessage(kOnCanvasGroupChanged, data);
}

// With groups of 0.5 and 0.8 on the way up and 0.5 inherited, the result is 0.2. If the 0.8 group
// ignores its parents, its own alpha still counts and the result is 0.4.
float GetGroupAlphaUpTo(const Transform* from, const Transform* stop, float inherited)
{
    float alpha = 1.0f;
    for (const Transform* t = from; t != nullptr && t != stop; t = t->GetParent())
    {
        const GameObject* gameObject = t->GetGameObjectPtr();
        auto* group =
            gameObject != nullptr
                ? static_cast<const CanvasGroup*>(gameObject->FindComponentByExactClassID(ClassID::CanvasGroup))
                : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}
} // namespace UI
