/*
 * Checks that a text asset keeps its bytes exactly, NUL included, while script code sees the text
 * up to the first NUL. The same stored bytes are read directly and then through a type tree, and
 * both objects must write them back unchanged.
 */
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>

namespace
{
using namespace std::string_literals;

// m_Name "t", m_Script "a\0b", m_PathName "p": each a byte count, the bytes
// and padding to four bytes.
const std::vector<uint8_t> kStoredTextAsset = {1,   0, 0,   0, 't', 0, 0, 0, 3,   0, 0, 0,
                                               'a', 0, 'b', 0, 1,   0, 0, 0, 'p', 0, 0, 0};

using TextAssetText = BridgeScripts::BridgeTest;

TEST_F(TextAssetText, KeepsEveryByteAndGivesScriptsTheTextBeforeTheFirstNul)
{
    ScopedObject<TextAsset> asset;
    ReadObjectFromBytes(kStoredTextAsset, *asset);
    EXPECT_STREQ(asset->GetName(), "t");
    // The s suffix keeps the literal's full length of three; a plain literal would be compared as
    // "a".
    EXPECT_EQ(std::string(asset->GetScript().data(), asset->GetScript().size()), "a\0b"s);
    EXPECT_EQ(asset->GetPathName(), "p");
    EXPECT_EQ(WriteObjectToBytes(*asset), kStoredTextAsset);
    // The leading :: picks the global function, because the fixture alias of the same name hides
    // it here.
    EXPECT_EQ(ScriptStringToUTF8(::TextAssetText(*asset)), "a");

    ScopedObject<TextAsset> converted;
    TypeTree tree;
    // For m_Script the dump shows 0x4008001: the 0x4000001 passed in Serialize with 0x8000 added.
    BuildObjectTypeTree(*asset, sizeof(TextAsset), tree);
    // Each string aligns after its bytes (0x4000 on the array, 0x8000 above it).
    EXPECT_EQ(DumpTypeTree(tree, 3), "1 string m_Name -1 0x8001\n2 Array Array -1 0x4001\n3 int size 4 0x1\n"
                                     "3 char data 1 0x1\n"
                                     "1 string m_Script -1 0x4008001\n2 Array Array -1 0x4004001\n"
                                     "3 int size 4 0x4000001\n3 char data 1 0x4000001\n"
                                     "1 string m_PathName -1 0x8001\n2 Array Array -1 0x4001\n3 int size 4 0x1\n"
                                     "3 char data 1 0x1\n");
    ReadObjectMatching(tree, kStoredTextAsset, *converted);
    EXPECT_EQ(WriteObjectToBytes(*converted), kStoredTextAsset);

    asset->SetScript("");
    EXPECT_EQ(ScriptStringToUTF8(::TextAssetText(*asset)), "");
}
} // namespace
