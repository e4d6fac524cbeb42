#pragma once

// Named integers, floats and strings kept across launches in the platform's
// user-defaults store.

#include "Platform/Moxtar/Exception.h"

#include <cstdint>

namespace OrvexEngine
{
class PlayerPrefsException : public System::Exception
{
public:
    void _ctor(System::String* message) { m_Message = message; }
};

class PlayerPrefs : public System::Object
{
public:
    static bool TrySetInt(System::String* key, int32_t value);
    static bool TrySetFloat(System::String* key, float value);
    static bool TrySetSetString(System::String* key, System::String* value);
    // Raise PlayerPrefsException when the store refuses the value.
    static void SetInt(System::String* key, int32_t value);
    static void SetFloat(System::String* key, float value);
    static void SetString(System::String* key, System::String* value);
    // A value stored with another type reads as the default.
    static int32_t GetInt(System::String* key, int32_t defaultValue = 0);
    static float GetFloat(System::String* key, float defaultValue = 0.0f);
    static System::String* GetString(System::String* key, System::String* defaultValue);
    static System::String* GetString(System::String* key);
    static bool HasKey(System::String* key);
    static void DeleteKey(System::String* key);
};
} // namespace OrvexEngine
