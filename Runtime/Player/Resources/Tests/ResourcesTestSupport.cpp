/*
 * Gives the resource tests their environment: a file system, a persistent manager, a temporary
 * folder and simple asset classes. A test creates assets in memory, writes them to a file, which
 * destroys them, and then reaches them through the IDs the persistent manager assigns. A fake
 * scripting bridge encodes script objects and classes as plain numbers, so no script runtime is
 * needed.
 */
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>

namespace
{
void DestroyLiveObjects()
{
    for (int classID : {ClassID::NamedObject, ClassID::GlobalGameManager})
    {
        // The objects are gathered into a list first, so deletion does not happen during the
        // search.
        std::vector<Object*> objects;
        FindObjectsOfClass(classID, objects, false);
        for (Object* object : objects)
            DeleteObject(object);
    }
}
} // namespace

void RegisterResourcesTestClasses()
{
    SetObjectClassRegistrars<StandInTexture, StandInShader, StandInMaterial, StandInMesh, StandInFont, StandInScript>();
}

Object* CreateAsset(int classID, const char* name)
{
    // The ID 0 asks for a new run-time ID. The name is set last, so Reset cannot replace it.
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    object->SetName(name);
    return object;
}

FakeScriptTypes::FakeScriptTypes()
{
    // A script object is its native object's ID shifted, and carries its class in that.
    m_Bridge.getOrCreateScriptObject = [](Object* object) {
        // ID 3 of class 5 becomes 0x30005, and masking with 0xFFFF gives 5 back, so class IDs must
        // fit in 16 bits. The cast to uint32_t keeps a negative ID from spreading its sign into
        // the upper bits.
        return reinterpret_cast<ScriptingObjectPtr>(uintptr_t(uint32_t(object->GetInstanceID())) << 16 |
                                                    uintptr_t(object->GetClassID()));
    };
    m_Bridge.scriptObjectClass = [](ScriptingObjectPtr object) {
        return ClassOf(int(reinterpret_cast<uintptr_t>(object) & 0xFFFF));
    };
    m_Bridge.scriptClassIsSubclassOf = [](ScriptingClassPtr a, ScriptingClassPtr b) {
        // The base class does not count as a subclass of itself, and no other class counts as a
        // parent.
        return b == kBaseClass && a != kBaseClass;
    };
}

ScriptingClassPtr FakeScriptTypes::ClassOf(int classID)
{
    // Class 0 gives 16 and class 5 gives 96. Adding one keeps class 0 from becoming null, and
    // multiples of 16 never equal kBaseClass, which is 8.
    return reinterpret_cast<ScriptingClassPtr>(uintptr_t(classID + 1) << 4);
}

void ResourcesTest::SetUp()
{
    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePathNamePersistentManager();
    // The list is global to the process and would otherwise still hold the previous test's loads.
    gLoadedAssets.clear();
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/orvex-resources-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
}

void ResourcesTest::TearDown()
{
    // Objects go first, while the managers they were loaded through still exist; the folder goes
    // last.
    DestroyLiveObjects();
    DestroyTestPersistentManager();
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
}

std::string ResourcesTest::WriteFile(const char* name, const std::vector<std::pair<int64_t, Object*>>& objects)
{
    SerializedFileWriter writer;
    for (const auto& [localIdentifier, object] : objects)
        writer.AddObject(localIdentifier, *object);
    const std::string path = m_Folder + "/" + name;
    EXPECT_TRUE(writer.WriteToFile(path.c_str()));
    // The caller's pointers dangle from here on; use FileObject to reach the stored objects.
    for (const auto& [localIdentifier, object] : objects)
        DeleteObject(object);
    return path;
}

InstanceID ResourcesTest::FileObject(const std::string& path, int64_t localIdentifier)
{
    return GetPersistentManager()->InstanceIDFromPathAndLocalID(path.c_str(), localIdentifier);
}
