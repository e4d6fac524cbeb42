/*
 * Maps each file name to a dense index through a lower-cased key, while m_Names keeps the spelling
 * first given. The base class's stream entries grow in the same call as the names, so one index is
 * valid in both.
 */
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

int PathNamePersistentManager::InsertExternalReference(const ExternalFileReference& reference, bool create)
{
    return InsertPathName(reference.m_PathName.c_str(), create);
}

int PathNamePersistentManager::InsertPathName(const char* path, bool create)
{
    std::string key = ToLower(std::string(path));
    auto found = m_IndexByName.find(key);
    if (found != m_IndexByName.end())
        return found->second;
    if (!create)
        return -1;
    int index = int(m_Names.size());
    m_IndexByName.emplace(std::move(key), index);
    m_Names.emplace_back(path);
    AppendStreamEntry();
    return index;
}

std::string PathNamePersistentManager::GetPathName(int fileIndex) const
{
    // fileIndex must be one that InsertPathName gave to a name, not its -1 for an unknown one.
    return m_Names[size_t(fileIndex)];
}

EngineString PathNamePersistentManager::GetPathNameAsEngineString(int fileIndex) const
{
    const std::string& name = m_Names[size_t(fileIndex)];
    return EngineString(name.data(), name.size());
}

void CreatePathNamePersistentManager()
{
    // The pointer is not kept here, because the PersistentManager constructor registers the object
    // globally.
    NewWithLabel<PathNamePersistentManager>(kMemManager);
}
