/*
 * Reads and writes typed preferences in the standard user defaults, and offers the same functions
 * to the engine as its preference store. Each access first translates the key, so reading,
 * writing, testing and deleting agree on the stored name. Getters look the value up and check its
 * type before using it; setters change the defaults, and Sync is a separate step.
 */
#include "Classes/Services/PlayerPrefs.h"

#include "Platform/Host/Services/UserDefaults.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"

#include <algorithm>
#include <cstring>

namespace PlayerPrefs
{
namespace
{
const HostValue* Lookup(const std::string& key)
{
    return GetStandardUserDefaults().ValueForKey(KeyToNSString(key));
}

// The signed and unsigned char, int, short, long and long-long encodings.
bool IsIntegerNumber(const HostValue& value)
{
    // The empty case must be excluded before strchr: it also finds the terminating zero of its
    // list, so the zero read from an empty encoding would pass for an integer.
    return value.type == HostValue::Type::kNumber && !value.encoding.empty() &&
           std::strchr("cCiIsSlLqQ", value.encoding[0]) != nullptr;
}
} // namespace

std::string KeyToNSString(const std::string& key)
{
    std::string storeKey = key;
    // "player@1" and "player_1" both become "player_1", so writing one overwrites the other.
    std::replace(storeKey.begin(), storeKey.end(), '@', '_');
    return storeKey;
}

bool SetInt(const std::string& key, int value)
{
    // The setters report success unconditionally; the true says nothing about the value having
    // reached the file.
    GetStandardUserDefaults().SetInteger(KeyToNSString(key), value);
    return true;
}

bool SetFloat(const std::string& key, float value)
{
    GetStandardUserDefaults().SetFloat(KeyToNSString(key), value);
    return true;
}

bool SetString(const std::string& key, const std::string& value)
{
    GetStandardUserDefaults().SetObject(KeyToNSString(key), HostValue::String(value));
    return true;
}

int GetInt(const std::string& key, int defaultValue)
{
    const HostValue* value = Lookup(key);
    return value != nullptr && IsIntegerNumber(*value) ? value->IntValue() : defaultValue;
}

float GetFloat(const std::string& key, float defaultValue)
{
    const HostValue* value = Lookup(key);
    return value != nullptr && value->IsFloatingNumber() ? value->FloatValue() : defaultValue;
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    const HostValue* value = Lookup(key);
    return value != nullptr && value->type == HostValue::Type::kString ? value->text : defaultValue;
}

bool HasKey(const std::string& key)
{
    return Lookup(key) != nullptr;
}

void DeleteKey(const std::string& key)
{
    GetStandardUserDefaults().RemoveObject(KeyToNSString(key));
}

void Sync()
{
    GetStandardUserDefaults().Synchronize();
}
} // namespace PlayerPrefs

namespace
{
class PlayerPrefsPreferenceStore final : public PreferenceStore
{
public:
    EngineString GetString(const char* key, const char* defaultValue) override
    {
        // The key and the default become std::string on the way, so neither may be null. The
        // result passes through a C string and ends at its first zero byte.
        return EngineString(PlayerPrefs::GetString(key, defaultValue).c_str());
    }
    bool SetString(const char* key, const char* value) override { return PlayerPrefs::SetString(key, value); }
    int32_t GetInt(const char* key, int32_t defaultValue) override { return PlayerPrefs::GetInt(key, defaultValue); }
    void Sync() override { PlayerPrefs::Sync(); }
};
} // namespace

void InstallPlayerPrefsPreferenceStore()
{
    // Static, so the registered address stays valid after this function returns.
    static PlayerPrefsPreferenceStore store;
    SetPreferenceStore(&store);
}
