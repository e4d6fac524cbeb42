#include "Runtime/Audio/AudioComponentUtility.h"

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"

float GetAudioInverseDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

Transform* GetAudioTransform(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

Vector3f GetAudioWorldPosition(const Component& component)
{
    const Transform* transform = GetAudioTransform(component);
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}
