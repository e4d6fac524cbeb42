#pragma once

#include "Runtime/Core/Threads/Mutex.h"

#include <cstdint>
#include <map>
#include <string_view>

class MoxtarScriptCache;

// The live method caches, one per script class, under the hash of the class
// key. Different keys may hash alike, so an entry answers only for its own
// key text. Script assets find their classes on the loading thread as well as
// on the main thread: callers hold the registry's lock around each use. The
// scripting manager owns the one registry of the player.
class ScriptCacheRegistry
{
public:
    ScriptCacheRegistry() = default;
    // Gives up the registry's reference of every cache still registered; the
    // caches still in use live on until their last user releases them.
    ~ScriptCacheRegistry();
    ScriptCacheRegistry(const ScriptCacheRegistry&) = delete;
    ScriptCacheRegistry& operator=(const ScriptCacheRegistry&) = delete;

    // The cache registered for the key, or null.
    MoxtarScriptCache* FindScriptCache(uint32_t keyHash, std::string_view key) const;
    // Registers the cache under its key unless the key already holds one.
    void RegisterScriptCache(MoxtarScriptCache* cache);
    // When only the registry still holds the cache registered for the key,
    // drops the entry and that reference, which frees the cache.
    void ReleaseScriptCacheEntry(uint32_t keyHash, std::string_view key);

    Mutex& GetMutex() { return m_Mutex; }

private:
    std::multimap<uint32_t, MoxtarScriptCache*>::const_iterator Find(uint32_t keyHash, std::string_view key) const;

    std::multimap<uint32_t, MoxtarScriptCache*> m_Caches;
    Mutex m_Mutex;
};
