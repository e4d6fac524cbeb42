/*
 * Checks the resource manager's two tables: paths that map to objects, and records that list what
 * an object depends on. Tables are filled in code, sent through a file, a type-tree conversion or
 * an ID remapping, and then queried by path or used for preloading. The tests watch the order of
 * equal keys and of records, because lookups rely on it. What was loaded, and in which order, is
 * read from gLoadedAssets, which the shared fixture clears before each test.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>

namespace
{
typedef ResourceManager::Dependency Dependency;

// Collects the stored IDs in range order and leaves the objects alone, so it also works for IDs
// with no object behind them. An empty range gives an empty vector.
std::vector<InstanceID> RangeObjects(ResourceManager::Range range)
{
    std::vector<InstanceID> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

// Keeps the dependencies in the order given, which matters because preloading follows that order
// for objects that are not scripts.
Dependency MakeDependency(Object* object, std::vector<Object*> dependencies)
{
    Dependency dependency;
    dependency.m_Object = PPtr<Object>(object);
    for (Object* target : dependencies)
        dependency.m_Dependencies.emplace_back(target);
    return dependency;
}

class ResourceManagerTest : public ResourcesTest
{
protected:
    // A manager that refers to a texture (local 2), a second texture (3), a
    // material (4) and a script (5), all in one main data file of the given
    // byte order; answers the manager read back from that file.
    ResourceManager& WriteAndReadMainData(bool bigEndian)
    {
        // The order of creation is free, but the two loops below must list the objects alike: the
        // first hands out the local identifiers that the tests use, the second destroys the same
        // five.
        auto* manager = static_cast<ResourceManager*>(CreateAsset(ResourceManager::kClassID));
        Object* logo = CreateAsset(ClassID::Texture2D, "logo");
        Object* logoAlpha = CreateAsset(ClassID::Texture2D, "logo alpha");
        Object* material = CreateAsset(ClassID::Material);
        Object* script = CreateAsset(ClassID::MoxtarScript);
        // One key is added twice, one has capitals and one has a backslash, to give the path
        // queries equal keys, a case mismatch and a separator to deal with.
        manager->AddResource("textures/logo", logo);
        manager->AddResource("textures/logo", logoAlpha);
        manager->AddResource("Textures/Upper", material);
        manager->AddResource("a\\b", script);
        manager->AddDependency(MakeDependency(material, {script, logo}));
        manager->AddDependency(MakeDependency(logo, {material}));

        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // Counts up from 1 along the list, so the manager gets 1, logo 2, logo alpha 3, the
        // material 4 and the script 5.
        int64_t localIdentifier = 1;
        for (Object* object : {static_cast<Object*>(manager), logo, logoAlpha, material, script})
            writer.AddObject(localIdentifier++, *object);
        // The name depends on the byte order, so the two files a test writes into its folder get
        // different paths and thus separate objects.
        m_Path = m_Folder + (bigEndian ? "/big" : "/little");
        EXPECT_TRUE(writer.WriteToFile(m_Path.c_str()));
        // With the originals gone, the manager returned below and the objects it refers to can
        // only come from the file.
        for (Object* object : {static_cast<Object*>(manager), logo, logoAlpha, material, script})
            DeleteObject(object);
        auto* read = static_cast<ResourceManager*>(PPtrToObject(FileObject(m_Path, 1)));
        EXPECT_NE(read, nullptr);
        return *read;
    }

    std::string m_Path;
};
} // namespace

TEST_F(ResourceManagerTest, PathsAreLoweredAndEqualKeysKeepTheirStoredOrder)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        ResourceManager& manager = WriteAndReadMainData(bigEndian);
        // The references were made to run-time objects, yet after reading they are expected to be
        // the IDs of the file's objects.
        const InstanceID logo = FileObject(m_Path, 2);
        const InstanceID logoAlpha = FileObject(m_Path, 3);
        const InstanceID script = FileObject(m_Path, 5);

        // The query becomes textures/logo and matches both entries, in the order they were added.
        EXPECT_EQ(RangeObjects(manager.GetPathRange("Textures/Logo")), (std::vector<InstanceID>{logo, logoAlpha}));
        // Only the case changes: the backslash stays one and is not turned into a slash.
        EXPECT_EQ(RangeObjects(manager.GetPathRange("a\\B")), std::vector<InstanceID>{script});
        // Only the query is lowered: a key stored with capitals is never found.
        EXPECT_TRUE(RangeObjects(manager.GetPathRange("Textures/Upper")).empty());
        EXPECT_TRUE(RangeObjects(manager.GetPathRange("textures/upper")).empty());
        // A prefix is not a match; textures/log must not find textures/logo.
        EXPECT_TRUE(RangeObjects(manager.GetPathRange("textures/log")).empty());

        // Sorted by the resource's instance ID after reading, whatever the stored order.
        const std::vector<Dependency>& records = manager.GetDependentAssets();
        ASSERT_EQ(records.size(), 2u);
        // The comparison is strict, so two records for one object would fail too.
        EXPECT_LT(records[0].m_Object.GetInstanceID(), records[1].m_Object.GetInstanceID());
    }
}

TEST_F(ResourceManagerTest, TheConvertingReaderReadsTheSameTables)
{
    // The IDs are bare numbers with no objects behind them, which is enough because only the
    // numbers are compared.
    ScopedObject<ResourceManager> written;
    written->AddResource("b", PPtr<Object>(InstanceID(8)));
    written->AddResource("a", PPtr<Object>(InstanceID(6)));
    written->AddResource("a", PPtr<Object>(InstanceID(4)));
    Dependency second;
    second.m_Object.SetInstanceID(20);
    second.m_Dependencies = {PPtr<Object>(InstanceID(6))};
    Dependency first;
    first.m_Object.SetInstanceID(10);
    first.m_Dependencies = {PPtr<Object>(InstanceID(4)), PPtr<Object>(InstanceID(8))};
    // Added as 20 and then 10, so the order 10, 20 expected at the end has to come from sorting on
    // read.
    written->AddDependency(second);
    written->AddDependency(first);

    TypeTree tree;
    // The tree describes the layout of the written bytes, and the matching reader goes by it
    // instead of assuming the current layout.
    BuildObjectTypeTree(*written, sizeof(ResourceManager), tree);
    ScopedObject<ResourceManager> read;
    // Reading must replace the table and not add to it, so this entry has to be gone afterwards.
    read->AddResource("stale", PPtr<Object>(InstanceID(2)));
    ReadObjectMatching(tree, WriteObjectToBytes(*written), *read);

    // The expected 6, 4 is the order of adding. Sorting by ID would give 4, 6 and fail.
    EXPECT_EQ(RangeObjects(read->GetPathRange("a")), (std::vector<InstanceID>{6, 4}));
    EXPECT_EQ(RangeObjects(read->GetPathRange("b")), std::vector<InstanceID>{8});
    EXPECT_TRUE(RangeObjects(read->GetPathRange("stale")).empty());
    ASSERT_EQ(read->GetDependentAssets().size(), 2u);
    EXPECT_EQ(read->GetDependentAssets()[0].m_Object.GetInstanceID(), 10);
    EXPECT_EQ(read->GetDependentAssets()[0].m_Dependencies.size(), 2u);
    EXPECT_EQ(read->GetDependentAssets()[1].m_Object.GetInstanceID(), 20);
}

// Remapped IDs that reverse the records' order: lookups still find them.
TEST_F(ResourceManagerTest, RemappingKeepsTheRecordsSortedForLookups)
{
    Object* first = CreateAsset(ClassID::Material);
    Object* second = CreateAsset(ClassID::Material);
    Object* firstDependency = CreateAsset(ClassID::Texture2D);
    Object* secondDependency = CreateAsset(ClassID::Texture2D);
    const std::string path =
        WriteFile("remapped.assets", {{1, first}, {2, second}, {3, firstDependency}, {4, secondDependency}});
    // Asking for the IDs loads nothing, so gLoadedAssets is still empty when preloading starts.
    const InstanceID ids[4] = {FileObject(path, 1), FileObject(path, 2), FileObject(path, 3), FileObject(path, 4)};

    ScopedObject<ResourceManager> manager;
    Dependency record;
    record.m_Object.SetInstanceID(-1);
    record.m_Dependencies = {PPtr<Object>(InstanceID(-3))};
    manager->AddDependency(record);
    record.m_Object.SetInstanceID(-2);
    record.m_Dependencies = {PPtr<Object>(InstanceID(-4))};
    manager->AddDependency(record);

    // Sorted -2, -1 before; -2 becomes the higher ID of the two resources, -1 the lower.
    struct Remap : GenerateIDFunctor
    {
        const InstanceID* ids;
        InstanceID GenerateInstanceID(InstanceID old, uint32_t) override
        {
            // The dependencies' old IDs encode an index: -3 gives ids[2] and -4 gives ids[3]. The
            // two resources go through min and max instead, so the reversal holds whichever of
            // them got the lower ID from the persistent manager.
            return old == -1 ? std::min(ids[0], ids[1]) : old == -2 ? std::max(ids[0], ids[1]) : ids[-old - 1];
        }
    } remap;
    remap.ids = ids;
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&remap);
    // Remapping rewrites the IDs in place. Without a new sort the records would stand as higher,
    // lower, and a lookup that expects rising IDs could miss them.
    manager->VirtualSerialize(remapper);

    // The lower ID came from -1, whose record names -3, so exactly ids[2] loads. The resource
    // itself is not loaded, as no record lists it as a dependency.
    manager->PreloadDependencies(std::min(ids[0], ids[1]));
    EXPECT_EQ(gLoadedAssets, std::vector<InstanceID>{ids[2]});
    gLoadedAssets.clear();
    manager->PreloadDependencies(std::max(ids[0], ids[1]));
    EXPECT_EQ(gLoadedAssets, std::vector<InstanceID>{ids[3]});
}

// resource -> [texture, material]; material -> [script, resource]: the script,
// reachable only through the material, loads before anything else, and the
// cycle back to the resource ends the walk.
TEST_F(ResourceManagerTest, PreloadingLoadsScriptsFirstAndWalksCyclesOnce)
{
    Object* resource = CreateAsset(ClassID::Material, "resource");
    Object* texture = CreateAsset(ClassID::Texture2D);
    Object* material = CreateAsset(ClassID::Material);
    Object* script = CreateAsset(ClassID::MoxtarScript);
    Object* unrelated = CreateAsset(ClassID::Texture2D);
    const std::string path =
        WriteFile("resources.assets", {{1, resource}, {2, texture}, {3, material}, {4, script}, {5, unrelated}});

    ScopedObject<ResourceManager> manager;
    const InstanceID resourceID = FileObject(path, 1);
    Dependency resourceRecord;
    resourceRecord.m_Object.SetInstanceID(resourceID);
    resourceRecord.m_Dependencies = {PPtr<Object>(FileObject(path, 2)), PPtr<Object>(FileObject(path, 3))};
    Dependency materialRecord;
    materialRecord.m_Object.SetInstanceID(FileObject(path, 3));
    // Naming the resource again closes the cycle, and is also why the resource itself gets loaded
    // in this test.
    materialRecord.m_Dependencies = {PPtr<Object>(FileObject(path, 4)), PPtr<Object>(resourceID)};
    manager->AddDependency(resourceRecord);
    manager->AddDependency(materialRecord);

    manager->PreloadDependencies(resourceID);
    // Script, texture, material, resource: after the script, the walk takes the resource's own
    // list in order and then what the material adds. Each ID appears once although the records
    // form a loop.
    EXPECT_EQ(gLoadedAssets,
              (std::vector<InstanceID>{FileObject(path, 4), FileObject(path, 2), FileObject(path, 3), resourceID}));

    // A resource without a record preloads nothing.
    gLoadedAssets.clear();
    manager->PreloadDependencies(FileObject(path, 5));
    EXPECT_TRUE(gLoadedAssets.empty());
}
