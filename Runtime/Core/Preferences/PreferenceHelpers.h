#pragma once

#include "Runtime/Core/Containers/EngineString.h"

#include <cstdint>

// Where the preference helpers keep their strings. The host layer installs
// its user-defaults store; until it does, an in-memory store serves.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;
    // The stored string, or `defaultValue` when the key is not set.
    virtual EngineString GetString(const char* key, const char* defaultValue) = 0;
    virtual bool SetString(const char* key, const char* value) = 0;
    // The integer stored under the key, or `defaultValue` when the key is not
    // set or holds a value of another type (a string or a float).
    virtual int32_t GetInt(const char* key, int32_t defaultValue) = 0;
    // Writes what was set to the store's file (the host's store keeps its
    // changes in memory until then).
    virtual void Sync() = 0;
};

// Null restores the in-memory store.
void SetPreferenceStore(PreferenceStore* store);
// The installed store's Sync: the player's shutdown calls it once the scripts
// have had their quit message.
void SyncPreferences();

// The stored string, or an empty one.
EngineString GetPrefString(const char* key);
// The stored integer, or the default (see PreferenceStore::GetInt).
int32_t GetPrefInt(const char* key, int32_t defaultValue);
// "yes" is true, "no" is false, anything else (or nothing) the default.
bool GetPrefBool(const char* key, bool defaultValue);
void SetPrefString(const char* key, const char* value);
// Stores "yes" or "no".
void SetPrefBool(const char* key, bool value);
