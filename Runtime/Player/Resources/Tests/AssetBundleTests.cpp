#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <climits>

namespace
{
typedef AssetBundle::AssetInfo AssetInfo;

// With the defaults the range is empty, so an entry made from an ID alone preloads nothing.
AssetInfo Asset(InstanceID instanceID, int32_t preloadIndex = 0, int32_t preloadSize = 0)
{
    return AssetInfo{preloadIndex, preloadSize, PPtr<Object>(instanceID)};
}

// Keeps the order of the range, so callers can check the order of entries under one key as well as
// their number.
std::vector<InstanceID> RangeAssets(AssetBundle::Range range)
{
    std::vector<InstanceID> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

std::vector<PPtr<Object>> Table(std::initializer_list<InstanceID> ids)
{
    std::vector<PPtr<Object>> table;
    for (InstanceID id : ids)
        table.emplace_back(id);
    return table;
}

// The first two stored layouts, as older data holds them.
struct FirstLayoutBundle
{
    // In this layout the container maps a path straight to a reference. There is no preload table,
    // and so no range for an entry to carry.
    EngineString m_Name = "old";
    std::multimap<EngineString, PPtr<Object>> m_Container;
    PPtr<Object> m_MainAsset;

    // Gives the same type name as the real class, so the tree built from this struct passes for a
    // stored bundle.
    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

// Adds the preload table, the ranges, the bundle name, the dependencies and the scene flag to the
// first layout. It has no m_RuntimeCompatibility, which is what the reader has to cope with.
struct SecondLayoutBundle
{
    EngineString m_Name = "second";
    std::vector<PPtr<Object>> m_PreloadTable;
    std::multimap<EngineString, AssetInfo> m_Container;
    AssetInfo m_MainAsset;
    EngineString m_AssetBundleName = "textures";
    std::vector<EngineString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        // The flag takes one byte; this pads the stored data back to a multiple of four.
        transfer.Align();
    }
};

// Describes the old struct with a type tree, writes its bytes, and reads them into the current
// class by matching the two. Reading through the tree lets fields be absent or have another shape
// than the class has now.
template<class Layout>
void ReadOlderLayout(Layout& stored, AssetBundle& bundle)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), bundle);
}

// Adds nothing to the base fixture and only gives the file test a group name of its own.
class AssetBundleTest : public ResourcesTest
{
};
} // namespace

