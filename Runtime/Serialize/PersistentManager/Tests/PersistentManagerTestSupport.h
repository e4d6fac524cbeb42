#pragma once

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/SerializeTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// A class that files store and the registry can create.
class StoredTestAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 285;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "StoredTestAsset";
    static constexpr bool kIsAbstract = false;

    explicit StoredTestAsset(MemoryLabel label) : EditorExtension(label) {}
    int GetClassID() const override { return kClassID; }
};
inline constexpr int kStored = StoredTestAsset::kClassID;

// A stored class that can never be created.
class AbstractStoredTestAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 286;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "AbstractStoredTestAsset";
    static constexpr bool kIsAbstract = true;

    explicit AbstractStoredTestAsset(MemoryLabel label) : EditorExtension(label) {}
};

// Registers the classes above; for the test program's registerProgram.
inline void RegisterStoredTestClasses()
{
    RegisterObjectClassCallbacks<StoredTestAsset>();
    RegisterObjectClassCallbacks<AbstractStoredTestAsset>();
}

// A fresh file system with memory files under "mem:", the asynchronous reads
// the file cacher uses, and the player's persistent manager.
class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();
        m_Manager = GetPersistentManager();
    }

    void TearDown() override
    {
        DestroyTestPersistentManager();
        DestroyFileSystem();
    }

    // A file of raw objects: (local identifier, class ID) pairs and the path
    // names of its external references.
    static void WriteFile(const char* path, const std::vector<std::pair<int64_t, int>>& objects,
                          const std::vector<std::string>& externals = {})
    {
        ASSERT_TRUE(BuildFile(objects, externals).WriteToFile(path)) << path;
    }

    static SerializedFileWriter BuildFile(const std::vector<std::pair<int64_t, int>>& objects,
                                          const std::vector<std::string>& externals = {})
    {
        SerializedFileWriter writer;
        for (const std::pair<int64_t, int>& object : objects)
            writer.AddRawObject(object.first, object.second, std::vector<uint8_t>(4, 0));
        for (const std::string& path : externals)
        {
            ExternalFileReference reference;
            reference.m_PathName = path;
            writer.AddExternalReference(reference);
        }
        return writer;
    }

    std::vector<int64_t> ListedLocalIDs(const char* name)
    {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        m_Manager->ListFileObjects(name, localIDs, classIDs);
        return std::vector<int64_t>(localIDs.begin(), localIDs.end());
    }

    PersistentManager* m_Manager = nullptr;
};
