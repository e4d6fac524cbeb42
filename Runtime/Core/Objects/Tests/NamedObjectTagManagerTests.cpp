/*
 * Checks that object names, tags, layers and sorting layers keep their rules when set directly and
 * when read from stored bytes. The layout structs in the anonymous namespace each report the type
 * name of a real object but declare only the fields a test needs. Such a struct builds a type tree
 * from itself and writes its bytes, and ReadObjectMatching then pairs those stored fields with the
 * members of the real object. Cases that don't depend on a differing layout write the object
 * itself and read it back with a binary reader.
 */
#include "Runtime/Core/Objects/CommonStringTable.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{
// A named asset as Mesh or Font would be.
class TestAsset : public NamedObject
{
public:
    explicit TestAsset(MemoryLabel label) : NamedObject(label) {}
};

// An asset layout that never stored a name.
struct UnnamedAsset
{
    // The root type name equals the real object's, so the only difference the reader meets is that
    // m_Other is stored and m_Name is not.
    int32_t m_Other = 5;
    static const char* GetTypeString() { return "NamedObject"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Other, "m_Other");
    }
};

class TagManagerTest : public testing::Test
{
protected:
    // Puts the builtin tags and layers in place before each test, so the expected numbers below,
    // such as 2 for "Ignore Raycast", hold without further setup.
    void SetUp() override { manager->Reset(); }

    // Writes the manager and reads the bytes into a fresh one.
    void ReadBack(TagManager& target) { ReadObjectFromBytes<BinaryObjectReader>(WriteObjectToBytes(*manager), target); }

    ScopedObject<TagManager> manager;
};

// The manager's first layout: one string field per layer.
struct TagManagerVersion1
{
    std::vector<EngineString> tags;
    EngineString layers[TagManager::kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;

    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        // Static so that the texts behind the c_str() pointers outlive this call; the next call of
        // the same instantiation rebuilds them. The list is filled completely before a pointer is
        // taken, because a later push_back could move the strings and leave earlier pointers
        // dangling.
        static std::vector<std::string> names;
        names.clear();
        for (int i = 0; i < TagManager::kLayerCount; ++i)
            names.push_back((i < 8 ? "Builtin Layer " : "User Layer ") + std::to_string(i));
        // Layer 12 was never stored.
        for (int i = 0; i < TagManager::kLayerCount; ++i)
        {
            // Leaves a hole in the sequence, so 31 comes right after fields that no longer line up
            // with their layer numbers. A reader that counted fields instead of matching names
            // would shift the layers from 13 on by one.
            if (i != 12)
                transfer.Transfer(layers[i], names[size_t(i)].c_str());
        }
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
};

// Go through the stored form so that the read path registers the names.
struct TagsOnly
{
    // A reference, so the same struct writes a list the test prepared and also fills a list the
    // test inspects after reading.
    std::vector<EngineString>& tags;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags");
    }
};

struct LayersOnly
{
    std::vector<EngineString>& layers;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(layers, "layers", 0x800);
    }
};

struct SortingOnly
{
    std::vector<SortingLayerEntry> m_SortingLayers;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
};
} // namespace

TEST(NamedObjectTest, NameIsEmptyUntilSetAndUnchangedTextKeepsItsStorage)
{
    ScopedObject<TestAsset> asset;
    ASSERT_NE(asset->GetName(), nullptr);
    EXPECT_STREQ(asset->GetName(), "");

    asset->SetName("Rock mesh");
    // The pointer is compared, not the text: equal text would also pass if SetName had released
    // the block and allocated a new one.
    const char* storage = asset->GetName();
    asset->SetName("Rock mesh");
    EXPECT_EQ(asset->GetName(), storage);
    asset->SetName("Stone mesh");
    EXPECT_STREQ(asset->GetName(), "Stone mesh");
}

TEST(NamedObjectTest, NameReadFromEveryReaderAndCommonNamesTakeNoMemory)
{
    ScopedObject<TestAsset> stored;
    stored->SetName("Font");
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*stored);
    // Four bytes of length plus the four characters of "Font"; the sum is already a multiple of
    // four, so no padding follows.
    ASSERT_EQ(bytes.size(), 8u);

    ScopedObject<TestAsset> binary;
    ReadObjectFromBytes<BinaryObjectReader>(bytes, *binary);
    EXPECT_STREQ(binary->GetName(), "Font");
    // "Font" is one of the common strings, so the name read must point into the shared table and
    // not at a copy.
    EXPECT_TRUE(IsInTypeTreeSharedStrings(binary->GetName()));

    TypeTree tree;
    BuildObjectTypeTree(*stored, sizeof(TestAsset), tree);
    EXPECT_STREQ(tree.Root().Type(), "NamedObject");
    EXPECT_STREQ(tree.Root().FirstChild().Name(), "m_Name");
    ScopedObject<TestAsset> matching;
    ReadObjectMatching(tree, bytes, *matching);
    EXPECT_STREQ(matching->GetName(), "Font");
}