TEST(AssetBundleLookup, QueriesAreLoweredWithSlashesAndBareNamesPickTheFirstMatchingKey)
{
    ScopedObject<AssetBundle> bundle;
    bundle->AddAsset("textures/icon.png", Asset(1));
    bundle->AddAsset("textures/icon.png", Asset(2));
    bundle->AddAsset("textures/sub/icon.jpg", Asset(3));
    // Keys are stored as given, but queries are lowered. An entry added with capitals can
    // therefore not be found, neither by its full path nor by its bare name.
    bundle->AddAsset("Textures/Upper.png", Asset(4));
    bundle->AddAsset("models/cube", Asset(5));
    struct Case
    {
        const char* query;
        std::vector<InstanceID> expected;
    };
    // "Textures\Icon.PNG" becomes "textures/icon.png" and matches the whole key with both its
    // entries. "icon" has no folder, so it is compared with file names, with or without extension,
    // and stops at the first key that fits; entry 3 under "textures/sub" is not added.
    // "textures/icon" has a folder and must equal a full key, so its lacking extension is not
    // forgiven.
    const Case cases[] = {
        {"Textures\\Icon.PNG", {1, 2}},
        {"textures/icon.png", {1, 2}},
        {"icon", {1, 2}},
        {"ICON.PNG", {1, 2}},
        {"icon.jpg", {3}},
        {"cube", {5}},
        {"CUBE", {5}},
        {"textures/icon", {}},
        {"icon.gif", {}},
        {"Textures/Upper.png", {}},
        {"upper", {}},
        {"", {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RangeAssets(bundle->GetPathRange(test.query)), test.expected) << test.query;
}

TEST(AssetBundleLookup, AnAssetUnderTwoKeysAppendsBothRangesInKeyOrder)
{
    ScopedObject<AssetBundle> bundle;
    bundle->SetPreloadTable(Table({10, 11, 12, 13}));
    // Under "b" asset 7 selects rows 0 and 1, which are 10 and 11; under "a" it selects row 3,
    // which is 13. Key "a" sorts first, so 13, 10, 11 follow the 99 already in the list.
    bundle->AddAsset("b", Asset(7, 0, 2));
    bundle->AddAsset("a", Asset(7, 3, 1));
    bundle->AddAsset("c", Asset(8, 2, 1));

    std::vector<InstanceID> list = {99};
    EXPECT_TRUE(bundle->AppendPreloadForAsset(7, list));
    EXPECT_EQ(list, (std::vector<InstanceID>{99, 13, 10, 11}));
    // False means that the bundle does not offer the asset; the list is left untouched.
    EXPECT_FALSE(bundle->AppendPreloadForAsset(9, list));
    EXPECT_EQ(list.size(), 4u);
}

TEST(AssetBundleLookup, ARangeOutsideThePreloadTableSelectsNothing)
{
    // The table has four rows. 3 + 2 and 4 + 1 both end at 5, one past the end; a negative index
    // or size is refused outright; and INT_MAX twice would overflow a signed 32-bit sum, so the
    // check must not rely on adding the two as int.
    const AssetInfo ranges[] = {Asset(1, 3, 2), Asset(1, -1, 2), Asset(1, 0, -1), Asset(1, INT_MAX, INT_MAX),
                                Asset(1, 4, 1)};
    for (const AssetInfo& info : ranges)
    {
        ScopedObject<AssetBundle> bundle;
        bundle->SetPreloadTable(Table({10, 11, 12, 13}));
        bundle->AddAsset("a", info);
        std::vector<InstanceID> list;
        // Still true, because the bundle does offer the asset; only its range selects nothing.
        EXPECT_TRUE(bundle->AppendPreloadForAsset(1, list));
        EXPECT_TRUE(list.empty()) << info.preloadIndex << " + " << info.preloadSize;
    }
}

TEST_F(AssetBundleTest, TheCurrentLayoutReadsBackFromAFileInEitherByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        auto* bundle = static_cast<AssetBundle*>(CreateAsset(AssetBundle::kClassID, "bundle"));
        Object* texture = CreateAsset(ClassID::Texture2D);
        Object* script = CreateAsset(ClassID::MoxtarScript);
        bundle->SetPreloadTable({PPtr<Object>(script), PPtr<Object>(texture)});
        bundle->AddAsset("b", Asset(texture->GetInstanceID(), 0, 2));
        bundle->AddAsset("a", Asset(script->GetInstanceID(), 0, 1));
        bundle->SetMainAsset(Asset(texture->GetInstanceID(), 1, 1));
        bundle->SetAssetBundleName("textures");
        bundle->SetDependencies({"shaders", "scripts"});
        bundle->SetIsStreamedSceneAssetBundle(true);

        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddObject(1, *bundle);
        writer.AddObject(2, *texture);
        writer.AddObject(3, *script);
        const std::string path = m_Folder + (bigEndian ? "/big" : "/little");
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        // The originals are destroyed before reading, so what is checked below has to come from
        // the file.
        for (Object* object : {static_cast<Object*>(bundle), texture, script})
            DeleteObject(object);

        auto* read = static_cast<AssetBundle*>(PPtrToObject(FileObject(path, 1)));
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "bundle");
        EXPECT_EQ(read->GetHideFlags(), AssetBundle::kHideFlags);
        // The test never sets this value; the current layout stores it, while the older layouts
        // read back as 0.
        EXPECT_EQ(read->GetRuntimeCompatibility(), 1u);
        EXPECT_STREQ(read->GetAssetBundleName(), "textures");
        ASSERT_EQ(read->GetDependencies().size(), 2u);
        EXPECT_STREQ(read->GetDependencies()[0].c_str(), "shaders");
        EXPECT_STREQ(read->GetDependencies()[1].c_str(), "scripts");
        EXPECT_TRUE(read->IsStreamedSceneAssetBundle());
        // References are stored relative to the file and come back as IDs for this path: the
        // texture was written under local identifier 2.
        EXPECT_EQ(read->GetMainAsset().asset.GetInstanceID(), FileObject(path, 2));
        EXPECT_EQ(read->GetMainAsset().preloadIndex, 1);
        std::vector<InstanceID> preload;
        EXPECT_TRUE(read->AppendPreloadForAsset(FileObject(path, 2), preload));
        // Range {0, 2} gives the table in its stored order, script first, even though the script
        // has the higher local identifier.
        EXPECT_EQ(preload, (std::vector<InstanceID>{FileObject(path, 3), FileObject(path, 2)}));
        EXPECT_EQ(RangeAssets(read->GetPathRange("a")), std::vector<InstanceID>{FileObject(path, 3)});
    }
}

