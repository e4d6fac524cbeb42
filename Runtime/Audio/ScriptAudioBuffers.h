#pragma once

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

// The script float arrays that the kit's mixer thread hands to script code:
// one for clips whose samples a script produces (PCM reads), one for script
// filters. Each is made once, kept alive by a handle and handed out again for
// requests of its size, so that the usual callback allocates nothing on the
// mixer thread. Each kind of callback holds its lock while it uses its array.
class ScriptAudioBuffers
{
public:
    static constexpr int kPCMReadLength = 4096;

    ScriptAudioBuffers();
    ~ScriptAudioBuffers();
    ScriptAudioBuffers(const ScriptAudioBuffers&) = delete;
    ScriptAudioBuffers& operator=(const ScriptAudioBuffers&) = delete;

    // Makes both arrays for the kit's current format (the filter array holds
    // one DSP buffer of the widest channel layout). Main thread; takes the
    // filter lock, then the PCM lock, so that no callback holds an array
    // while it is replaced. Nothing is made with audio disabled or without a
    // script domain.
    void Allocate();
    void Release();
    void Reset();

    // The kept array when the length is its length; otherwise a new array of
    // that length starting with a copy of the kept one's elements (an empty
    // array when none is kept).
    ScriptArray* GetPCMReadArray(int length) const;
    ScriptArray* GetFilterArray(int length) const;
    // Callbacks call this first: a thread other than the main thread is
    // attached to the script domain.
    void AttachCallingThread();

    Mutex& GetPCMLock() { return m_PCMLock; }
    Mutex& GetFilterLock() { return m_FilterLock; }

private:
    ScriptArray* m_PCMReadArray = nullptr;
    ScriptGCHandle m_PCMReadHandle = 0;
    int m_PCMReadLength = 0;
    ScriptArray* m_FilterArray = nullptr;
    ScriptGCHandle m_FilterHandle = 0;
    int m_FilterLength = 0;
    ScriptDomain* m_Domain = nullptr;
    ScriptThread* m_AttachedThread = nullptr;
    Mutex m_FilterLock;
    Mutex m_PCMLock;
};