// A name that is no common string is read into a block of its own under the
// String label, whichever byte order the file has.
TEST(NamedObjectTest, UncommonNameIsReadUnderTheStringLabelInEitherByteOrder)
{
    // Length 9 in four bytes, the nine characters of "Rock mesh", then three zeros that bring 13
    // bytes up to 16.
    const std::vector<uint8_t> little = {9, 0, 0, 0, 'R', 'o', 'c', 'k', ' ', 'm', 'e', 's', 'h', 0, 0, 0};
    std::vector<uint8_t> big = little;
    // Swapping the outer bytes is enough to reverse the length, since the two inner ones are both
    // zero. The characters have no byte order and stay as they are.
    std::swap(big[0], big[3]);
    for (const bool swapped : {false, true})
    {
        ScopedObject<TestAsset> asset;
        // An earlier name makes sure that the read replaces what is there and doesn't depend on an
        // empty name.
        asset->SetName("before");
        const size_t end = swapped ? ReadObjectFromBytes<SwappedBinaryObjectReader>(big, *asset)
                                   : ReadObjectFromBytes<BinaryObjectReader>(little, *asset);
        // The end position must include the three padding bytes, or a field stored after the name
        // would be read from the wrong place.
        EXPECT_EQ(end, little.size()) << swapped;
        EXPECT_STREQ(asset->GetName(), "Rock mesh") << swapped;
        // The four bytes in front of the characters hold 1 in the lower half and the memory label
        // in the upper 16 bits. They are copied out with memcpy, which needs no aligned or typed
        // access.
        uint32_t header = 0;
        memcpy(&header, asset->GetName() - sizeof(header), sizeof(header));
        EXPECT_EQ(header, 1u | (uint32_t(kMemString) << 16)) << swapped;
    }
}

TEST(NamedObjectTest, StoredLayoutWithoutANameKeepsTheName)
{
    UnnamedAsset stored;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ScopedObject<TestAsset> asset;
    asset->SetName("kept");
    // The tree has no m_Name, so the matching read has nothing to assign and must not clear the
    // member.
    ReadObjectMatching(tree, WriteToBytes(stored), *asset);
    EXPECT_STREQ(asset->GetName(), "kept");
}

TEST_F(TagManagerTest, BuiltinNamesAfterReset)
{
    EXPECT_EQ(manager->NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(manager->NameToLayer("UI"), 5);
    // An unknown name gives -1, while an unnamed layer inside the range, such as 3, gives an empty
    // string and is no error.
    EXPECT_EQ(manager->NameToLayer("Nothing"), -1);
    EXPECT_EQ(manager->LayerToName(3), "");
    EXPECT_EQ(manager->StringToTag("GameController"), 7);
    EXPECT_EQ(manager->TagToString(6), "Player");
    EXPECT_TRUE(manager->ExcludeFromReferenceTracing());

    LogCapture messages;
    // 32 is the first index past the last layer, 31. The lookup still returns an empty name, but
    // logs a message.
    EXPECT_EQ(manager->LayerToName(32), "");
    EXPECT_EQ(messages.Count("Layer index out of bounds"), 1);
}

TEST_F(TagManagerTest, UserTagsSkipEmptyNamesAndWriteBackWithoutThem)
{
    // The gap in the middle shows that an empty name uses up no number: "Pickup" is third in the
    // list but becomes 20001, not 20002.
    std::vector<EngineString> tags = {"Enemy", "", "Pickup"};
    TagsOnly stored{tags};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *manager);
    EXPECT_EQ(manager->TagToString(20000), "Enemy");
    EXPECT_EQ(manager->TagToString(20001), "Pickup");
    EXPECT_EQ(manager->StringToTag("Pickup"), 20001);

    ScopedObject<TagManager> copy;
    ReadBack(*copy);
    EXPECT_EQ(copy->TagToString(20001), "Pickup");
    EXPECT_EQ(copy->TagToString(20002), "");
    // The written list holds the two names and no gap.
    std::vector<EngineString> written;
    TagsOnly view{written};
    // Reads only the leading tag list out of the manager's full bytes; the layers and sorting
    // layers behind it are left unread.
    ReadFromBytes<BinaryObjectReader>(WriteObjectToBytes(*manager), view);
    EXPECT_EQ(written, (std::vector<EngineString>{"Enemy", "Pickup"}));
}