TEST(AssetBundleLayouts, TheFirstLayoutLoadsWithoutPreloadRangesOrCompatibility)
{
    FirstLayoutBundle stored;
    // Two entries share the key "a", with 4 added before 2. The expected {4, 2} shows that equal
    // keys keep their stored order and are not sorted by ID.
    stored.m_Container.emplace("b", PPtr<Object>(InstanceID(6)));
    stored.m_Container.emplace("a", PPtr<Object>(InstanceID(4)));
    stored.m_Container.emplace("a", PPtr<Object>(InstanceID(2)));
    stored.m_MainAsset.SetInstanceID(6);
    ScopedObject<AssetBundle> bundle;
    // Put in before reading, to prove that a read replaces the container and does not add to it.
    bundle->AddAsset("stale", Asset(1));
    ReadOlderLayout(stored, *bundle);

    EXPECT_STREQ(bundle->GetName(), "old");
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
    EXPECT_EQ(RangeAssets(bundle->GetPathRange("a")), (std::vector<InstanceID>{4, 2}));
    EXPECT_EQ(RangeAssets(bundle->GetPathRange("stale")), std::vector<InstanceID>{});
    // Entries from this layout must end up with an empty range, since there is no table they could
    // point into.
    for (const auto& [key, info] : bundle->GetContainer())
        EXPECT_EQ(info.preloadIndex + info.preloadSize, 0) << key;
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), 6);
    std::vector<InstanceID> preload;
    EXPECT_TRUE(bundle->AppendPreloadForAsset(4, preload));
    EXPECT_TRUE(preload.empty());
}

TEST(AssetBundleLayouts, TheSecondLayoutLoadsWithoutCompatibility)
{
    SecondLayoutBundle stored;
    stored.m_PreloadTable = Table({3, 5});
    // Range {0, 2} covers the whole table, so asset 4 preloads 3 and then 5.
    stored.m_Container.emplace("a", Asset(4, 0, 2));
    stored.m_Dependencies = {"shared"};
    ScopedObject<AssetBundle> bundle;
    ReadOlderLayout(stored, *bundle);

    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
    EXPECT_STREQ(bundle->GetAssetBundleName(), "textures");
    ASSERT_EQ(bundle->GetDependencies().size(), 1u);
    EXPECT_STREQ(bundle->GetDependencies()[0].c_str(), "shared");
    std::vector<InstanceID> preload;
    EXPECT_TRUE(bundle->AppendPreloadForAsset(4, preload));
    EXPECT_EQ(preload, (std::vector<InstanceID>{3, 5}));
}

