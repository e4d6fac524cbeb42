/*
 * Reads and writes preferences through one replaceable store, falling back to a process-local map.
 * Each helper fetches the current store per call, so installing another redirects later calls at
 * once. Booleans travel as strings, which lets them share the string path of whichever store is
 * installed.
 */
#include "Runtime/Core/Preferences/PreferenceHelpers.h"

#include "Runtime/Core/Threads/Mutex.h"

#include <map>

namespace
{
class InMemoryPreferenceStore : public PreferenceStore
{
public:
    EngineString GetString(const char* key, const char* defaultValue) override
    {
        MutexLock lock(m_Lock);
        auto found = m_Values.find(key);
        // The result is built as a separate string before the lock is released, so a later write
        // cannot change it.
        return found == m_Values.end() ? EngineString(defaultValue) : found->second;
    }

    bool SetString(const char* key, const char* value) override
    {
        MutexLock lock(m_Lock);
        m_Values[key] = value;
        return true;
    }
    // Nothing outlives the process: there is no file to write.
    void Sync() override {}

    // Only strings are kept here.
    int32_t GetInt(const char*, int32_t defaultValue) override { return defaultValue; }

private:
    // Guards m_Values; both string accessors hold it for their whole body.
    Mutex m_Lock;
    std::map<EngineString, EngineString> m_Values;
};

PreferenceStore& InMemoryStore()
{
    // Built on first use, so preference calls made during static initialisation find it ready.
    static InMemoryPreferenceStore inMemory;
    return inMemory;
}

// The installed store; the in-memory one until the host installs its own.
PreferenceStore*& InstalledStore()
{
    static PreferenceStore* installed = &InMemoryStore();
    return installed;
}

PreferenceStore& Store()
{
    return *InstalledStore();
}
} // namespace

void SetPreferenceStore(PreferenceStore* store)
{
    // Only the pointer is kept, so the caller must keep the store alive until it is replaced. The
    // in-memory values survive the switch.
    InstalledStore() = store != nullptr ? store : &InMemoryStore();
}

void SyncPreferences()
{
    Store().Sync();
}

EngineString GetPrefString(const char* key)
{
    return Store().GetString(key, "");
}

int32_t GetPrefInt(const char* key, int32_t defaultValue)
{
    return Store().GetInt(key, defaultValue);
}

bool GetPrefBool(const char* key, bool defaultValue)
{
    // Matching is exact: "maybe" or "Yes" yields the default, just as a missing key does.
    EngineString value = Store().GetString(key, "");
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetPrefString(const char* key, const char* value)
{
    Store().SetString(key, value);
}

void SetPrefBool(const char* key, bool value)
{
    Store().SetString(key, value ? "yes" : "no");
}
