#pragma once

// The application's typed key-value store, kept in a text file below the
// sandbox's "Library/Preferences" folder. Numbers keep their type encoding
// and strings their text; values of other types are kept in memory but not
// written out. Changes reach the file only on Synchronize. Not thread-safe.

#include "Platform/Host/HostValue.h"

#include <map>
#include <string>

class UserDefaults
{
public:
    // Replaces the contents with those of the file (none when it is missing);
    // Synchronize writes back there. Malformed lines are skipped.
    void Load(const std::string& path);
    const std::string& GetPath() const { return m_Path; }

    void SetInteger(const std::string& key, int64_t value);
    void SetFloat(const std::string& key, float value);
    void SetObject(const std::string& key, HostValue value);
    // Null when the key holds nothing.
    const HostValue* ValueForKey(const std::string& key) const;
    void RemoveObject(const std::string& key);
    // Writes the file (through a temporary file, so a crash leaves the old
    // one); true on success.
    bool Synchronize();

private:
    std::string m_Path;
    std::map<std::string, HostValue> m_Values;
};

// The store of the sandbox in use when it is first asked for.
UserDefaults& GetStandardUserDefaults();
