/*
 * Feeds the position, velocity and orientation of a listener component to the audio manager and
 * places the script filters of its game object in the manager's effects group. AddToManager joins
 * the manager's list, installs the filters and sends a first set of attributes; afterwards Update
 * or FixedUpdate sends them, depending on a velocity mode that is asked for once and kept. The
 * last sent position is the shared state from which the next velocity is computed.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioComponentUtility.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Directions at most this long have no orientation to give.
constexpr float kMinimumDirectionLength = 0.00001f;

Vector3f NormalizedDirection(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    // The zero vector also comes out for a length that is not a number, since the comparison is
    // then false.
    return length > kMinimumDirectionLength ? direction * (1.0f / length) : Vector3f();
}

// A newly added component may bring a script filter, so the filters are put in place again.
void HandleListenerDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}
} // namespace

AudioListener::AudioListener(MemoryLabel label) : AudioBehaviour(label)
{
    m_WorldToLocal.SetIdentity();
}

void AudioListener::InitializeClass()
{
    if (kOnDidAddComponent.messageID >= 0)
        RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleListenerDidAddComponent, 0);
}

template<class TransferFunction>
void AudioListener::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

int AudioListener::GetVelocityUpdateMode()
{
    // Zero means undecided: without a manager or game object it stays zero and the next call asks
    // again.
    if (m_VelocityUpdateMode == 0)
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const GameObject* gameObject = GetGameObjectPtr();
        if (manager != nullptr && gameObject != nullptr)
            m_VelocityUpdateMode = manager->GetVelocityUpdateMode(*gameObject);
    }
    return m_VelocityUpdateMode;
}

void AudioListener::Update()
{
    if (GetVelocityUpdateMode() == AudioManager::kVelocityUpdateFrame)
        Update3DAttributes();
}

void AudioListener::FixedUpdate()
{
    if (GetVelocityUpdateMode() == AudioManager::kVelocityUpdateFixed)
        Update3DAttributes();
}

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Taken before the first Update3DAttributes, so that its velocity does not cover the way from
    // wherever the listener was before.
    m_LastPosition = GetAudioWorldPosition(*this);
    manager->AddListener(*this);
    ApplyFilters();
    Update3DAttributes();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
}

void AudioListener::Update3DAttributes()
{
    AudioManager* manager = GetAudioManagerPtr();
    const Transform* transform = GetAudioTransform(*this);
    if (manager == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    // m_LastPosition must still hold the previous position here. A move of 0.5 along an axis with
    // an inverse time step of 60 gives a velocity of 30.
    const Vector3f velocity = (position - m_LastPosition) * GetAudioInverseDeltaTime();
    const Vector3f forward = NormalizedDirection(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = NormalizedDirection(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    manager->SetListenerAttributes(ToAudioKitVector(position), ToAudioKitVector(velocity), ToAudioKitVector(up),
                                   ToAudioKitVector(forward));
    m_LastPosition = position;
}

// The filters process everything routed through the listener's effects.
void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    dynamic_array<AudioKitDSP*> dsps(kMemAudioTemp);
    GetScriptFilterDSPs(*this, true, dsps);
    for (AudioKitDSP* dsp : dsps)
    {
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp, "dsp->getUserData((void**)&filter)"))
        {
            if (filter->m_PlayingSource != nullptr)
            {
                ReportMessage("An AudioSource on this game object plays this script filter as its sound; the filter "
                              "stays with the source and the listener does not use it.",
                              0, __FILE__, __LINE__, kLogModeScriptingWarning, GetInstanceID());
                continue;
            }
            filter->m_PlayingListener = this;
        }
        // Taking the unit out first lets ApplyFilters run repeatedly, as it does after an added
        // component or a kit restart, without the unit sitting in the chain twice.
        CheckAudioKitCall(dsp->Remove(), "dsp->remove()");
        CheckAudioKitCall(manager->GetChannelGroup_FX_IgnoreVolume()->AddDSP(dsp, nullptr),
                          "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}
