/*
 * Makes, hands out and drops the two kept script arrays, each described by three fields that
 * change together: the pointer, the collector handle that keeps the array alive, and the length.
 * Allocate fills them under both locks, Release empties them, and Reset runs one after the other.
 * A request for the kept length returns the kept array itself; any other request gets a fresh
 * array that has no handle of its own.
 */
#include "Runtime/Audio/ScriptAudioBuffers.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Without an audio manager audio counts as enabled, so Allocate goes on and, given a script
// domain, makes a filter array of length 0.
bool AudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsAudioDisabled();
}

// The script class of float, from the scripting manager's common classes.
ScriptClass* FloatClass()
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    return common != nullptr ? common->systemSingle : nullptr;
}

// Null when the float class cannot be found, so callers test the result before making a handle for
// it.
ScriptArray* NewFloatArray(int length)
{
    ScriptClass* floatClass = FloatClass();
    return floatClass != nullptr ? ScriptArrayNew(floatClass, sizeof(float), length) : nullptr;
}

// The kept array for its own length, else a new one with a copy of what both hold.
ScriptArray* ArrayOfLength(ScriptArray* kept, int length)
{
    if (kept != nullptr && ScriptArrayLength(kept) == length)
        return kept;
    // With nothing kept, the requested length is ignored and the new array is empty; a negative
    // length becomes 0. With 4096 floats kept, a request for 1024 copies the first 1024, and one
    // for 8192 copies all 4096.
    ScriptArray* array = NewFloatArray(kept != nullptr ? std::max(length, 0) : 0);
    const int copied = std::min(ScriptArrayLength(kept), ScriptArrayLength(array));
    if (copied > 0)
        std::memcpy(ScriptArrayElementAddress(array, 0, sizeof(float)),
                    ScriptArrayElementAddress(kept, 0, sizeof(float)), sizeof(float) * copied);
    return array;
}
void ForgetArray(ScriptArray*& array, ScriptGCHandle& handle, int& length)
{
    // Freeing the handle only ends the hold on the array, whose memory is the collector's
    // business.
    if (handle != 0)
        ScriptGCHandleFree(handle);
    array = nullptr;
    handle = 0;
    length = 0;
}
} // namespace

ScriptAudioBuffers::ScriptAudioBuffers()
{
    Allocate();
}

ScriptAudioBuffers::~ScriptAudioBuffers()
{
    Release();
}

void ScriptAudioBuffers::Allocate()
{
    if (AudioDisabled())
        return;
    // The kit's format is read before the buffers' locks are taken: the mixer
    // holds the kit's lock while a filter's callback takes them.
    unsigned bufferLength = 0;
    int outputChannels = 0;
    int maxInputChannels = 0;
    if (const AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        AudioKitSystem& system = *manager->GetFMODSystem();
        system.GetDSPBufferSize(&bufferLength, nullptr);
        system.GetSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    }
    MutexLock filterLock(m_FilterLock);
    MutexLock pcmLock(m_PCMLock);
    m_Domain = ScriptDomainGet();
    if (m_Domain == nullptr)
        return;
    m_PCMReadArray = NewFloatArray(kPCMReadLength);
    m_PCMReadHandle = m_PCMReadArray != nullptr ? ScriptGCHandleNew(m_PCMReadArray) : 0;
    m_PCMReadLength = ScriptArrayLength(m_PCMReadArray);
    // A buffer of 1024 frames with 2 output and 6 input channels gives 6144 floats.
    m_FilterArray = NewFloatArray(static_cast<int>(bufferLength) * std::max(outputChannels, maxInputChannels));
    m_FilterHandle = m_FilterArray != nullptr ? ScriptGCHandleNew(m_FilterArray) : 0;
    m_FilterLength = ScriptArrayLength(m_FilterArray);
}

void ScriptAudioBuffers::Release()
{
    if (AudioDisabled())
        return;
    ForgetArray(m_PCMReadArray, m_PCMReadHandle, m_PCMReadLength);
    ForgetArray(m_FilterArray, m_FilterHandle, m_FilterLength);
}

void ScriptAudioBuffers::Reset()
{
    // Release has to come first, because Allocate overwrites the handles without freeing them.
    Release();
    Allocate();
}

ScriptArray* ScriptAudioBuffers::GetPCMReadArray(int length) const
{
    return ArrayOfLength(m_PCMReadArray, length);
}

ScriptArray* ScriptAudioBuffers::GetFilterArray(int length) const
{
    return ArrayOfLength(m_FilterArray, length);
}

void ScriptAudioBuffers::AttachCallingThread()
{
    if (!IsMainThread())
        m_AttachedThread = ScriptThreadAttach(m_Domain);
}
