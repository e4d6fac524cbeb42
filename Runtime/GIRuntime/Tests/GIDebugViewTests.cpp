#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/GIDebugView.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ManualClock final : public TimeSource
{
public:
    double GetTimeSinceStartup() override { return now; }
    double now = 0;
};

// Debug textures of 4 x 4 texels whose change hash the test sets; counts
// what it builds.
class FakeDebugTextureSource final : public GIDebugTextureSource
{
public:
    Hash128 GetDebugTextureHash(const Hash128& inputSystemHash, int type) override
    {
        Hash128 hash = inputSystemHash;
        // Depends on the type and the generation, so raising the generation gives the same system
        // a new hash, which is the view's cue to rebuild. The sum wraps at 256.
        hash.bytes[15] = uint8_t(hash.bytes[15] + type + generation);
        return hash;
    }
    Texture2D* CreateDebugTexture(const Hash128&, int) override
    {
        ++created;
        return CreateGITexture2D(4, 4, kTexFormatRGBA32, kGILightmapFormatPlain, "debug");
    }
    int generation = 1;
    int created = 0;
};

// The null device counting the immediate primitives drawn, with the filter
// mode the shown view's texture has while they are drawn.
class PrimitiveCountingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings) override
    {
        topologies.push_back(topology);
        // Has to be read during the draw: the view puts the texture's own filter mode back before
        // Draw returns, so a look afterwards would miss it.
        if (shown != nullptr && shown->m_Texture != nullptr)
            filterModes.push_back(shown->m_Texture->GetSettings().m_FilterMode);
        NullGfxDevice::ImmediateBegin(topology, bindings);
    }
    std::vector<GfxPrimitiveType> topologies;
    std::vector<int> filterModes;
    // Not owned, and null until a test wants filter modes recorded.
    const GIDebugView* shown = nullptr;
};

// A scene mapping of three mesh renderers, each its own system, with the
// debug view's time, manager and device installed.
class GIDebugViewTest : public MetaPassScene
{
protected:
    void SetUp() override
    {
        MetaPassScene::SetUp();
        SetGfxDevice(&m_Device);
        SetTimeSource(&m_Clock);
        CreateScreenManager(new FixedScreen(64, 64));
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings.object);
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        Mesh& quad = MakeQuad();
        for (int i = 0; i < 3; ++i)
        {
            MeshRenderer& renderer = MakeMeshRenderer(quad, {});
            m_Renderers.push_back(renderer.GetInstanceID());
            mapping.GetRenderers().push_back({PPtr<Object>(renderer.GetInstanceID()), Vector4f(1, 1, 0, 0), i, {}});
            Hash128 hash;
            // The first byte becomes 100, 101 or 102, so a test can tell from the hash alone which
            // system was selected.
            hash.bytes[0] = uint8_t(100 + i);
            mapping.GetSystems().push_back({uint32_t(i), 1, 0, 0, 0, hash, {}});
        }
        // The lists above were filled directly, so the renderer lookup has to be rebuilt once they
        // are complete.
        mapping.RebuildRendererMap();
    }
    void TearDown() override
    {
        // The view goes first, while the settings, clock and device are still installed. The
        // device is a member of the fixture, so it must be uninstalled before the fixture is
        // destroyed, but after the scene is torn down.
        m_View.reset();
        SetGIDebugTextureSource(nullptr);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        ReleaseScreenManager();
        SetTimeSource(nullptr);
        MetaPassScene::TearDown();
        SetGfxDevice(nullptr);
    }

    GIDebugView& View() { return *m_View; }

    ScopedObject<LightmapSettings> m_Settings;
    ManualClock m_Clock;
    FakeDebugTextureSource m_Source;
    PrimitiveCountingDevice m_Device;
    std::vector<InstanceID> m_Renderers;
    std::unique_ptr<GIDebugView> m_View = std::make_unique<GIDebugView>();
};
} // namespace

TEST_F(GIDebugViewTest, StepWrapsRoundBothEndsOfTheRendererList)
{
    struct Case
    {
        int from, step, to;
    };
    // Negative steps need care, as C++ gives -7 % 3 as -1: from 0, a step of -7 has to land on 2.
    // A step of 4 from 0 goes once round and lands on 1.
    const Case cases[] = {{2, 1, 0}, {0, -1, 2}, {0, 4, 1}, {1, -4, 0}, {1, 0, 1}, {0, -7, 2}};
    for (const Case& c : cases)
    {
        View().m_Index = c.from;
        View().Step(c.step);
        EXPECT_EQ(View().m_Index, c.to) << c.from << " + " << c.step;
        EXPECT_EQ(View().m_Renderer, m_Renderers[size_t(c.to)]);
        EXPECT_EQ(View().m_SystemHash.bytes[0], 100 + c.to);
    }
}

