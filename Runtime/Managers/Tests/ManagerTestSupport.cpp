/*
 * Builds the surroundings of the manager loading tests: the file and persistent managers, a
 * temporary folder, and main data files made from fresh managers. SetUp and TearDown both run
 * DestroyLiveManagers, so a test neither inherits live managers nor leaves them behind.
 * WriteMainData makes managers with CreateManager, hands them to the writer and deletes them
 * again, which leaves the file as their one trace.
 */
#include "Runtime/Managers/Tests/ManagerTestSupport.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/TestEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace
{
// Gathers the managers first and deletes them afterwards, so the search is finished before objects
// vanish. The slots are then emptied so that none keeps a pointer to a deleted manager.
void DestroyLiveManagers()
{
    std::vector<Object*> managers;
    FindObjectsOfClass(GameManager::kClassID, managers, false);
    for (Object* manager : managers)
        DeleteObject(manager);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerPtrInContext(slot, nullptr);
}
} // namespace

// In slot order, which WriteMainData turns into the order of local IDs. Slots marked -1 have no
// class to create.
std::vector<int> AllGlobalManagerClassIDs()
{
    std::vector<int> classIDs;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (GetManagerContext().m_ManagerClassIDs[slot] != -1)
            classIDs.push_back(GetManagerContext().m_ManagerClassIDs[slot]);
    }
    return classIDs;
}

// Works on its own copy, so shared lists such as kPreloadManagers stay whole. The order is kept,
// and IDs that are not in the list are ignored.
std::vector<int> Without(std::vector<int> classIDs, std::initializer_list<int> removed)
{
    std::erase_if(classIDs,
                  [&](int classID) { return std::find(removed.begin(), removed.end(), classID) != removed.end(); });
    return classIDs;
}

// Null if the class can't be made. A test may leave the manager alive, since TearDown deletes it.
Object* CreateManager(int classID)
{
    Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager != nullptr)
        manager->Reset();
    return manager;
}

void ManagerLoadingTest::SetUp()
{
    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePathNamePersistentManager();
    DestroyLiveManagers();
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/orvex-managers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
}

void ManagerLoadingTest::TearDown()
{
    // Goes first, while the persistent manager still exists.
    DestroyLiveManagers();
    DestroyTestPersistentManager();
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
}

std::string ManagerLoadingTest::WriteMainData(const std::vector<int>& classIDs,
                                              const std::vector<std::string>& userTags, const char* name)
{
    SerializedFileWriter writer;
    std::vector<Object*> managers;
    for (int classID : classIDs)
    {
        Object* manager = CreateManager(classID);
        EXPECT_NE(manager, nullptr) << "class " << classID;
        if (manager == nullptr)
            continue;
        if (classID == TagManager::kClassID)
        {
            // Tag numbers follow the position in the list: the third name is registered at
            // kFirstUserTag + 2.
            for (size_t i = 0; i < userTags.size(); ++i)
                static_cast<TagManager*>(manager)->RegisterTag(TagManager::kFirstUserTag + unsigned(i),
                                                               userTags[i].c_str());
        }
        // Local IDs start at 1 and count the managers really added, so a class that could not be
        // made leaves no gap.
        writer.AddObject(int64_t(managers.size()) + 1, *manager);
        managers.push_back(manager);
    }
    // Managers still alive when the test loads the file would be second instances of their
    // classes.
    for (Object* manager : managers)
        DeleteObject(manager);

    const std::string path = m_Folder + "/" + name;
    EXPECT_TRUE(writer.WriteToFile(path.c_str()));
    return path;
}
