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
    EXPECT_EQ(std::string(asset->GetScript().data(), asset->GetScript().size()), "a\0b"s);
    EXPECT_EQ(asset->GetPathName(), "p");
    EXPECT_EQ(WriteObjectToBytes(*asset), kStoredTextAsset);
    EXPECT_EQ(ScriptStringToUTF8(::TextAssetText(*asset)), "a");

    ScopedObject<TextAsset> converted;
    TypeTree tree;
    BuildObjectTypeTree(*asset, sizeof(TextAsset), tree);
    ReadObjectMatching(tree, kStoredTextAsset, *converted);
    EXPECT_EQ(WriteObjectToBytes(*converted), kStoredTextAsset);

    asset->SetScript("");
    EXPECT_EQ(ScriptStringToUTF8(::TextAssetText(*asset)), "");
}
} // namespace