// A file that claims preload ranges beyond its table: the ranges are
// rejected when the bundle is read.
TEST(AssetBundleLayouts, ReadingRejectsPreloadRangesOutsideTheTable)
{
    ScopedObject<AssetBundle> hostile;
    hostile->SetPreloadTable(Table({3, 5}));
    // Index 1 plus size 1 equals the table size of 2, the last range that is still accepted; it
    // selects the 5.
    hostile->AddAsset("fits", Asset(1, 1, 1));
    hostile->AddAsset("past the end", Asset(2, 1, 2));
    hostile->AddAsset("overflowing", Asset(3, INT_MAX, INT_MAX));
    // -2 + 3 is 1, which lies inside the table, so a check of the end alone would let this range
    // through.
    hostile->AddAsset("negative", Asset(4, -2, 3));
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*hostile);

    LogCapture log;
    ScopedObject<AssetBundle> read;
    ReadObjectFromBytes(bytes, *read);
    // One message stands for the whole bundle, although three of its entries are rejected.
    EXPECT_EQ(log.Count("has preload ranges outside its preload table"), 1);
    std::vector<InstanceID> preload;
    // The rejected entries stay in the container and are still offered, but with nothing to
    // preload.
    for (InstanceID asset : {2, 3, 4})
        EXPECT_TRUE(read->AppendPreloadForAsset(asset, preload));
    EXPECT_TRUE(preload.empty());
    EXPECT_TRUE(read->AppendPreloadForAsset(1, preload));
    EXPECT_EQ(preload, std::vector<InstanceID>{5});
}

TEST(AssetBundleLayouts, TheTypeTreeNamesEveryFieldInStoredOrder)
{
    ScopedObject<AssetBundle> bundle;
    TypeTree tree;
    BuildObjectTypeTree(*bundle, sizeof(AssetBundle), tree);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "AssetBundle");
    EXPECT_STREQ(root.Name(), "Base");
    // One above the second layout. The number tells a reader which stored form it has before it.
    EXPECT_EQ(root.Node().m_Version, 3);
    std::string fields;
    // Starts at 1 because node 0 is the root, checked above.
    for (size_t i = 1; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        // Strings and the array form of vectors and maps are the serializer's own.
        if (node.Node().m_Depth <= 4 && std::string(node.Name()) != "Array" && std::string(node.Name()) != "size")
            fields += std::to_string(node.Node().m_Depth) + " " + node.Type() + " " + node.Name() + " " +
                      std::to_string(node.Node().m_ByteSize) + "\n";
    }
    // A size of -1 marks a field of variable length. A reference takes 4 + 8 = 12 bytes, and an
    // AssetInfo 4 + 4 + 12 = 20. The depth limit hides the members of the AssetInfo inside the
    // map, but the same members appear under m_MainAsset.
    EXPECT_EQ(fields, "1 string m_Name -1\n"
                      "3 char data 1\n"
                      "1 vector m_PreloadTable -1\n"
                      "3 PPtr<Object> data 12\n"
                      "4 int m_FileID 4\n"
                      "4 SInt64 m_PathID 8\n"
                      "1 map m_Container -1\n"
                      "3 pair data -1\n"
                      "4 string first -1\n"
                      "4 AssetInfo second 20\n"
                      "1 AssetInfo m_MainAsset 20\n"
                      "2 int preloadIndex 4\n"
                      "2 int preloadSize 4\n"
                      "2 PPtr<Object> asset 12\n"
                      "3 int m_FileID 4\n"
                      "3 SInt64 m_PathID 8\n"
                      "1 unsigned int m_RuntimeCompatibility 4\n"
                      "1 string m_AssetBundleName -1\n"
                      "3 char data 1\n"
                      "1 vector m_Dependencies -1\n"
                      "3 string data -1\n"
                      "1 bool m_IsStreamedSceneAssetBundle 1\n");
    const TypeTreeIterator last(&tree, tree.NodeCount() - 1);
    EXPECT_NE(last.Node().m_MetaFlag & kMetaAlignAfter, 0u) << "the flag is padded to four bytes";
}

