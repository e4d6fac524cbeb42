// Player preferences for scripts, kept by the installed store. A null key or
// text converts to the empty text.

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// Writes report success but nothing is kept: after TrySetInt stores 5 under a key, GetInt with
// default 7 still answers 7 and HasKey is false.
class NullPlayerPrefsStore final : public PlayerPrefsStore
{
public:
    bool SetInt(const std::string&, int32_t) override { return true; }
    bool SetFloat(const std::string&, float) override { return true; }
    bool SetString(const std::string&, const std::string&) override { return true; }
    int32_t GetInt(const std::string&, int32_t defaultValue) override { return defaultValue; }
    float GetFloat(const std::string&, float defaultValue) override { return defaultValue; }
    std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
    bool HasKey(const std::string&) override { return false; }
    void DeleteKey(const std::string&) override {}
};

NullPlayerPrefsStore s_NullPlayerPrefsStore;
// Never null, as SetPlayerPrefsStore puts the null store in place of null, so the calls below use
// it unchecked. The store is not owned here and has to outlive its installation.
PlayerPrefsStore* s_PlayerPrefsStore = &s_NullPlayerPrefsStore;

// Hands the store's answer back to the script; a failed write is reported only by the false
// result, with nothing raised here.
bool PlayerPrefs_TrySetInt(ScriptString* key, int32_t value)
{
    return s_PlayerPrefsStore->SetInt(ScriptStringToUTF8(key), value);
}

bool PlayerPrefs_TrySetFloat(ScriptString* key, float value)
{
    return s_PlayerPrefsStore->SetFloat(ScriptStringToUTF8(key), value);
}

bool PlayerPrefs_TrySetString(ScriptString* key, ScriptString* value)
{
    return s_PlayerPrefsStore->SetString(ScriptStringToUTF8(key), ScriptStringToUTF8(value));
}

// The default goes to the store, which chooses between it and the stored value. The result alone
// cannot tell a missing key from a stored value equal to the default; HasKey can.
int32_t PlayerPrefs_GetInt(ScriptString* key, int32_t defaultValue)
{
    return s_PlayerPrefsStore->GetInt(ScriptStringToUTF8(key), defaultValue);
}

float PlayerPrefs_GetFloat(ScriptString* key, float defaultValue)
{
    return s_PlayerPrefsStore->GetFloat(ScriptStringToUTF8(key), defaultValue);
}

// The default makes a round trip through UTF-8, so a null default for a missing key comes back as
// an empty string object and not as null.
ScriptString* PlayerPrefs_GetString(ScriptString* key, ScriptString* defaultValue)
{
    // The text stays in a local so that its characters outlive the conversion on the next line.
    const std::string text = s_PlayerPrefsStore->GetString(ScriptStringToUTF8(key), ScriptStringToUTF8(defaultValue));
    return ScriptStringNewLength(text.c_str(), static_cast<int>(text.size()));
}

bool PlayerPrefs_HasKey(ScriptString* key)
{
    return s_PlayerPrefsStore->HasKey(ScriptStringToUTF8(key));
}

void PlayerPrefs_DeleteKey(ScriptString* key)
{
    s_PlayerPrefsStore->DeleteKey(ScriptStringToUTF8(key));
}
} // namespace

// Takes effect from the next call on; nothing is carried over from the store installed before.
void SetPlayerPrefsStore(PlayerPrefsStore* store)
{
    s_PlayerPrefsStore = store != nullptr ? store : &s_NullPlayerPrefsStore;
}

void RegisterPlayerPrefsCalls()
{
    RegisterInternalCall("OrvexEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&PlayerPrefs_TrySetInt));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::TrySetFloat",
                         reinterpret_cast<const void*>(&PlayerPrefs_TrySetFloat));
    // The registered name repeats "Set" while the native's name does not. The string is what the
    // script call is bound by, so renaming the native leaves it alone.
    RegisterInternalCall("OrvexEngine.PlayerPrefs::TrySetSetString",
                         reinterpret_cast<const void*>(&PlayerPrefs_TrySetString));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&PlayerPrefs_GetInt));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&PlayerPrefs_GetFloat));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&PlayerPrefs_GetString));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&PlayerPrefs_HasKey));
    RegisterInternalCall("OrvexEngine.PlayerPrefs::DeleteKey", reinterpret_cast<const void*>(&PlayerPrefs_DeleteKey));
}
