/*
 * Tests the buffer of common type names, the hash table that finds names in it, and
 * ConstantString, which either points into that buffer or shares a reference-counted heap block.
 * The names lie end to end, each closed by a null character, so an offset is enough to identify
 * one.
 */
#include "Runtime/Core/Objects/CommonStringTable.h"
#include "Runtime/Core/Objects/ConstantString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct CommonStringTest : testing::Test
{
    const CommonStringTable& Table() { return *GetCommonStringTable(); }
};

// The header in front of a heap string's characters: count and label.
uint32_t HeaderOf(const ConstantString& string)
{
    // Only meaningful for a heap string: in the shared buffer these four bytes would belong to
    // neighbouring names. The count is in the low 16 bits and the label in the high 16. Copying
    // the bytes avoids an access through a wrongly typed pointer.
    uint32_t header;
    memcpy(&header, string.c_str() - sizeof(uint32_t), sizeof(header));
    return header;
}
} // namespace

TEST(TypeTreeSharedStrings, NamesSitAtTheirFileFormatOffsets)
{
    struct Case
    {
        size_t offset;
        const char* name;
    } cases[] = {{0, "AABB"}, {5, "AnimationClip"}, {55, "Base"}, {224, "int"}, {1025, "m_ScriptingClassIdentifier"}};
    // "AABB" takes four characters and a terminator, so the next name starts at 5.
    for (const Case& c : cases)
        EXPECT_STREQ(TypeTreeSharedStrings + c.offset, c.name);
    EXPECT_EQ(TypeTreeSharedStrings[kTypeTreeSharedStringsSize - 1], '\0');
    // One terminator closes each name, so counting the null characters counts the names.
    int names = 0;
    for (size_t i = 0; i < kTypeTreeSharedStringsSize; ++i)
        names += TypeTreeSharedStrings[i] == '\0';
    EXPECT_EQ(names, 99);
}

TEST_F(CommonStringTest, FindReturnsTheBuffersCopy)
{
    // A copy at another address, so that a match can only come from comparing text.
    std::string elsewhere = "m_Name";
    const char* found = Table().Find(elsewhere.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsInTypeTreeSharedStrings(found));
    EXPECT_NE(found, elsewhere.c_str());
    EXPECT_STREQ(found, "m_Name");
    EXPECT_EQ(Table().Find(found), found);
    // A prefix of a common name is not a match.
    EXPECT_EQ(Table().Find("m_Nam"), nullptr);
    EXPECT_EQ(Table().Find("NotACommonName"), nullptr);
    EXPECT_EQ(Table().Find(nullptr), nullptr);
    // Every name of the buffer is found at its own place.
    for (const char* name = TypeTreeSharedStrings; name < TypeTreeSharedStrings + kTypeTreeSharedStringsSize;
         name += strlen(name) + 1)
        EXPECT_EQ(Table().Find(std::string(name).c_str()), name);
}

TEST(CommonStringHash, IsTheElfHash)
{
    EXPECT_EQ(CommonStringTable::Hash(""), 0u);
    EXPECT_EQ(CommonStringTable::Hash("a"), 0x61u);
    // One step by hand: 0x61 shifted left by 4 is 0x610, plus 0x62 for 'b' gives 0x672.
    EXPECT_EQ(CommonStringTable::Hash("ab"), 0x672u);
    // Long enough that the top nibble folds back in.
    EXPECT_EQ(CommonStringTable::Hash("abcdefghij"), 0x0abaa66au);
    // Bytes of 0x80 and above count as negative values.
    EXPECT_EQ(CommonStringTable::Hash("\xe9t\xe9"), 0x0fff2fd9u);
}

TEST_F(CommonStringTest, ConstantStringSharesOneCountedBlock)
{
    ConstantString empty;
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty.IsCommonString());

    ConstantString common;
    common.Assign("Transform", kMemString);
    EXPECT_TRUE(common.IsCommonString());

    ConstantString first;
    first.Assign("Player Ship", kMemBaseObject);
    EXPECT_FALSE(first.IsCommonString());
    {
        ConstantString second(first);
        ConstantString third;
        third = first;
        EXPECT_EQ(second.c_str(), first.c_str());
        EXPECT_EQ(third.c_str(), first.c_str());
        // Three strings share the block, so the count is 3. The label is the one given to Assign;
        // copying does not change it.
        EXPECT_EQ(HeaderOf(first), 3u | (uint32_t(kMemBaseObject) << 16));
    }
    EXPECT_EQ(HeaderOf(first) & 0xFFFF, 1u);
    // The count is 1 here, so releasing the old block before retaining the new one would free the
    // text.
    first = first;
    EXPECT_STREQ(first.c_str(), "Player Ship");
}

TEST_F(CommonStringTest, AssigningItsOwnTextKeepsTheText)
{
    ConstantString name;
    name.Assign("Unique Name", kMemBaseObject);
    // The argument points into the block being replaced, so the text has to be taken before that
    // block is released.
    name.Assign(name.c_str(), kMemBaseObject);
    EXPECT_STREQ(name.c_str(), "Unique Name");
}
