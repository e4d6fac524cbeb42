/*
 * Checks the camera's stored state without rendering anything: its defaults, the layout it is
 * saved in, a round trip through bytes, loading of an older layout and the correction of bad
 * values. The older layout is imitated by small structs whose type strings, field names and
 * versions stand in for saved data, and the matching reader maps them onto a current Camera.
 * Names, order and types in these tests therefore describe files that already exist, and changing
 * them to suit new code would hide a break in loading.
 */
#include "Runtime/Camera/Camera.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(Camera, NewCameraHasTheDocumentedDefaults)
{
    ScopedObject<Camera> camera;
    // The defaults are read after Reset, so this test covers what Reset sets and not what the
    // constructor alone leaves.
    camera->Reset();
    EXPECT_EQ(camera->GetClearFlags(), 1u);
    const ColorRGBAf background = camera->GetBackgroundColor();
    // The colour is made of byte values over 255: 49, 77, 121 and an alpha of 5, for example 49 /
    // 255 = 0.192157.
    EXPECT_NEAR(background.r, 0.192157f, 1e-6f);
    EXPECT_NEAR(background.g, 0.301961f, 1e-6f);
    EXPECT_NEAR(background.b, 0.474510f, 1e-6f);
    EXPECT_NEAR(background.a, 0.019608f, 1e-6f);
    EXPECT_EQ(camera->GetNear(), 0.3f);
    EXPECT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_EQ(camera->GetFov(), 60.0f);
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_EQ(camera->GetDepth(), 0.0f);
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetTargetEye(), 3);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_FALSE(camera->GetOrthographic());
}

namespace
{
// A layer mask of the first layout, 16 layers.
struct StoredLayerMaskV1
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The version marks the mask as the old layout. It is stored with the type, and the reader
        // needs it to know that the bits want converting.
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// An old camera with the orthographic flag under its first name.
struct StoredOldCamera
{
    // True, because a new camera has false: the flag can only come out true if the renamed field
    // was found.
    bool orthographic = true;
    StoredLayerMaskV1 cullingMask;
    static const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(orthographic, "is ortho graphic");
        // The flag takes one byte, so padding is needed before the four-byte mask.
        transfer.Align();
        transfer.Transfer(cullingMask, "m_CullingMask");
    }
};

TEST(Camera, TypeTreeKeepsTheStoredFieldOrderTypesAndFlags)
{
    ScopedObject<Camera> camera;
    TypeTree tree;
    BuildObjectTypeTree(*camera, sizeof(Camera), tree);
    const std::string layout = DumpTypeTree(tree, 1);
    // Cuts off whatever precedes the camera's own fields. If m_ClearFlags were missing, find would
    // return npos and substr would throw, so the test fails in that case too.
    EXPECT_EQ(layout.substr(layout.find("1 unsigned int m_ClearFlags")),
              "1 unsigned int m_ClearFlags 4 0x800\n"
              "1 ColorRGBA m_BackGroundColor 16 0x200800\n"
              "1 Rectf m_NormalizedViewPortRect 16 0x0\n"
              "1 float near clip plane 4 0x0\n"
              "1 float far clip plane 4 0x0\n"
              "1 float field of view 4 0x800\n"
              "1 bool orthographic 1 0x4000\n"
              "1 float orthographic size 4 0x0\n"
              "1 float m_Depth 4 0x0\n"
              "1 BitField m_CullingMask 4 0x0\n"
              "1 int m_RenderingPath 4 0x0\n"
              "1 PPtr<RenderTexture> m_TargetTexture 12 0x0\n"
              "1 unsigned int m_TargetDisplay 4 0x0\n"
              "1 int m_TargetEye 4 0x0\n"
              "1 bool m_HDR 1 0x0\n"
              "1 bool m_OcclusionCulling 1 0x4000\n"
              "1 float m_StereoConvergence 4 0x0\n"
              "1 float m_StereoSeparation 4 0x0\n"
              "1 bool m_StereoMirrorMode 1 0x0\n");
}

TEST(Camera, BinaryFormRoundTripsEverySerializedField)
{
    ScopedObject<Camera> written;
    written->SetClearFlags(Camera::kClearSolidColor);
    written->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    written->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    written->SetNear(2.0f);
    written->SetFar(30.0f);
    written->SetFov(45.0f);
    written->SetOrthographic(true);
    written->SetOrthographicSize(7.0f);
    written->SetDepth(-3.0f);
    written->SetCullingMask(0x00F0F0F0u);
    written->SetRenderingPath(1);
    written->SetTargetDisplay(4);
    written->SetHDR(true);
    written->SetOcclusionCulling(false);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);

    ScopedObject<Camera> read;
    // The reader has to use up all the bytes; a smaller count would mean that a field was written
    // but not read.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    // Writing the copy again compares the whole stored form, including fields that have no check
    // of their own below, such as the near plane and the field of view.
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    EXPECT_EQ(read->GetClearFlags(), uint32_t(Camera::kClearSolidColor));
    EXPECT_EQ(read->GetBackgroundColor().b, 0.3f);
    EXPECT_EQ(read->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(read->GetFar(), 30.0f);
    EXPECT_TRUE(read->GetOrthographic());
    EXPECT_EQ(read->GetDepth(), -3.0f);
    EXPECT_EQ(read->GetCullingMask(), 0x00F0F0F0u);
    EXPECT_EQ(read->GetTargetDisplay(), 4u);
    EXPECT_FALSE(read->GetOcclusionCulling());
}

TEST(Camera, OldLayoutLoadsTheRenamedFlagAndWidensTheFirstLayerMask)
{
    struct Case
    {
        uint32_t stored;
        uint32_t loaded;
    };
    // 0x20 gains the upper 16 bits and becomes 0xFFFF0020, so the layers that a 16-layer mask
    // could not name are included. 0x1F lacks that bit and stays as it is.
    for (const Case& c : {Case{0x20, 0xFFFF0020u}, Case{0x1F, 0x1Fu}})
    {
        StoredOldCamera stored;
        stored.cullingMask.m_Bits = c.stored;
        TypeTree tree;
        // The tree comes from the old struct, so the reader sees the old names and versions and
        // must match them to the fields of today.
        BuildTypeTree(stored, tree);
        ScopedObject<Camera> camera;
        ReadObjectMatching(tree, WriteToBytes(stored), *camera);
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_EQ(camera->GetCullingMask(), c.loaded);
    }
}

TEST(Camera, ConsistencyCheckCorrectsPlanesAndRenderingPath)
{
    struct Case
    {
        bool orthographic;
        float zNear, zFar;
        int path;
        float fixedNear, fixedFar;
        int fixedPath;
    };
    // A perspective near plane of 0 is raised to 0.01, while an orthographic one may stay 0. The
    // far plane then ends up 0.01 beyond the near one: 0.02 and 0.01. Paths are held to -1 through
    // 3, so 7 becomes 3 and -5 becomes -1. The last row is valid and must come back unchanged.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 7, 0.01f, 0.02f, 3},
        {true, 0.0f, 0.0f, -5, 0.0f, 0.01f, -1},
        {false, 0.3f, 1000.0f, 2, 0.3f, 1000.0f, 2},
    };
    for (const Case& c : cases)
    {
        ScopedObject<Camera> camera;
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.zNear);
        camera->SetFar(c.zFar);
        camera->SetRenderingPath(c.path);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNear(), c.fixedNear);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.fixedFar);
        EXPECT_EQ(camera->GetRenderingPath(), c.fixedPath);
    }
}
} // namespace
