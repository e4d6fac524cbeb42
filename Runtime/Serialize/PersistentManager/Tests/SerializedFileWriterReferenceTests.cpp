/*
 * Checks that links between objects survive a trip through a file. The tests build objects in
 * memory, add them to a SerializedFileWriter under chosen local identifiers, store the bytes under
 * "mem:" and load them back through m_Manager. The fixture's helpers form that chain: Write stores
 * a file, Load turns a path and local identifier into an object, and LoadAssetAt adds the class
 * check. Loaded links are mostly compared by the instance ID the manager gives for a path and
 * local identifier, because the objects that were written are not the ones that come back.
 */
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerLoadingTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Files written by the writer into memory files and loaded back through the
// persistent manager, so that every reference is checked the way the player
// resolves it.
class SerializedFileWriterReferenceTest : public PersistentManagerLoadingTest
{
protected:
    void SetUp() override
    {
        PersistentManagerLoadingTest::SetUp();
        // Each test writes to "mem:" paths, so the mount has to be in place before the first
        // Write.
        GetFileSystem().MountMemoryFileSystem();
    }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, so
    // the calling test runs on to its own checks.
    static void Write(SerializedFileWriter& writer, const char* path)
    {
        const std::vector<uint8_t> bytes = writer.WriteToBytes();
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path)) << path;
    }

    Object* Load(const char* path, int64_t localID)
    {
        const InstanceID instanceID = m_Manager->InstanceIDFromPathAndLocalID(path, localID);
        // Recorded before the load, so the ID is remembered even when LoadObject returns null.
        Remember(instanceID);
        return m_Manager->LoadObject(instanceID);
    }

    // A missing object is reported here, but one of another class gives null without a message, so
    // callers must check the result before using it. The class ID is compared first because
    // static_cast does not check the type.
    LoadAsset* LoadAssetAt(const char* path, int64_t localID)
    {
        Object* object = Load(path, localID);
        EXPECT_NE(object, nullptr) << path << " " << localID;
        return object != nullptr && object->GetClassID() == LoadAsset::kClassID ? static_cast<LoadAsset*>(object)
                                                                                : nullptr;
    }

    // The external references' paths of a written file.
    std::vector<std::string> ExternalPaths(const char* path)
    {
        std::vector<std::string> paths;
        // Opens the file directly instead of through the manager, to see the reference list
        // exactly as it was stored. The paths are copied into strings, so they outlive the Release
        // below.
        SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
        EXPECT_EQ(file->InitializeRead(path, ResourceImageGroup(), kSerializedFileCacheBlockSize, 0, 0, -1),
                  kFileOpenOK);
        for (const ExternalFileReference& external : file->GetExternalReferences())
            paths.push_back(external.m_PathName);
        file->Release();
        return paths;
    }
};

TEST_F(SerializedFileWriterReferenceTest, AHierarchyAddedInAnyOrderLoadsBackWithItsLinks)
{
    GameObject& parent = MakeObject("Parent");
    GameObject& child = MakeObject("Child");
    TransformOf(child).SetParent(&TransformOf(parent), 0);
    // Every object points at objects added after it.
    SerializedFileWriter writer;
    // The parent (1) needs the identifier of its transform (4), which is added last, and the
    // child's transform (3) points both back to 2 and on to 4. A writer that settled links while
    // adding objects would miss the later ones.
    writer.AddObject(1, parent);
    writer.AddObject(2, child);
    writer.AddObject(3, TransformOf(child));
    writer.AddObject(4, TransformOf(parent));
    Write(writer, "mem:/scene.assets");

    // Only object 1 is loaded by request. Objects 2 to 4 have to arrive through its links, which
    // the checks below follow down to the child's name.
    Object* loadedParent = Load("mem:/scene.assets", 1);
    ASSERT_NE(loadedParent, nullptr);
    for (int64_t localID : {2, 3, 4})
        Remember(m_Manager->InstanceIDFromPathAndLocalID("mem:/scene.assets", localID));
    ASSERT_EQ(loadedParent->GetClassID(), GameObject::kClassID);
    Transform* parentTransform = static_cast<GameObject*>(loadedParent)->GetTransform();
    ASSERT_NE(parentTransform, nullptr);
    EXPECT_EQ(parentTransform->GetInstanceID(), m_Manager->InstanceIDFromPathAndLocalID("mem:/scene.assets", 4));
    EXPECT_EQ(parentTransform->GetGameObjectPtr(), loadedParent);
    EXPECT_EQ(parentTransform->GetParent(), nullptr);
    ASSERT_EQ(parentTransform->GetChildCount(), 1);
    Transform* childTransform = parentTransform->GetChild(0);
    EXPECT_EQ(childTransform->GetInstanceID(), m_Manager->InstanceIDFromPathAndLocalID("mem:/scene.assets", 3));
    EXPECT_EQ(childTransform->GetParent(), parentTransform);
    ASSERT_NE(childTransform->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(childTransform->GetGameObjectPtr()->GetInstanceID(),
              m_Manager->InstanceIDFromPathAndLocalID("mem:/scene.assets", 2));
    EXPECT_EQ(childTransform->GetGameObjectPtr()->GetTransform(), childTransform);
    EXPECT_STREQ(childTransform->GetGameObjectPtr()->GetName(), "Child");
}

TEST_F(SerializedFileWriterReferenceTest, ReferencesBetweenWrittenObjectsKeepTheFileByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        // One path per byte order, so the second pass cannot be satisfied by objects loaded in the
        // first.
        const char* path = bigEndian ? "mem:/big.assets" : "mem:/little.assets";
        LoadAsset& target = MakeAsset(2);
        LoadAsset& source = MakeAsset(1, &target);
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddObject(5, source);
        writer.AddObject(9, target);
        Write(writer, path);

        LoadAsset* loaded = LoadAssetAt(path, 5);
        ASSERT_NE(loaded, nullptr);
        Remember(m_Manager->InstanceIDFromPathAndLocalID(path, 9));
        ASSERT_NE(loaded->m_Link, nullptr);
        // The ID shows that the stored identifier 9 was read in the right byte order, and the
        // value 2 tells the target from the source, which holds 1.
        EXPECT_EQ(loaded->m_Link->GetInstanceID(), m_Manager->InstanceIDFromPathAndLocalID(path, 9));
        EXPECT_EQ(static_cast<LoadAsset*>(loaded->m_Link)->m_Value, 2);
    }
}

