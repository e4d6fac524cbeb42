#pragma once

// One-time initialisation and matching clean-up of engine units, registered by
// static initialisers before main runs. The table is constant-initialised and
// never allocates, so registration works whatever the static-init order.

typedef void (*StartupCleanupCallback)(void* userData);

struct StartupCleanupEntry
{
    // Lower values initialise first and clean up last.
    int order;
    void* userData;
    StartupCleanupCallback initialise;
    StartupCleanupCallback cleanup;
    bool ran;
};

struct StartupCleanupTable
{
    static constexpr int kMaxEntries = 350;

    // Registration past kMaxEntries stops the program: the set of registrations
    // is fixed at build time, so this is a build limit, not an input error.
    void Register(StartupCleanupCallback initialise, StartupCleanupCallback cleanup, int order, void* userData);
    // Sorts by order, then runs each initialise callback not yet run; entries
    // registered by a callback during the walk run in the same walk.
    void RunStartup();
    // Runs every clean-up callback from the last entry to the first.
    void RunCleanup();

    int count;
    StartupCleanupEntry entries[kMaxEntries];
};

// Either callback may be null.
void RegisterStartupCleanupCallbacks(StartupCleanupCallback initialise, StartupCleanupCallback cleanup, int order,
                                     void* userData);
void RunStartupCallbacks();
void RunCleanupCallbacks();

// Defined at namespace scope so that its unit registers during static initialisation.
struct StartupCleanupRegistration
{
    StartupCleanupRegistration(StartupCleanupCallback initialise, StartupCleanupCallback cleanup, int order = 0,
                               void* userData = nullptr)
    {
        RegisterStartupCleanupCallbacks(initialise, cleanup, order, userData);
    }
};
