/*
 * Gives scripts a store of named values by passing each operation to an engine native. Writing has
 * two layers: the TrySet members return whether the store took the value, and the Set members call
 * them and turn a false into a PlayerPrefsException. Reading hands the default to the native
 * together with the key, so the fallback is chosen there and not here. Nothing is cached on this
 * side.
 */
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
namespace
{
// The one place where a refused write becomes an exception, so SetInt, SetFloat and SetString fail
// with the same type and message.
void ThrowUnlessStored(bool stored)
{
    if (!stored)
        Moxtar::Throw(Moxtar::New<PlayerPrefsException>(u"Could not store preference value"_s));
}
} // namespace

bool PlayerPrefs::TrySetInt(System::String* key, int32_t value)
{
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
                                     bool(System::String*, int32_t)>();
    return native(key, value);
}

bool PlayerPrefs::TrySetFloat(System::String* key, float value)
{
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)",
                                     bool(System::String*, float)>();
    return native(key, value);
}

bool PlayerPrefs::TrySetSetString(System::String* key, System::String* value)
{
    // The doubled word belongs to the name the native is looked up by, so respelling it in the
    // literal would ask for a different native.
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
                                     bool(System::String*, System::String*)>();
    return native(key, value);
}

void PlayerPrefs::SetInt(System::String* key, int32_t value)
{
    ThrowUnlessStored(TrySetInt(key, value));
}

void PlayerPrefs::SetFloat(System::String* key, float value)
{
    ThrowUnlessStored(TrySetFloat(key, value));
}

void PlayerPrefs::SetString(System::String* key, System::String* value)
{
    ThrowUnlessStored(TrySetSetString(key, value));
}

int32_t PlayerPrefs::GetInt(System::String* key, int32_t defaultValue)
{
    // The result alone cannot tell a missing key from a stored value equal to the default; HasKey
    // can.
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
                                     int32_t(System::String*, int32_t)>();
    return native(key, defaultValue);
}

float PlayerPrefs::GetFloat(System::String* key, float defaultValue)
{
    const auto native =
        InternalCall<"OrvexEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float(System::String*, float)>();
    return native(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
{
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::GetString(System.String,System.String)",
                                     System::String*(System::String*, System::String*)>();
    return native(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key)
{
    // Goes through the two-argument overload, so both forms share one native and one lookup name.
    return GetString(key, u""_s);
}

bool PlayerPrefs::HasKey(System::String* key)
{
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::HasKey(System.String)", bool(System::String*)>();
    return native(key);
}

void PlayerPrefs::DeleteKey(System::String* key)
{
    const auto native = InternalCall<"OrvexEngine.PlayerPrefs::DeleteKey(System.String)", void(System::String*)>();
    native(key);
}

// The parent is named so that the runtime knows the class as a kind of System::Exception.
static const auto s_PlayerPrefsExceptionClass =
    Moxtar::ClassBuilder<PlayerPrefsException>("OrvexEngine.dll", "OrvexEngine", "PlayerPrefsException")
        .Parent<System::Exception>();
static const auto s_PlayerPrefsClass =
    Moxtar::ClassBuilder<PlayerPrefs>("OrvexEngine.dll", "OrvexEngine", "PlayerPrefs");
} // namespace OrvexEngine
