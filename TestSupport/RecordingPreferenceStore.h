#pragma once

#include "Runtime/Core/Preferences/PreferenceHelpers.h"

#include <map>

// A preference store that keeps what the helpers write where the test can
// read it, installed while it lives; its destruction installs the in-memory
// store again.
class RecordingPreferenceStore final : public PreferenceStore
{
public:
    RecordingPreferenceStore() { SetPreferenceStore(this); }
    ~RecordingPreferenceStore() { SetPreferenceStore(nullptr); }
    RecordingPreferenceStore(const RecordingPreferenceStore&) = delete;
    RecordingPreferenceStore& operator=(const RecordingPreferenceStore&) = delete;

    EngineString GetString(const char* key, const char* defaultValue) override
    {
        auto found = values.find(key);
        return found == values.end() ? EngineString(defaultValue) : found->second;
    }
    bool SetString(const char* key, const char* value) override
    {
        values[key] = value;
        return true;
    }
    int32_t GetInt(const char* key, int32_t defaultValue) override
    {
        auto found = ints.find(key);
        return found == ints.end() ? defaultValue : found->second;
    }
    void Sync() override {}

    std::map<EngineString, EngineString> values;
    // Integers as the host's store keeps them, apart from the strings.
    std::map<EngineString, int32_t> ints;
};
