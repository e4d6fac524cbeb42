#pragma once

// The sound manager, its sounds and their channels are touched on the main
// thread only, and their waiting loops must end: either fault stops the
// process, since the lists these guard have no lock and a stuck wait would
// hang the player.

// Reports "Function <function> may only be called from main thread!" and
// stops the process when called on another thread.
void CheckSoundMainThread(const char* function);

#define SOUND_MAIN_THREAD_ONLY() CheckSoundMainThread(__PRETTY_FUNCTION__)

// Started before a loop; each pass checks it. A loop that runs longer than 15
// seconds reports "Stuck in loop at <file> line <line>" and ends the process
// with status 1. The clock is read every 64 passes, so that walking a long
// list costs no clock read per element.
class StuckLoopGuard
{
public:
    StuckLoopGuard();
    void Check(const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        if ((++m_Passes & kPassesPerClockRead) == 0)
            CheckClock(file, line);
    }

private:
    static constexpr unsigned kPassesPerClockRead = 63;

    void CheckClock(const char* file, int line) const;

    double m_Start;
    unsigned m_Passes = 0;
};
