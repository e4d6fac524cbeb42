#include "Managed/OrvexEngine/Values/PlayerPrefs.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
namespace
{
void ThrowUnlessStored(bool stored)
{
    if (!stored)
        Moxtar::Throw(Moxtar::New<PlayerPrefsException>(u"Could not store preference value"_s));
}
} // namespace

bool PlayerPrefs::TrySetInt(System::String* key, int32_t value)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(System::String*, int32_t),
                        "OrvexEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    return native(key, value);
}

bool PlayerPrefs::TrySetFloat(System::String* key, float value)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(System::String*, float),
                        "OrvexEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
    return native(key, value);
}

bool PlayerPrefs::TrySetSetString(System::String* key, System::String* value)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(System::String*, System::String*),
                        "OrvexEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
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
    ORVEX_INTERNAL_CALL(native, int32_t(*)(System::String*, int32_t),
                        "OrvexEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return native(key, defaultValue);
}

float PlayerPrefs::GetFloat(System::String* key, float defaultValue)
{
    ORVEX_INTERNAL_CALL(native, float (*)(System::String*, float),
                        "OrvexEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
    return native(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
{
    ORVEX_INTERNAL_CALL(native, System::String * (*)(System::String*, System::String*),
                        "OrvexEngine.PlayerPrefs::GetString(System.String,System.String)");
    return native(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key)
{
    return GetString(key, u""_s);
}

bool PlayerPrefs::HasKey(System::String* key)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(System::String*), "OrvexEngine.PlayerPrefs::HasKey(System.String)");
    return native(key);
}

void PlayerPrefs::DeleteKey(System::String* key)
{
    ORVEX_INTERNAL_CALL(native, void (*)(System::String*), "OrvexEngine.PlayerPrefs::DeleteKey(System.String)");
    native(key);
}

static const auto s_PlayerPrefsExceptionClass =
    Moxtar::ClassBuilder<PlayerPrefsException>("OrvexEngine.dll", "OrvexEngine", "PlayerPrefsException")
        .Parent<System::Exception>();
static const auto s_PlayerPrefsClass =
    Moxtar::ClassBuilder<PlayerPrefs>("OrvexEngine.dll", "OrvexEngine", "PlayerPrefs");
} // namespace OrvexEngine