TEST_F(SerializedFileWriterReferenceTest, ObjectsOfOtherFilesBecomeOneExternalReferencePerPath)
{
    SerializedFileWriter first;
    first.AddObject(1, MakeAsset(10));
    Write(first, "mem:/first.assets");
    // Loaded from its file, this object is one the manager can place, so the second writer needs
    // no AddExternalObject call for it.
    LoadAsset* loadedFirst = LoadAssetAt("mem:/first.assets", 1);
    ASSERT_NE(loadedFirst, nullptr);
    // A tool writing two files at once names the other file's object itself.
    LoadAsset& planned = MakeAsset(30);
    SerializedFileWriter third;
    third.AddObject(7, planned);
    Write(third, "mem:/third.assets");

    SerializedFileWriter second;
    ExternalFileReference declared;
    declared.m_PathName = "mem:/first.assets";
    second.AddExternalReference(declared);
    // Ties the in-memory object to identifier 7 of the third file. Adding it to the other writer
    // tells this one nothing, and without this call the link would have no file to name.
    second.AddExternalObject(planned.GetInstanceID(), "mem:/third.assets", 7);
    second.AddObject(1, MakeAsset(21, loadedFirst));
    second.AddObject(2, MakeAsset(22, &planned));
    second.AddObject(3, MakeAsset(23, loadedFirst));
    Write(second, "mem:/second.assets");

    // Three links lead to two paths: objects 1 and 3 share the entry declared by hand, and object
    // 2 adds the third file after it.
    EXPECT_EQ(ExternalPaths("mem:/second.assets"),
              (std::vector<std::string>{"mem:/first.assets", "mem:/third.assets"}));
    LoadAsset* toFirst = LoadAssetAt("mem:/second.assets", 1);
    LoadAsset* toThird = LoadAssetAt("mem:/second.assets", 2);
    LoadAsset* alsoToFirst = LoadAssetAt("mem:/second.assets", 3);
    ASSERT_TRUE(toFirst != nullptr && toThird != nullptr && alsoToFirst != nullptr);
    EXPECT_EQ(toFirst->m_Link, loadedFirst);
    EXPECT_EQ(alsoToFirst->m_Link, loadedFirst);
    // The link leads to the copy loaded from the third file, not to the planned object in memory,
    // so it is compared by the ID of path and identifier.
    const InstanceID thirdID = m_Manager->InstanceIDFromPathAndLocalID("mem:/third.assets", 7);
    Remember(thirdID);
    ASSERT_NE(toThird->m_Link, nullptr);
    EXPECT_EQ(toThird->m_Link->GetInstanceID(), thirdID);
    EXPECT_EQ(static_cast<LoadAsset*>(toThird->m_Link)->m_Value, 30);
}

TEST_F(SerializedFileWriterReferenceTest, AnUnresolvableReferenceIsWrittenAsNullWithOneWarning)
{
    LoadAsset& runTimeOnly = MakeAsset(99);
    SerializedFileWriter writer;
    writer.AddObject(1, MakeAsset(1, &runTimeOnly));
    writer.AddObject(2, MakeAsset(2, &runTimeOnly));
    // Capturing starts before the first write. Two objects share the target and the file is
    // written twice, yet one warning is expected in total.
    LogCapture messages;
    Write(writer, "mem:/unresolved.assets");
    Write(writer, "mem:/unresolved.assets");

    const std::string warning = "An object of class LoadAsset refers to the object with instance ID " +
                                std::to_string(runTimeOnly.GetInstanceID());
    EXPECT_EQ(messages.Count(warning), 1);
    // Matches the wording without an ID, so a similar warning about some other object would raise
    // this count above 1.
    EXPECT_EQ(messages.Count("written as null"), 1);
    for (int64_t localID : {1, 2})
    {
        LoadAsset* loaded = LoadAssetAt("mem:/unresolved.assets", localID);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_Link, nullptr);
    }
}
} // namespace
