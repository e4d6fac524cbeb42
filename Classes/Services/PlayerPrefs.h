#pragma once

// Player preferences on the application's user-defaults store. Keys name the
// same preference whether they hold "@" or "_" at a place. Values are typed:
// a getter answers its default for a value stored with another type. Changes
// reach the store's file on Sync (pause, resume and shutdown).

#include <string>

namespace PlayerPrefs
{
// The store's key: every "@" replaced by "_".
std::string KeyToNSString(const std::string& key);

bool SetInt(const std::string& key, int value);
bool SetFloat(const std::string& key, float value);
bool SetString(const std::string& key, const std::string& value);
int GetInt(const std::string& key, int defaultValue);
float GetFloat(const std::string& key, float defaultValue);
std::string GetString(const std::string& key, const std::string& defaultValue);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void Sync();
} // namespace PlayerPrefs

// Makes the engine's preference helpers (Runtime/Core/Preferences) keep their
// strings in the player preferences and read its integers.
void InstallPlayerPrefsPreferenceStore();
