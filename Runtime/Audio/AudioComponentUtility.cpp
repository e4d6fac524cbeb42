/*
 * Lookups shared by the audio components, which turn a missing time manager, game object or
 * transform into a neutral result: zero, null, the origin or an unchanged list. The filter
 * functions go both ways, from a component to its units and from a unit back to its filter.
 */
#include "Runtime/Audio/AudioComponentUtility.h"

#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"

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

// Appends to dsps without clearing it, so entries the caller already has stay in front.
void GetScriptFilterDSPs(const Component& component, bool create, dynamic_array<AudioKitDSP*>& dsps)
{
    // Built-in filter components do not exist in this build: only script
    // behaviours contribute units.
    const GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentAtIndex(i);
        // The class check has to come before the static_cast below, which checks nothing itself.
        if (other == nullptr || !IsDerivedFrom(other->GetClassID(), MoxtarBehaviour::kClassID))
            continue;
        auto& behaviour = static_cast<MoxtarBehaviour&>(*other);
        if (AudioKitDSP* dsp = create ? behaviour.GetAudioCustomFilter() : behaviour.GetExistingAudioCustomFilter())
            dsps.push_back(dsp);
    }
}

AudioCustomFilter* GetCustomFilterOfDSP(AudioKitDSP& dsp, const char* callText)
{
    void* userData = nullptr;
    if (!CheckAudioKitCall(dsp.GetUserData(&userData), callText))
        return nullptr;
    // The cast holds only for units whose user data is the AudioCustomFilter itself, as Init of
    // that class sets it; the effect bridge's units store an effect state there instead.
    return static_cast<AudioCustomFilter*>(userData);
}
