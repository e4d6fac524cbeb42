// The stored forms of Canvas and CanvasGroup: their type trees, and bytes
// written by hand so that writer and reader cannot agree on a wrong layout.
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
// Appends the value's bytes, reversed for the other byte order.
template<class T>
void Put(std::vector<uint8_t>& bytes, T value, bool swap = false)
{
    // The offset is taken before the resize, so both the copy and the reversal touch only the new
    // bytes and leave earlier values alone.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    if (swap)
        std::reverse(bytes.begin() + long(at), bytes.end());
}

// The component part: the game object's instance ID (no file form), then enabled and alignment.
void PutBehaviour(std::vector<uint8_t>& bytes, InstanceID gameObject, bool swap = false)
{
    // The part takes 16 bytes: 4 + 8 for the reference, 1 for the flag and 3 zero bytes that bring
    // the next field back to a multiple of four.
    Put<int32_t>(bytes, gameObject, swap);
    Put<int64_t>(bytes, 0, swap);
    Put<uint8_t>(bytes, 1);
    bytes.resize(bytes.size() + 3);
}

// Builds the 46 bytes of a stored Canvas: 16 for the component part, 4 for the render mode, 12 for
// the camera reference, 4 for the plane distance, 4 flags, 4 for the layer ID and 2 for the order.
// Nothing pads the end. The negative order would come back as 65533 if it were read unsigned.
std::vector<uint8_t> CanvasBytes(bool swap)
{
    std::vector<uint8_t> bytes;
    PutBehaviour(bytes, 0, swap);
    Put<int32_t>(bytes, UI::Canvas::kScreenSpaceCamera, swap);
    Put<int32_t>(bytes, -42, swap);
    Put<int64_t>(bytes, 0, swap);
    Put<float>(bytes, 7.5f, swap);
    // In stored order: pixel perfect, receives events, override sorting, override pixel perfect.
    // The single zero makes a shift by one flag visible.
    for (uint8_t flag : {1, 0, 1, 1})
        Put<uint8_t>(bytes, flag);
    Put<int32_t>(bytes, 9, swap);
    Put<int16_t>(bytes, -3, swap);
    return bytes;
}

using CanvasSerializeTest = CanvasTest;

TEST_F(CanvasSerializeTest, CanvasTypeTreeListsTheStoredFields)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    TypeTree tree;
    BuildObjectTypeTree(canvas, sizeof(canvas), tree);
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    // The listed sizes add up to 43 bytes; with the 3 bytes of padding after m_Enabled they give
    // the 46 of CanvasBytes, so a change of fields must be made in both places.
    EXPECT_EQ(DumpTypeTree(tree, 1), "1 PPtr<GameObject> m_GameObject 12 0x10041\n"
                                     "1 UInt8 m_Enabled 1 0x4101\n"
                                     "1 int m_RenderMode 4 0x0\n"
                                     "1 PPtr<Camera> m_Camera 12 0x800\n"
                                     "1 float m_PlaneDistance 4 0x0\n"
                                     "1 bool m_PixelPerfect 1 0x0\n"
                                     "1 bool m_ReceivesEvents 1 0x0\n"
                                     "1 bool m_OverrideSorting 1 0x0\n"
                                     "1 bool m_OverridePixelPerfect 1 0x4000\n"
                                     "1 int m_SortingLayerID 4 0x1\n"
                                     "1 SInt16 m_SortingOrder 2 0x1\n");
}

TEST_F(CanvasSerializeTest, CanvasReadsHandWrittenBytesInEitherByteOrder)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        const std::vector<uint8_t> bytes = CanvasBytes(swap);
        // A new canvas for each byte order, so that values left by the native pass cannot satisfy
        // the checks of the swapped one.
        UI::Canvas& canvas = MakeAsset<UI::Canvas>();
        const size_t end = swap ? ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, canvas, kSerializeSwapBytes)
                                : ReadObjectFromBytes(bytes, canvas);
        EXPECT_EQ(end, bytes.size());
        EXPECT_EQ(canvas.GetStoredRenderMode(), UI::Canvas::kScreenSpaceCamera);
        EXPECT_EQ(canvas.GetCameraID(), -42);
        EXPECT_FLOAT_EQ(canvas.GetPlaneDistance(), 7.5f);
        EXPECT_FALSE(canvas.GetReceivesEvents());
        EXPECT_TRUE(canvas.GetOverrideSorting());
        EXPECT_TRUE(canvas.GetOverridePixelPerfect());
        EXPECT_EQ(canvas.GetStoredSortingLayerID(), 9);
        EXPECT_EQ(canvas.GetStoredSortingOrder(), -3);
        if (!swap)
        {
            // Writing is compared in the native order only, since the helper is given no swap flag
            // here. The comparison also covers the pixel-perfect flag, which no getter above
            // checks.
            EXPECT_EQ(WriteObjectToBytes(canvas), bytes);
        }
    }
}

TEST_F(CanvasSerializeTest, CanvasGroupReadsHandWrittenBytes)
{
    std::vector<uint8_t> bytes;
    PutBehaviour(bytes, 0);
    Put<float>(bytes, 0.25f);
    for (uint8_t flag : {0, 1, 1})
        Put<uint8_t>(bytes, flag);
    // 16 + 4 + 3 bytes make 23; one zero byte rounds the stored group up to 24.
    bytes.resize(bytes.size() + 1);

    UI::CanvasGroup& group = MakeAsset<UI::CanvasGroup>();
    EXPECT_EQ(ReadObjectFromBytes(bytes, group), bytes.size());
    EXPECT_FLOAT_EQ(group.GetAlpha(), 0.25f);
    EXPECT_FALSE(group.GetInteractable());
    EXPECT_TRUE(group.GetBlocksRaycasts());
    EXPECT_TRUE(group.GetIgnoreParentGroups());
    EXPECT_EQ(WriteObjectToBytes(group), bytes);
}

TEST_F(CanvasSerializeTest, LoadedGroupAlphaIsClampedAndIgnoringGroupStopsTheWalk)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    GameObject& outer = MakeObject("Outer", &ObjectOf(canvas));
    GameObject& inner = MakeObject("Inner", &outer);
    Add<UI::CanvasGroup>(outer, "CanvasGroup").SetAlpha(0.5f);
    UI::CanvasGroup& group = Add<UI::CanvasGroup>(inner, "CanvasGroup");

    // The group's own bytes with alpha 2 and ignore-parent-groups set.
    std::vector<uint8_t> bytes = WriteObjectToBytes(group);
    // Guards the fixed offsets patched below: alpha lies at 16, after the component part, and the
    // three flags at 20, 21 and 22.
    ASSERT_EQ(bytes.size(), 24u);
    const float alpha = 2.0f;
    std::memcpy(bytes.data() + 16, &alpha, sizeof(alpha));
    bytes[22] = 1;
    // The patched bytes came from this very group, so its game object reference survives the read
    // and it stays below the outer group for the walk.
    ReadObjectFromBytes(bytes, group);
    group.CheckConsistency();
    EXPECT_FLOAT_EQ(group.GetAlpha(), 1.0f);

    const Transform* stop = ObjectOf(canvas).GetTransform();
    // Had the walk gone on, the result would be 1 * 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(UI::GetGroupAlphaUpTo(inner.GetTransform(), stop, 0.5f), 1.0f)
        << "the inherited alpha and the outer group are dropped";
    // The group's own alpha still counts: 0.5 here, where the outer group would have made it 0.25.
    group.SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(UI::GetGroupAlphaUpTo(inner.GetTransform(), stop, 1.0f), 0.5f);
}
} // namespace
