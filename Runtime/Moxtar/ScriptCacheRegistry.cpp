/*
 * Keeps script caches in a multimap by key hash. Lookup, registration and release all go through
 * Find, which compares the key text among entries of equal hash, so a key never gets a second
 * entry. Nothing here takes the mutex.
 */
#include "Runtime/Moxtar/ScriptCacheRegistry.h"

#include "Runtime/Moxtar/MoxtarScriptCache.h"

ScriptCacheRegistry::~ScriptCacheRegistry()
{
    for (const auto& entry : m_Caches)
        MoxtarScriptCache::DropReference(entry.second);
}

std::multimap<uint32_t, MoxtarScriptCache*>::const_iterator ScriptCacheRegistry::Find(uint32_t keyHash,
                                                                                      std::string_view key) const
{
    const auto [first, last] = m_Caches.equal_range(keyHash);
    for (auto it = first; it != last; ++it)
    {
        if (std::string_view(it->second->m_ClassKey) == key)
            return it;
    }
    return m_Caches.end();
}

MoxtarScriptCache* ScriptCacheRegistry::FindScriptCache(uint32_t keyHash, std::string_view key) const
{
    const auto found = Find(keyHash, key);
    return found != m_Caches.end() ? found->second : nullptr;
}

void ScriptCacheRegistry::RegisterScriptCache(MoxtarScriptCache* cache)
{
    // Stores the pointer without raising m_RefCount, though release and destruction each drop one
    // reference, so the count must already include the registry's. A duplicate key leaves the
    // passed cache unregistered.
    if (Find(cache->m_ClassKeyHash, cache->m_ClassKey) == m_Caches.end())
        m_Caches.emplace(cache->m_ClassKeyHash, cache);
}

void ScriptCacheRegistry::ReleaseScriptCacheEntry(uint32_t keyHash, std::string_view key)
{
    const auto found = Find(keyHash, key);
    if (found == m_Caches.end() || found->second->m_RefCount.load() > 1)
        return;
    MoxtarScriptCache* cache = found->second;
    // Erased first, so the map never points at a cache the drop has freed.
    m_Caches.erase(found);
    MoxtarScriptCache::DropReference(cache);
}