// The binary form written out by hand: little-endian, strings padded to four
// bytes, references in memory form (the instance ID, then eight zero bytes).
TEST(AssetBundleLayouts, TheBinaryFormReadsAndWritesAsLaidOut)
{
    std::vector<uint8_t> bytes;
    // Lowest byte first. The value is made unsigned before the shift, so negative numbers give
    // their two's complement bytes.
    auto int32 = [&](int32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(value) >> shift));
    };
    // Length first, then the characters, then zeros up to a multiple of four: "bundle" takes 4 + 6
    // bytes and two of padding. Counting from the start of the buffer works because every earlier
    // field ends on such a boundary.
    auto text = [&](const std::string& value) {
        int32(int32_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    auto reference = [&](InstanceID id) {
        int32(id);
        int32(0);
        int32(0);
    };
    text("bundle");
    int32(2); // m_PreloadTable
    reference(6);
    reference(8);
    int32(2); // m_Container, in key order
    text("a");
    // Index 1 and size 1 select the 8; the next entry's index 0 and size 2 select both 6 and 8.
    int32(1);
    int32(1);
    reference(8);
    text("b/c");
    int32(0);
    int32(2);
    reference(10);
    int32(0); // m_MainAsset
    int32(1);
    reference(10);
    int32(5);    // m_RuntimeCompatibility
    text("tex"); // m_AssetBundleName
    int32(1);    // m_Dependencies
    text("shared");
    bytes.insert(bytes.end(), {1, 0, 0, 0}); // m_IsStreamedSceneAssetBundle, padded

    ScopedObject<AssetBundle> bundle;
    // The count of bytes read has to equal the whole buffer, so a field that is skipped or read
    // twice shows up here.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *bundle), bytes.size());
    EXPECT_STREQ(bundle->GetName(), "bundle");
    // The bare name "c" finds the key "b/c".
    EXPECT_EQ(RangeAssets(bundle->GetPathRange("c")), std::vector<InstanceID>{10});
    std::vector<InstanceID> preload;
    EXPECT_TRUE(bundle->AppendPreloadForAsset(10, preload));
    EXPECT_EQ(preload, (std::vector<InstanceID>{6, 8}));
    EXPECT_EQ(bundle->GetMainAsset().preloadSize, 1);
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 5u);
    EXPECT_STREQ(bundle->GetAssetBundleName(), "tex");
    ASSERT_EQ(bundle->GetDependencies().size(), 1u);
    EXPECT_STREQ(bundle->GetDependencies()[0].c_str(), "shared");
    EXPECT_TRUE(bundle->IsStreamedSceneAssetBundle());
    // Writing gives back the very same bytes, padding and key order included.
    EXPECT_EQ(WriteObjectToBytes(*bundle), bytes);
}

// Records every reference the remapper visits and moves it to a new ID.
class RecordingRemap : public GenerateIDFunctor
{
public:
    // Adding 100 makes a moved reference easy to tell from one that was missed: 7 turns into 107.
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t) override
    {
        visited.push_back(oldInstanceID);
        return oldInstanceID + 100;
    }
    std::vector<InstanceID> visited;
};

TEST(AssetBundleLayouts, TheRemapperVisitsThePreloadTableThenTheContainerThenTheMainAsset)
{
    ScopedObject<AssetBundle> bundle;
    bundle->SetPreloadTable(Table({4, 2}));
    // "z" is added before "a", so that visiting in key order differs from visiting in the order of
    // insertion.
    bundle->AddAsset("z", Asset(7, 0, 1));
    bundle->AddAsset("a", Asset(9, 1, 1));
    bundle->SetMainAsset(Asset(3));
    RecordingRemap remap;
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&remap);
    bundle->VirtualSerialize(remapper);
    // Table rows 4 and 2 come first, then 9 under "a" and 7 under "z", and the main asset 3 comes
    // last.
    EXPECT_EQ(remap.visited, (std::vector<InstanceID>{4, 2, 9, 7, 3}));
    EXPECT_EQ(RangeAssets(bundle->GetPathRange("z")), std::vector<InstanceID>{107});
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), 103);
    std::vector<InstanceID> preload;
    // The asset is now known by its new ID, 109. Its range {1, 1} is unchanged and selects the
    // second row, which has moved from 2 to 102.
    EXPECT_TRUE(bundle->AppendPreloadForAsset(109, preload));
    EXPECT_EQ(preload, std::vector<InstanceID>{102});
}
