/*
 * Exercises how shader channels are bound to vertex inputs, how channel names are parsed, and how
 * a declaration cache shares one declaration among equal layouts. The binding tests drive Bind,
 * MergeFrom and Clear, then compare the three views of the same state: channelMask, inputMask and
 * sourceChannel. The cache tests use a counting subclass in place of a graphics back end, which
 * makes creations, destructions and their order visible. The last test watches the vertex data
 * allocator instead, to see that cached layouts are paid for there and given back.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
struct TestDeclaration : VertexDeclaration
{
    explicit TestDeclaration(const VertexChannelLayout& from) : layout(from) {}
    VertexChannelLayout layout;
};

class CountingCache final : public VertexDeclarationCache
{
public:
    // The clear has to happen in this destructor: once the base destructor runs, the override of
    // DestroyVertexDeclaration can no longer be reached.
    ~CountingCache() override { Clear(); }

    int created = 0;
    // The stream of channel 0 of each destroyed declaration, in the order of destruction.
    std::vector<uint8_t> destroyedFirstBytes;

private:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        ++created;
        return new TestDeclaration(layout);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        // The stream is copied out before the delete, because the layout lives inside the
        // declaration.
        destroyedFirstBytes.push_back(static_cast<TestDeclaration*>(declaration)->layout.channels[0].stream);
        delete declaration;
    }
};

VertexChannelLayout LayoutWithStream(uint8_t stream)
{
    VertexChannelLayout layout{};
    layout.channels[0] = {stream, 0, kVertexFormatFloat, 3};
    return layout;
}
} // namespace

TEST(VertexChannelBindingsTest, BindMarksChannelsAndFeedsInputs)
{
    VertexChannelBindings bindings;
    EXPECT_EQ(bindings.inputMask, 0u);
    EXPECT_EQ(bindings.sourceChannel[27], -1);

    // Input -1 marks the channel as used without feeding anything, so only channelMask changes.
    bindings.Bind(kShaderChannelNormal, -1);
    EXPECT_EQ(bindings.channelMask, 1u << kShaderChannelNormal);
    EXPECT_EQ(bindings.inputMask, 0u);

    // Both channels go to input 5. The later bind takes over sourceChannel[5], yet channelMask
    // keeps both bits, since it records the channels bound so far and not the current sources.
    bindings.Bind(kShaderChannelTexCoord0, 5);
    bindings.Bind(kShaderChannelTexCoord1, 5);
    EXPECT_EQ(bindings.sourceChannel[5], kShaderChannelTexCoord1);
    EXPECT_EQ(bindings.inputMask, 1u << 5);
    EXPECT_EQ(bindings.channelMask,
              (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1));

    // Numbers from a damaged shader description bind nothing.
    const VertexChannelBindings before = bindings;
    bindings.Bind(8, 1);
    bindings.Bind(0, 28);
    bindings.Bind(-1, 2);
    EXPECT_EQ(std::memcmp(&before, &bindings, sizeof(bindings)), 0);

    bindings.Clear();
    EXPECT_EQ(bindings.channelMask, 0u);
    EXPECT_EQ(bindings.sourceChannel[5], -1);
}

TEST(VertexChannelBindingsTest, OnlyMatchingChannelsFeedTheFixedInputs)
{
    // Inputs 0, 1, 2, 3 and 11 each refuse a channel that does not belong there, while 12 and 27
    // appear only in accepted pairs. With no channel at all, input 0 is refused but 12 and -1
    // pass.
    const struct
    {
        int channel;
        int input;
        bool valid;
    } cases[] = {
        {kShaderChannelVertex, 0, true},     {kShaderChannelNormal, 2, true},   {kShaderChannelColor, 1, true},
        {kShaderChannelNormal, 1, false},    {kShaderChannelNormal, 0, false},  {kShaderChannelVertex, 3, false},
        {kShaderChannelTexCoord0, 3, true},  {kShaderChannelTangent, 11, true}, {kShaderChannelTangent, 2, false},
        {kShaderChannelTexCoord3, 12, true}, {kShaderChannelVertex, 27, true},  {kShaderChannelNone, 12, true},
        {kShaderChannelNone, -1, true},      {kShaderChannelNone, 0, false},    {kShaderChannelColor, 11, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidChannelBinding(c.channel, c.input), c.valid) << c.channel << " to " << c.input;
}

TEST(VertexChannelBindingsTest, MergeTakesEveryBoundInput)
{
    VertexChannelBindings target;
    target.Bind(kShaderChannelVertex, 0);
    VertexChannelBindings other;
    other.Bind(kShaderChannelTexCoord1, 4);
    // Input 0 is bound on both sides, which shows that the other side wins. The target's vertex
    // channel stays in channelMask although it no longer feeds an input.
    other.Bind(kShaderChannelNormal, 0);
    // A channel bound to no input is not carried over.
    other.Bind(kShaderChannelTangent, -1);

    target.MergeFrom(other);
    EXPECT_EQ(target.sourceChannel[0], kShaderChannelNormal);
    EXPECT_EQ(target.sourceChannel[4], kShaderChannelTexCoord1);
    EXPECT_EQ(target.inputMask, (1u << 0) | (1u << 4));
    EXPECT_EQ(target.channelMask,
              (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord1));

    const VertexChannelBindings before = target;
    target.MergeFrom(target);
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(target)), 0);
}

TEST(VertexChannelBindingsTest, ChannelNamesParseWithoutRegardToCase)
{
    // A bare TEXCOORD means set 0, but an explicit 0 is rejected. The names one letter too long or
    // too short rule out matching by prefix.
    const std::pair<const char*, int> cases[] = {
        {"VERTEX", kShaderChannelVertex},
        {"normal", kShaderChannelNormal},
        {"Color", kShaderChannelColor},
        {"TEXCOORD", kShaderChannelTexCoord0},
        {"tExCoOrD2", kShaderChannelTexCoord2},
        {"texcoord3", kShaderChannelTexCoord3},
        {"TANGENT", kShaderChannelTangent},
        {"TEXCOORD0", -1},
        {"TEXCOORD4", -1},
        {"", -1},
        {"VERTEXX", -1},
        {"VERTE", -1},
    };
    for (const auto& [name, channel] : cases)
        EXPECT_EQ(ParseShaderChannelName(name), channel) << name;
}

TEST(VertexDeclarationCacheTest, OneDeclarationPerDistinctLayoutUntilCleared)
{
    CountingCache cache;
    VertexDeclaration* first = cache.GetVertexDeclaration(LayoutWithStream(2));
    EXPECT_EQ(cache.GetVertexDeclaration(LayoutWithStream(2)), first);
    EXPECT_EQ(cache.created, 1);

    VertexChannelLayout other = LayoutWithStream(2);
    // Only channel 7 differs here, so a comparison that stopped at the first channel would wrongly
    // share the declaration.
    other.channels[7].dimension = 4;
    EXPECT_NE(cache.GetVertexDeclaration(other), first);
    cache.GetVertexDeclaration(LayoutWithStream(1));
    EXPECT_EQ(cache.created, 3);

    // Destroyed in the order of the layouts' bytes.
    cache.Clear();
    EXPECT_EQ(cache.destroyedFirstBytes, (std::vector<uint8_t>{1, 2, 2}));
    // Clearing forgets the entries, so a layout seen before is created anew as the fourth.
    cache.GetVertexDeclaration(LayoutWithStream(2));
    EXPECT_EQ(cache.created, 4);
}

TEST(VertexDeclarationCacheTest, CachedLayoutsAreCountedAsVertexData)
{
    BaseAllocator& vertexData = *GetMemoryManager().GetAllocator(kMemVertexData);
    CountingCache cache;
    // Taken after the cache is built, so that anything its constructor allocates stays out of the
    // difference.
    const uint32_t before = vertexData.GetAllocationCount();
    cache.GetVertexDeclaration(LayoutWithStream(3));
    cache.GetVertexDeclaration(LayoutWithStream(3));
    cache.GetVertexDeclaration(LayoutWithStream(4));
    // Three requests hold two distinct layouts, streams 3 and 4, so the count rises by 2.
    EXPECT_EQ(vertexData.GetAllocationCount(), before + 2);
    cache.Clear();
    EXPECT_EQ(vertexData.GetAllocationCount(), before);
}