TEST_F(GIDebugViewTest, CyclingStepsAtMostOncePerIntervalHoweverManyCamerasDraw)
{
    SetGIDebugTextureSource(&m_Source);
    View().m_Cycling = true;
    std::vector<int> indices;
    for (int frame = 0; frame < 10; ++frame)
    {
        // The next step falls due one interval after the step actually taken. The one at 5 s puts
        // the next at 7 s, so the frame at 6.5 s still shows 0; due times fixed at 0.5, 2.5, 4.5
        // and 6.5 s would already show 1 there.
        m_Clock.now = 0.5 + frame * 0.75;
        for (int camera = 0; camera < 3; ++camera)
            View().Draw();
        indices.push_back(View().m_Index);
    }
    // Steps at 0.5 s, then past 2.5 s (at 2.75 s), past 4.75 s (5 s) and past 7 s (7.25 s).
    EXPECT_EQ(indices, (std::vector<int>{1, 1, 1, 2, 2, 2, 0, 0, 0, 1}));
    View().m_Paused = true;
    // This is far past the next due time of 9.25 s, so the pause alone holds the index.
    m_Clock.now = 100;
    View().Draw();
    EXPECT_EQ(View().m_Index, 1) << "paused";
}

TEST_F(GIDebugViewTest, NoRendererOrADestroyedOneDrawsNothingAndBuildsNoTexture)
{
    SetGIDebugTextureSource(&m_Source);
    View().Draw();
    View().m_Renderer = m_Renderers[1];
    // The mapping still lists the ID after the object is gone, so being listed is not enough for
    // the view to draw it.
    ImmediateDestroyObject(FindLiveObject(m_Renderers[1]), 0);
    View().Draw();
    EXPECT_EQ(m_Source.created, 0);
    EXPECT_TRUE(m_Device.topologies.empty());
    EXPECT_EQ(View().m_Texture, nullptr);
}

TEST_F(GIDebugViewTest, WithoutTheManagerNothingSteps)
{
    // The manager in question is the texture source, which this test leaves unset. Cycling is on,
    // the time is past due and the settings list three renderers, so its absence is what stops the
    // step.
    View().m_Cycling = true;
    m_Clock.now = 10;
    View().Draw();
    EXPECT_EQ(View().m_Index, 0);
    EXPECT_EQ(View().m_Renderer, 0);
}

TEST_F(GIDebugViewTest, TheSelectedRendererIsBoxedAndItsTextureRebuiltOnlyWhenItsHashMoves)
{
    AddGIDebugShaders();
    SetGIDebugTextureSource(&m_Source);
    // A step of 0 stays on index 0 but fills in the renderer and its system hash, which are unset
    // until then.
    View().Step(0);
    View().m_FilterMode = 2;
    m_Device.shown = &View();
    View().Draw();
    ASSERT_NE(View().m_Texture, nullptr);
    // The box, the frame and the texture panel (the renderer has no materials: no overlay).
    EXPECT_EQ(m_Device.topologies, (std::vector<GfxPrimitiveType>{kPrimitiveLines, kPrimitiveQuads, kPrimitiveQuads}));
    EXPECT_EQ(m_Device.filterModes, (std::vector<int>{2, 2, 2})) << "drawn with the view's filter mode";
    EXPECT_EQ(View().m_Texture->GetSettings().m_FilterMode, 1) << "the texture's own filter mode comes back";
    View().Draw();
    EXPECT_EQ(m_Source.created, 1);
    // Changes the hash for the same system and type, so the next Draw must build a second texture.
    m_Source.generation = 2;
    View().Draw();
    EXPECT_EQ(m_Source.created, 2);
    EXPECT_EQ(View().m_TextureHash, m_Source.GetDebugTextureHash(View().m_SystemHash, View().m_TextureType));
}

TEST_F(GIDebugViewTest, AnObjectThatIsNoMeshRendererGetsItsPanelWithoutABox)
{
    AddGIDebugShaders();
    SetGIDebugTextureSource(&m_Source);
    // A mesh is a live object but no renderer. Setting it directly bypasses Step, so the view
    // keeps its initial system hash and still asks the source for a texture.
    View().m_Renderer = MakeQuad().GetInstanceID();
    View().Draw();
    EXPECT_EQ(m_Source.created, 1);
    EXPECT_EQ(m_Device.topologies, (std::vector<GfxPrimitiveType>{kPrimitiveQuads, kPrimitiveQuads}));
}

// Reads the global view, which the fixture's tests leave alone because they own a separate one.
// The interval of 2 s is the default that the cycling test's due times rest on.
TEST(GIDebugViewGlobalTest, TheStartUpPassMadeTheViewWithNothingSelected)
{
    ASSERT_TRUE(GIDebugViewExists());
    const GIDebugView& view = *GetGIDebugView();
    EXPECT_EQ(view.m_Renderer, 0);
    EXPECT_EQ(view.m_TextureType, kGIDebugOutput0);
    EXPECT_FALSE(view.m_Cycling);
    EXPECT_EQ(view.m_Interval, 2.0f);
}
