#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <string>
#include <vector>

// The objects of the built-in resource file that ships with every build,
// found by (name, class ID). The table is compiled in; the objects are read
// from the file on first use.
class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int64_t localIdentifier;
        InstanceID instanceID;
    };

    // The persistent manager's name for the built-in file; start-up redirects
    // it to the shipped file.
    static constexpr const char* kResourcePath = "Library/orvex default resources";

    // Registers every built-in row and serves them from then on.
    void InitializeResources();
    // Appends one row; answers its instance ID.
    InstanceID RegisterResource(int64_t localIdentifier, const char* name, int classID);
    // 0 when there is no such row. Loads nothing.
    InstanceID GetResourceInstanceID(int classID, const char* name) const;
    // The first row of the name whose class is classID or derives from it;
    // 0 when there is none. Loads nothing.
    InstanceID FindDerivedResourceInstanceID(int classID, const char* name) const;
    // Destroys the built-in objects that are loaded and empties the table.
    void UnloadAllResources();

    // Before the table is filled, only a few names are served at all.
    bool ServesAllResources() const { return m_ServeAll; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }

private:
    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_ServeAll = false;
};

// The one table of the process; created by the start-up pass.
BuiltinResourceManager& GetBuiltinResourceManager();
// Graphics start-up fills the table.
void InitializeBuiltinResources();
// For the player's registration: creates the table at start-up and destroys it at clean-up.
void RegisterBuiltinResourceManagerStartup();
