/*
 * Keeps one process-wide table of start-up and clean-up callbacks, which the free functions
 * forward to. Registering appends an entry, and start-up sorts the table and walks it forwards.
 * Clean-up walks it backwards, in the order the last sort and later registrations left.
 */
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <algorithm>

namespace
{
constinit StartupCleanupTable gStartupCleanupTable{};
}

void StartupCleanupTable::Register(StartupCleanupCallback initialise, StartupCleanupCallback cleanup, int order,
                                   void* userData)
{
    if (count >= kMaxEntries)
        __builtin_trap();
    entries[count++] = StartupCleanupEntry{order, userData, initialise, cleanup, false};
}

void StartupCleanupTable::RunStartup()
{
    // Sorting moves whole entries, so ran stays with its callback; entries of equal order may land
    // in any sequence.
    std::sort(entries, entries + count,
              [](const StartupCleanupEntry& a, const StartupCleanupEntry& b) { return a.order < b.order; });
    // count is read again on every step: a callback may register further entries.
    for (int i = 0; i < count; ++i)
    {
        StartupCleanupEntry& entry = entries[i];
        if (entry.initialise == nullptr || entry.ran)
            continue;
        entry.initialise(entry.userData);
        entry.ran = true;
    }
}

void StartupCleanupTable::RunCleanup()
{
    // ran is not consulted, so a clean-up callback must cope with its initialise never having run.
    for (int i = count - 1; i >= 0; --i)
    {
        if (entries[i].cleanup != nullptr)
            entries[i].cleanup(entries[i].userData);
    }
}

void RegisterStartupCleanupCallbacks(StartupCleanupCallback initialise, StartupCleanupCallback cleanup, int order,
                                     void* userData)
{
    gStartupCleanupTable.Register(initialise, cleanup, order, userData);
}

void RunStartupCallbacks()
{
    gStartupCleanupTable.RunStartup();
}

void RunCleanupCallbacks()
{
    gStartupCleanupTable.RunCleanup();
}
