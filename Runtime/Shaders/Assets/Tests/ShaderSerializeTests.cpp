/*
 * Checks the stored form of a shader asset: its bytes, its type tree, and the read that matches a
 * type tree against bytes. Shaders are written to bytes and read into a second shader from the
 * fixture, so the values compared come from the stored data. The baked flag is asymmetric: it is
 * written as true even when the object holds false, but is read exactly as stored.
 */
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace
{
TEST_F(ShaderAssetTest, WrittenShaderIsAlwaysBakedAndKeepsItsReferences)
{
    Shader& referenced = MakeShader();
    Shader& shader = MakeShader();
    shader.GetDependencies() = {PPtr<Shader>(&referenced)};
    ASSERT_FALSE(shader.IsBaked());
    const std::vector<uint8_t> bytes = WriteObjectToBytes(shader);
    EXPECT_EQ(bytes.size() % 4, 0u);

    Shader& read = MakeShader();
    EXPECT_EQ(ReadObjectFromBytes(bytes, read), bytes.size());
    EXPECT_TRUE(read.IsBaked());
    ASSERT_EQ(read.GetDependencies().size(), 1u);
    EXPECT_EQ(read.GetDependencies()[0], PPtr<Shader>(&referenced));
}

TEST_F(ShaderAssetTest, StoredBytesReadBackTheBakedFlagAsStoredAndAreWrittenBaked)
{
    // "m_Name" "ab", empty "m_Script" and "m_PathName", no references, then
    // "m_ShaderIsBaked" false and the padding to 4 bytes.
    const std::vector<uint8_t> stored = {2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Shader& read = MakeShader();
    // Starts out true, so the false seen after the read can only come from the stored byte.
    read.SetBaked(true);
    EXPECT_EQ(ReadObjectFromBytes(stored, read), stored.size());
    EXPECT_FALSE(read.IsBaked());
    EXPECT_STREQ(read.NamedObject::GetName(), "ab");

    std::vector<uint8_t> written = stored;
    // Byte 20 is the flag: 4 bytes of length and "ab" padded to 4 make 8, and three empty 4-byte
    // counts bring it to 20.
    written[20] = 1;
    EXPECT_EQ(WriteObjectToBytes(read), written);
}

TEST_F(ShaderAssetTest, TypeTreeListsTheTextAssetFieldsThenReferencesAndBakedFlag)
{
    Shader& shader = MakeShader();
    TypeTree tree;
    BuildObjectTypeTree(shader, sizeof(Shader), tree);
    const std::string dump = DumpTypeTree(tree, 1);
    EXPECT_NE(dump.find("1 string m_Name"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1 string m_Script"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1 string m_PathName"), std::string::npos) << dump;
    const size_t dependencies = dump.find("1 vector m_Dependencies");
    const size_t baked = dump.find("1 bool m_ShaderIsBaked 1 0x4000");
    EXPECT_NE(dependencies, std::string::npos) << dump;
    EXPECT_LT(dependencies, baked) << dump;
    EXPECT_NE(DumpTypeTree(tree, 4).find("PPtr<Shader> data"), std::string::npos);
}

TEST_F(ShaderAssetTest, ConvertingReadGivesTheWrittenReferences)
{
    Shader& shader = MakeShader();
    // The shader refers to itself, which gives the reference a live target without a third object.
    shader.GetDependencies() = {PPtr<Shader>(&shader)};
    TypeTree tree;
    BuildObjectTypeTree(shader, sizeof(Shader), tree);
    Shader& read = MakeShader();
    ReadObjectMatching(tree, WriteObjectToBytes(shader), read);
    EXPECT_EQ(read.GetDependencies(), shader.GetDependencies());
    EXPECT_TRUE(read.IsBaked());
}
} // namespace
