/*
 * Checks how vertex formats are shared and how they turn a set of wanted channels into a device
 * declaration. The manager hands out one format per layout; the format then fills the channels it
 * lacks from other texture coordinates, default buffers or a second format. Expected layouts are
 * built by hand and compared through the declaration pointer the device returns for them. The mask
 * of defaulted channels is global, so each case that depends on it sets it first.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"

#include <gtest/gtest.h>

namespace
{
// The device's declarations are shared per layout, so the declaration a
// format makes shows the layout it asked for.
VertexDeclaration* DeclarationOf(const VertexChannelLayout& layout)
{
    return GetGfxDevice().GetVertexDeclaration(layout);
}

struct MeshVertexFormatTest : testing::Test
{
    // The saved mask is restored in the destructor, so a test that stops early cannot pass its
    // setting on to the next one.
    MeshVertexFormatTest() : savedDefaults(GetGraphicsCaps().extraVertexChannelMask) {}
    ~MeshVertexFormatTest() override { GetGraphicsCaps().extraVertexChannelMask = savedDefaults; }

    int32_t savedDefaults;
};
} // namespace

TEST_F(MeshVertexFormatTest, EqualLayoutsShareOneFormat)
{
    MeshVertexFormatManager manager;
    VertexChannelLayout layout;
    // 0x9 is position and the first texture coordinate, packed at offsets 0 and 12.
    BuildVertexChannelLayout(0x9, kDefaultChannelFormats, layout.channels);
    MeshVertexFormat* first = manager.GetVertexFormat(layout);
    // Asking by mask builds the same default layout, so both ways in must meet at one format.
    EXPECT_EQ(manager.GetVertexFormat(0x9), first);
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(first->GetChannelMask(), 0x9u);

    // Moving the coordinate from 12 to 16 leaves the channel mask as it was; the offset alone is
    // enough for a new format and the next ID.
    layout.channels[kShaderChannelTexCoord0].offset = 16;
    MeshVertexFormat* moved = manager.GetVertexFormat(layout);
    EXPECT_NE(moved, first);
    EXPECT_EQ(moved->GetID(), 2u);
}

TEST_F(MeshVertexFormatTest, MissingTexCoordsReadTheHighestLowerOne)
{
    // Texture coordinates are not in this mask, so their fallback does not depend on it.
    GetGraphicsCaps().extraVertexChannelMask = ChannelBit(kShaderChannelColor);
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = manager.GetVertexFormat(0x9);
    VertexChannelLayout expected = format->GetLayout();
    // 0x39 asks for position and texture coordinates 0 to 2. Only 0 is present, so 1 and 2 both
    // read its stream and offset.
    expected.channels[kShaderChannelTexCoord1] = expected.channels[kShaderChannelTexCoord0];
    expected.channels[kShaderChannelTexCoord2] = expected.channels[kShaderChannelTexCoord0];
    EXPECT_EQ(format->GetVertexDeclaration(0x39), DeclarationOf(expected));
}

TEST_F(MeshVertexFormatTest, MissingChannelsReadTheDefaultBuffersOfTheirKind)
{
    GetGraphicsCaps().extraVertexChannelMask = ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelNormal) |
                                               ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelVertex);
    MeshVertexFormatManager manager;
    MeshVertexFormat* texCoordOnly = manager.GetVertexFormat(ChannelBit(kShaderChannelTexCoord0));

    // Normal and tangent share one extra stream; colour and position the other.
    VertexChannelLayout expected = texCoordOnly->GetLayout();
    // The fields are stream, offset, format and dimension. The format's own data is stream 0, so
    // the first default stream gets number 1.
    expected.channels[kShaderChannelNormal] = {1, 0, kVertexFormatColor, 4};
    expected.channels[kShaderChannelTangent] = {1, 4, kVertexFormatColor, 4};
    const ChannelMask normalAndTangent = ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent);
    EXPECT_EQ(texCoordOnly->GetVertexDeclaration(normalAndTangent | ChannelBit(kShaderChannelTexCoord0)),
              DeclarationOf(expected));

    expected = texCoordOnly->GetLayout();
    expected.channels[kShaderChannelVertex] = {1, 4, kVertexFormatColor, 4};
    expected.channels[kShaderChannelColor] = {1, 0, kVertexFormatColor, 4};
    // Normal was in stream 1 above and is in stream 2 here: stream numbers go only to default
    // buffers in use, and colour and position now take the first.
    expected.channels[kShaderChannelNormal] = {2, 0, kVertexFormatColor, 4};
    EXPECT_EQ(texCoordOnly->GetVertexDeclaration(0xF), DeclarationOf(expected));

    // The draw's extra streams line up with the declaration's stream numbers.
    VertexStreamSource streams[kMaxVertexStreams + 2] = {};
    // One stream is in use and both default buffers are needed, so the count goes from 1 to 3.
    EXPECT_EQ(AddDefaultVertexStreams(streams, 1, 10, 0xF, ChannelBit(kShaderChannelTexCoord0)), 3);
    EXPECT_EQ(streams[1].buffer, GetGfxDevice().GetNullChannelBuffer(0, 10));
    EXPECT_EQ(streams[2].buffer, GetGfxDevice().GetNullChannelBuffer(1, 10));
    // Two channels of 4 bytes each share the buffer, hence the stride of 8.
    EXPECT_EQ(streams[2].stride, 8u);
    // The channels wanted are all present, so no stream is added and the count stays 1.
    EXPECT_EQ(AddDefaultVertexStreams(streams, 1, 10, normalAndTangent, normalAndTangent), 1);
}

TEST_F(MeshVertexFormatTest, DeclarationsAreCachedPerUsableChannelsAndSecondFormat)
{
    GetGraphicsCaps().extraVertexChannelMask = ChannelBit(kShaderChannelColor);
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = manager.GetVertexFormat(ChannelBit(kShaderChannelVertex));
    // The normal is neither present nor defaulted: asking for it changes nothing.
    VertexDeclaration* plain = format->GetVertexDeclaration(ChannelBit(kShaderChannelVertex));
    // The cache goes by the channels that can be supplied, not by those asked for; otherwise this
    // would make a second, equal declaration.
    EXPECT_EQ(format->GetVertexDeclaration(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal)), plain);

    // A second format's channels come from the streams after this one's.
    MeshVertexFormat* second = manager.GetVertexFormat(ChannelBit(kShaderChannelNormal));
    VertexChannelLayout expected = format->GetLayout();
    // The first format fills stream 0, so the second one's stream 0 becomes stream 1.
    expected.channels[kShaderChannelNormal] = {1, 0, kVertexFormatFloat, 3};
    const ChannelMask both = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal);
    EXPECT_EQ(format->GetVertexDeclaration(both, second), DeclarationOf(expected));
    // The second format is part of the cache key: without it the normal is again unusable and the
    // plain declaration returns.
    EXPECT_EQ(format->GetVertexDeclaration(both), plain);
}

// The declarations belong to the device that made them: with another device
// current, a format asks that one, whether or not the first still lives.
TEST_F(MeshVertexFormatTest, AnotherDeviceIsAskedForItsOwnDeclarations)
{
    GetGraphicsCaps().extraVertexChannelMask = 0;
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = manager.GetVertexFormat(ChannelBit(kShaderChannelVertex));
    // Both devices are declared after the manager, so they are destroyed before it and its format
    // outlives them.
    NullGfxDevice first;
    NullGfxDevice second;
    SetGfxDevice(&first);
    VertexDeclaration* fromFirst = format->GetVertexDeclaration(ChannelBit(kShaderChannelVertex));
    SetGfxDevice(&second);
    VertexDeclaration* fromSecond = format->GetVertexDeclaration(ChannelBit(kShaderChannelVertex));
    // Clears the current device before the two locals go out of scope, so that no pointer to them
    // is left behind.
    SetGfxDevice(nullptr);
    EXPECT_EQ(fromFirst, first.GetVertexDeclaration(format->GetLayout()));
    EXPECT_EQ(fromSecond, second.GetVertexDeclaration(format->GetLayout()));
    EXPECT_NE(fromSecond, fromFirst);
}
