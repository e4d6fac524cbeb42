#pragma once

// Runs passes of the main run loop, as the host does between frames, until a
// condition holds or the time runs out; true when the condition held.

#include "Platform/Host/HostRunLoop.h"

#include <chrono>
#include <thread>

template<class Condition>
bool RunMainLoopUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    HostRunLoop& loop = GetMainRunLoop();
    for (;;)
    {
        loop.RunPass(loop.Now());
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
