/*
 * Runs a script behaviour as a unit in the mixer's signal path. Init makes the unit with the
 * filter as its user data, and ReadCallback uses that to find the behaviour, copies the block into
 * a shared script array, invokes the script and copies the result out. Cleanup ends the unit, and
 * GetOrCreateDSP can make another afterwards.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

#include <cstring>

AudioCustomFilter::AudioCustomFilter(MoxtarBehaviour& behaviour) : m_Behaviour(behaviour)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The last test keeps a second call from overwriting m_DSP and losing the unit it holds.
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr || m_DSP != nullptr)
        return;
    AudioKitDSPDescription description{};
    description.read = &AudioCustomFilter::ReadCallback;
    // The unit keeps a plain pointer to the filter, which is why the destructor releases the unit.
    description.userdata = this;
    CheckAudioKitCall(manager->GetFMODSystem()->CreateDSP(&description, &m_DSP),
                      "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
    // A unit made again after its source was cleaned up gets no word of the
    // behaviour's state until the behaviour is enabled or disabled again:
    // it starts as the behaviour is (the first unit is set right after).
    if (m_DSP != nullptr)
        m_DSP->SetBypass(!m_Behaviour.GetEnabled());
}

AudioKitDSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // The source is stopped first so that it no longer plays the unit when the unit is released.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    CheckAudioKitCall(m_DSP->Release(), "m_DSP->release()");
    m_DSP = nullptr;
}

AudioKitResult AudioCustomFilter::ReadCallback(AudioKitDSPState* state, float* in, float* out, unsigned length,
                                               int inChannels, int)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->GetUserData(&userData) != kAudioKitOK ||
        userData == nullptr)
        return kAudioKitOK;
    auto& filter = *static_cast<AudioCustomFilter*>(userData);
    MoxtarBehaviour& behaviour = filter.m_Behaviour;
    AudioManager* manager = GetAudioManagerPtr();
    if (!behaviour.GetEnabled() || manager == nullptr)
        return kAudioKitOK;
    filter.m_InCallback = true;
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    buffers.AttachCallingThread();
    {
        // The array belongs to the manager's buffers and is shared between filters, so the lock
        // spans filling it, the script call and the copy back.
        MutexLock lock(buffers.GetFilterLock());
        // The length is in frames and the samples are interleaved: 512 frames of 2 channels make
        // 1024 floats.
        const int count = int(length) * inChannels;
        ScriptArray* array = buffers.GetFilterArray(count);
        // Without a script domain the array is empty: the block passes as it came.
        if (array != nullptr && ScriptArrayLength(array) == count && count > 0)
        {
            // Points into the array's own storage, so what the script writes in place is read back
            // through the same pointer.
            auto* samples = static_cast<float*>(ScriptArrayElementAddress(array, 0, sizeof(float)));
            std::memcpy(samples, in, sizeof(float) * size_t(count));
            if (ScriptObject* instance = behaviour.GetInstance())
            {
                ScriptingInvocation invocation(behaviour.GetAudioFilterReadMethod());
                invocation.m_Object = instance;
                invocation.m_ContextInstanceID = behaviour.GetInstanceID();
                invocation.m_Arguments.AddArray(array);
                invocation.m_Arguments.AddInt(inChannels);
                ScriptException* exception = nullptr;
                invocation.Invoke(&exception);
                // After a script exception the array may be half processed, so it is not copied to
                // the output.
                if (exception == nullptr)
                    std::memcpy(out, samples, sizeof(float) * size_t(count));
            }
        }
    }
    filter.m_InCallback = false;
    return kAudioKitOK;
}
