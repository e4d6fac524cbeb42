#pragma once

// The player preferences that the script API's natives read and write: typed
// values in the host's user-defaults store, keys and text in UTF-8. The host
// installs its store when it starts; until then the null store keeps nothing,
// accepts every write and answers every read with its default.

#include <cstdint>
#include <string>

class PlayerPrefsStore
{
public:
    virtual ~PlayerPrefsStore() = default;
    // True when stored.
    virtual bool SetInt(const std::string& key, int32_t value) = 0;
    virtual bool SetFloat(const std::string& key, float value) = 0;
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
    // The stored value when one of that type is stored under the key, else the default.
    virtual int32_t GetInt(const std::string& key, int32_t defaultValue) = 0;
    virtual float GetFloat(const std::string& key, float defaultValue) = 0;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
    virtual bool HasKey(const std::string& key) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
};

// Null installs the null store again.
void SetPlayerPrefsStore(PlayerPrefsStore* store);