TEST_F(TagManagerTest, StoredLayerListCannotRenameABuiltinLayer)
{
    std::vector<EngineString> layers(TagManager::kLayerCount);
    layers[2] = "Renamed";
    layers[8] = "Characters";
    LayersOnly stored{layers};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // Entry 2 is ignored altogether: the builtin name stays, and "Renamed" isn't entered for
    // lookup by name either. Entry 8, the first user layer, is taken.
    ReadObjectMatching(tree, WriteToBytes(stored), *manager);
    EXPECT_EQ(manager->LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(manager->NameToLayer("Renamed"), -1);
    EXPECT_EQ(manager->LayerToName(8), "Characters");
}

TEST_F(TagManagerTest, StoredLayersKeepBuiltinNamesAndLogDuplicates)
{
    manager->RegisterLayer(9, "Water");
    manager->RegisterLayer(10, "Terrain");
    std::vector<uint8_t> bytes = WriteObjectToBytes(*manager);

    ScopedObject<TagManager> read;
    // The capture starts after the two registrations above, so the single message counted comes
    // from the read.
    LogCapture messages;
    ReadObjectFromBytes<BinaryObjectReader>(bytes, *read);
    EXPECT_EQ(messages.Count("Default GameObject BitMask: Water already registered"), 1);
    // The two directions differ for a duplicate: the name keeps leading to the layer that had it
    // first, 4, while layer 9 still reports the name "Water".
    EXPECT_EQ(read->NameToLayer("Water"), 4);
    EXPECT_EQ(read->LayerToName(9), "Water");
    EXPECT_EQ(read->NameToLayer("Terrain"), 10);
    // Layers 3, 6 and 7 stay unnamed; the first empty user layer answers for the empty name.
    EXPECT_EQ(read->NameToLayer(""), 8);
}

TEST_F(TagManagerTest, StoredUserTagWithABuiltinNameKeepsTheBuiltinNumber)
{
    LogCapture messages;
    // As with layers, the tag number gets its name, but looking up the name still finds the
    // earlier builtin number.
    manager->RegisterTag(20000, "Player");
    EXPECT_EQ(messages.Count("Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(manager->StringToTag("Player"), 6);
    EXPECT_EQ(manager->TagToString(20000), "Player");
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToDefault)
{
    // Each entry is a name and a unique ID. The value is the entry's position minus that of
    // "Default", here 1, so "Back" gets 0 - 1 = -1 and "Front" gets 2 - 1 = 1. The IDs 7 and 3
    // play no part in the order.
    SortingOnly stored{{{"Back", 7}, {"Default", 0}, {"Front", 3}}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *manager);
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(7), -1);
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(0), 0);
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(3), 1);
    // An unknown ID gives 0, the same as "Default", so only IsValidSortingLayerUniqueID can tell
    // the two apart.
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(99), 0);
    EXPECT_FALSE(manager->IsValidSortingLayerUniqueID(99));
    EXPECT_TRUE(manager->IsValidSortingLayerUniqueID(3));

    SortingOnly withoutDefault{{{"Back", 7}, {"Front", 3}}};
    BuildTypeTree(withoutDefault, tree);
    ReadObjectMatching(tree, WriteToBytes(withoutDefault), *manager);
    // A stored list without "Default" gets one at the front, which moves "Back" to 1 and "Front"
    // to 2. The size of 3 also shows that the second read replaced the earlier list and did not
    // add to it.
    ASSERT_EQ(manager->GetSortingLayers().size(), 3u);
    EXPECT_EQ(manager->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(7), 1);
    EXPECT_EQ(manager->GetSortingLayerValueFromUniqueID(3), 2);
}

TEST_F(TagManagerTest, FirstLayoutWithOneFieldPerLayerIsRead)
{
    TagManagerVersion1 stored;
    stored.tags = {"Enemy"};
    stored.layers[2] = "Renamed";
    stored.layers[8] = "Characters";
    stored.layers[31] = "Last";
    stored.m_SortingLayers = {{"Default", 0}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // Fields are found by their per-layer names, so layer 31 arrives in its place despite the
    // missing field for 12, and the builtin layer 2 keeps its name here too.
    ReadObjectMatching(tree, WriteToBytes(stored), *manager);
    EXPECT_EQ(manager->LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(manager->LayerToName(8), "Characters");
    EXPECT_EQ(manager->LayerToName(31), "Last");
    EXPECT_EQ(manager->NameToLayer("Characters"), 8);
    EXPECT_EQ(manager->TagToString(20000), "Enemy");
}
