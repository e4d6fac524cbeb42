/*
 * Checks how two network managers are stored, from the shape of their type trees down to the byte
 * count. The master-server manager must reduce to one bare root node and no bytes, while the
 * network manager must show its settings and prefab map in a fixed node order. The last test feeds
 * hand-built bytes to the reader, lets the manager finish loading, then writes it back and
 * compares the sizes.
 */
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The master-server client transfers nothing: files store it under the
// global manager's root.
TEST(MasterServerInterfaceSerialize, IsStoredAsABareGlobalGameManagerRoot)
{
    ScopedObject<MasterServerInterface> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(MasterServerInterface), tree);
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "GlobalGameManager");
    EXPECT_TRUE(WriteObjectToBytes(*manager).empty());
}

TEST(NetworkManagerSerialize, TypeTreeHasTheStoredLayout)
{
    ScopedObject<NetworkManager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(NetworkManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "NetworkManager");
    // A pair takes 28 bytes, 16 for the GUID and 12 for the pointer. The map and its array show -1
    // because their size depends on the number of entries.
    EXPECT_EQ(DumpTypeTree(tree, 8), "1 int m_DebugLevel 4 0x0\n"
                                     "1 float m_Sendrate 4 0x0\n"
                                     "1 map m_AssetToPrefab -1 0x0\n"
                                     "2 Array Array -1 0x0\n"
                                     "3 int size 4 0x0\n"
                                     "3 pair data 28 0x0\n"
                                     "4 GUID first 16 0x0\n"
                                     "5 unsigned int data[0] 4 0x0\n"
                                     "5 unsigned int data[1] 4 0x0\n"
                                     "5 unsigned int data[2] 4 0x0\n"
                                     "5 unsigned int data[3] 4 0x0\n"
                                     "4 PPtr<GameObject> second 12 0x0\n"
                                     "5 int m_FileID 4 0x1\n"
                                     "5 SInt64 m_PathID 8 0x1\n");
}

// Written by hand so that writer and reader cannot agree on a wrong layout:
// debug level 2, send rate 30, then three prefab pairs whose keys come
// unsorted and twice the same.
TEST(NetworkManagerSerialize, ReadsItsSettingsAndPrefabMapFromStoredBytes)
{
    auto word = [](std::vector<uint8_t>& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    std::vector<uint8_t> bytes;
    word(bytes, 2);
    // The bit pattern of the float 30.0, which is 1.875 times 2 to the 4th.
    word(bytes, 0x41F00000u);
    word(bytes, 3);
    // The key that starts with 1 ends in the largest word, so it sorts first only if data[0] is
    // compared first.
    for (const GUID& key : {GUID{{2, 0, 0, 0}}, GUID{{1, 0, 0, 0xFFFFFFFFu}}, GUID{{2, 0, 0, 0}}})
    {
        for (uint32_t value : key.data)
            word(bytes, value);
        // A zero pointer: 4 bytes of file ID and 8 bytes of path ID.
        for (int i = 0; i < 3; ++i)
            word(bytes, 0);
    }
    ScopedObject<NetworkManager> manager;
    EXPECT_EQ(ReadObjectFromBytes(bytes, *manager), bytes.size());
    EXPECT_EQ(manager->GetDebugLevel(), 2);
    EXPECT_EQ(manager->GetSendrate(), 30.0f);
    std::vector<uint32_t> firstWords;
    for (const auto& [key, prefab] : manager->GetAssetToPrefab())
        firstWords.push_back(key.data[0]);
    EXPECT_EQ(firstWords, (std::vector<uint32_t>{1, 2}));
    // The two entries left hold the same zero pointer, so the reverse map has one key for both.
    manager->AwakeAfterLoad(0);
    EXPECT_EQ(manager->GetPrefabToAsset().size(), 1u);
    // 12 bytes of settings and count plus three pairs of 28 make 96 bytes read. The duplicate key
    // is dropped, so 68 are written.
    EXPECT_EQ(WriteObjectToBytes(*manager).size(), bytes.size() - 28);
}
} // namespace
