#pragma once

#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <map>
#include <string>
#include <vector>

// The persistent manager of the player: serialized files are known by the
// names the loaders use for them ("mainData", "level0", the path names of
// external references). The first mention of a name gives it the next file
// index, and the name and the index stand for each other for the rest of the
// run. Names match without regard to the case of ASCII letters. No lock of its
// own: callers hold the manager mutex.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager() = default;
    ~PathNamePersistentManager() override = default;

    int InsertExternalReference(const ExternalFileReference& reference, bool create) override;
    int InsertPathName(const char* path, bool create) override;
    // The spelling of the first mention.
    std::string GetPathName(int fileIndex) const override;
    EngineString GetPathNameAsEngineString(int fileIndex) const override;

private:
    // Key: the name with A-Z lowered.
    std::map<std::string, int> m_IndexByName;
    std::vector<std::string> m_Names;
};

// Creates the global persistent manager; the player calls it once at start-up,
// before anything is loaded. DestroyPersistentManager frees it.
void CreatePathNamePersistentManager();
