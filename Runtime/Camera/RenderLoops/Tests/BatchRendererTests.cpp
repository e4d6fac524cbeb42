/*
 * Checks how draws are grouped into batches, how lightmap values and LOD fades reach the device,
 * and when two draws count as having the same state. Logging renderers write each call they
 * receive as a line of text, and a recording device installs itself as the global one, so a test
 * compares strings and built-in shader values instead of pixels. Draws stay pending in the batcher
 * until something breaks the run or Flush is called, which is why the tests flush before they read
 * the log.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A renderer that writes what it is asked to draw into a shared log.
class LoggingRenderer : public BaseRenderer
{
public:
    // The log is held by reference and shared by all renderers of a test, which puts their calls
    // in one order. It must outlive the renderer.
    LoggingRenderer(std::string name, RendererType type, bool batches, std::vector<std::string>& log)
        : BaseRenderer(type), m_Name(std::move(name)), m_Batches(batches), m_Log(log)
    {
    }
    // The answer ignores the other renderer, so when two renderers that both say 1 are still drawn
    // apart, the batcher itself made that decision.
    int CanBatchWith(const BaseRenderer& /*other*/) const override { return m_Batches ? 1 : 0; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int /*index*/) const override { return 0; }
    void UpdateTransformInfo() override {}
    void Render(int subsetIndex, const VertexChannelBindings& /*channels*/) override
    {
        m_Log.push_back("Render " + m_Name + " " + std::to_string(subsetIndex));
    }
    void RenderMultiple(const DrawBatchInstances& batch, const VertexChannelBindings& /*channels*/) override
    {
        std::string line = "Multiple";
        // The cast relies on every batched instance being a LoggingRenderer, which holds because
        // these tests create no other kind.
        for (int i = 0; i < batch.count; ++i)
            line += " " + static_cast<LoggingRenderer*>(batch.instances[i].renderer)->m_Name;
        line += batch.dynamicBatching ? " dynamic" : " plain";
        m_Log.push_back(line);
    }
    void SetLightmap(uint16_t index, const Vector4f& scaleOffset, const Vector4f& dynamicScaleOffset)
    {
        m_LightmapIndex = index;
        m_LightmapScaleOffset = scaleOffset;
        m_DynamicLightmapScaleOffset = dynamicScaleOffset;
    }

private:
    std::string m_Name;
    bool m_Batches;
    std::vector<std::string>& m_Log;
};

// The null device, keeping the property blocks handed to it.
class PropertyRecordingDevice : public NullGfxDevice
{
public:
    // Constructing the device makes it the current one and destroying it leaves none, so two of
    // them must not overlap in lifetime.
    PropertyRecordingDevice() { SetGfxDevice(this); }
    ~PropertyRecordingDevice() override { SetGfxDevice(nullptr); }
    void SetShaderProperties(const ShaderPropertyBlock& properties) override
    {
        // Only the number of properties is kept, enough to tell when a block was handed over and
        // whether it was a filled one.
        appliedPropertyCounts.push_back(int(properties.GetProperties().size()));
    }
    std::vector<int> appliedPropertyCounts;
};

// Looks the vector up by its shader name and reads what the device holds now; an unknown name
// fails the calling test.
Vector4f DeviceVector(const GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
    const ::BuiltinVector& value = device.GetBuiltinParamValues().GetVectorParam(index);
    return Vector4f(value.x, value.y, value.z, value.w);
}

class DrawBatcherTest : public testing::Test
{
protected:
    // The bindings differ in what they bind first: position and otherPass both bind 0, so they
    // differ only by the extra binding, while noPosition leaves 0 out.
    DrawBatcherTest()
    {
        position.Bind(0, 0);
        otherPass.Bind(0, 0);
        otherPass.Bind(2, 1);
        noPosition.Bind(2, 1);
    }

    // Renderers are held by pointer, so a returned reference stays valid while later calls grow
    // the list.
    LoggingRenderer& Make(const std::string& name, RendererType type = kRendererSprite, bool batches = true)
    {
        m_Renderers.push_back(std::make_unique<LoggingRenderer>(name, type, batches, log));
        return *m_Renderers.back();
    }

    // Member order matters: the device is built first and so is current before anything else
    // exists, and the renderers, declared last, are destroyed before the log they refer to.
    PropertyRecordingDevice device;
    RendererPlacement placement;
    VertexChannelBindings position;
    VertexChannelBindings otherPass;
    VertexChannelBindings noPosition;
    std::vector<std::string> log;

private:
    std::vector<std::unique_ptr<LoggingRenderer>> m_Renderers;
};

TEST_F(DrawBatcherTest, BatchesRunsOfOnePassAndRendererType)
{
    struct Draw
    {
        const char* renderer;
        int pass;
    };
    struct Case
    {
        const char* what;
        std::vector<Draw> draws;
        std::vector<std::string> expected;
    };
    // Renderers: s and t are sprites, m does not batch (a mesh renderer), c
    // batches but is of another type. Passes: 0 with positions, 1 another
    // pass with positions, 2 without positions.
    const std::vector<Case> cases = {
        {"two sprites, one pass", {{"s", 0}, {"t", 0}}, {"Multiple s t dynamic"}},
        {"a mesh renderer in between", {{"s", 0}, {"m", 0}, {"t", 0}}, {"Render s 0", "Render m 0", "Render t 0"}},
        {"renderer type changes", {{"s", 0}, {"c", 0}}, {"Render s 0", "Render c 0"}},
        {"one pending instance", {{"s", 0}}, {"Render s 0"}},
        {"pass changes", {{"s", 0}, {"t", 1}}, {"Render s 0", "Render t 0"}},
        {"pass without positions", {{"s", 2}, {"t", 2}}, {"Render s 0", "Render t 0"}},
    };
    // In the first case both sprites are still pending at the final Flush and go out as one
    // RenderMultiple call. In the second, m refuses to batch, so s is drawn alone before it and t
    // alone after it. A run of one instance uses Render, not RenderMultiple.
    for (const Case& c : cases)
    {
        log.clear();
        // A new batcher for each case keeps the pass and renderer type of the previous case from
        // affecting the first draw of this one.
        DrawBatcher batcher(nullptr);
        for (const Draw& draw : c.draws)
        {
            const std::string name = draw.renderer;
            LoggingRenderer& renderer = name == "m"   ? Make(name, kRendererSprite, false)
                                        : name == "c" ? Make(name, kRendererCanvasBatch, true)
                                                      : Make(name);
            const VertexChannelBindings& pass = draw.pass == 0 ? position : (draw.pass == 1 ? otherPass : noPosition);
            batcher.Add(renderer, placement, 0, pass);
        }
        batcher.Flush();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

// The first Flush draws s alone. Then t and s wait as a pair, although their subsets are 1 and 2,
// while RenderSingle draws m at once, so m comes before them in the log. The last Flush finds
// nothing pending and adds no line.
TEST_F(DrawBatcherTest, PassSurvivesAFlushAndRenderSingleLeavesPendingDrawsAlone)
{
    DrawBatcher batcher(nullptr);
    LoggingRenderer& s = Make("s");
    LoggingRenderer& t = Make("t");
    batcher.Add(s, placement, 0, position);
    batcher.Flush();
    batcher.Add(t, placement, 1, position);
    batcher.Add(s, placement, 2, position);
    batcher.RenderSingle(Make("m", kRendererSprite, false), placement, 3, position);
    EXPECT_TRUE(batcher.HasPendingInstances());
    batcher.Flush();
    batcher.Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"Render s 0", "Render m 3", "Multiple t s dynamic"}));
}

// A lone instance is drawn through Render, which receives no matrix, so the placement's matrix has
// to be on the device by then.
TEST_F(DrawBatcherTest, SingleDrawsSetTheWorldMatrix)
{
    DrawBatcher batcher(nullptr);
    RendererPlacement mirrored;
    mirrored.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
    mirrored.transformType = 4;
    batcher.Add(Make("s"), mirrored, 0, position);
    batcher.Flush();
    EXPECT_EQ(device.GetWorldMatrix().GetPosition(), Vector3f(1, 2, 3));
}

// Settings whose dynamic-batching answer a test chooses.
class BatchingSettings : public RenderLoopSettings
{
public:
    bool GetEnableDynamicBatching() override { return enableDynamicBatching; }

    bool enableDynamicBatching = true;
};

TEST_F(DrawBatcherTest, DynamicBatchingFlagFollowsTheBuildSettingAndTheBatcher)
{
    BatchingSettings settings;
    // The settings object is global state pointing at a local, so it must be reset to null before
    // the test returns.
    SetRenderLoopSettings(&settings);
    struct Case
    {
        bool enabledInBuild;
        bool allowedByBatcher;
        const char* expected;
    };
    // Both switches must be on for the dynamic flag. With either one off the two sprites still go
    // out in a single RenderMultiple call; only the flag in the batch changes.
    for (const Case& c : {Case{true, true, "Multiple s t dynamic"}, Case{false, true, "Multiple s t plain"},
                          Case{true, false, "Multiple s t plain"}})
    {
        log.clear();
        settings.enableDynamicBatching = c.enabledInBuild;
        DrawBatcher batcher(nullptr);
        batcher.SetDynamicBatchingAllowed(c.allowedByBatcher);
        batcher.Add(Make("s"), placement, 0, position);
        batcher.Add(Make("t"), placement, 0, position);
        batcher.Flush();
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.enabledInBuild << c.allowedByBatcher;
    }
    SetRenderLoopSettings(nullptr);
}

TEST_F(DrawBatcherTest, LightmapScaleOffsetsFlushThePendingBatchAndGoToDeviceAndBlock)
{
    DrawBatcher batcher(nullptr);
    // Constructing the cache already writes the identity scale and offset, (1, 1, 0, 0), for both
    // lightmaps, so the first draw never sees leftover values.
    LightmapScaleOffsetCache cache(batcher, nullptr);
    EXPECT_EQ(DeviceVector(device, "orvex_LightmapST"), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(DeviceVector(device, "orvex_DynamicLightmapST"), Vector4f(1, 1, 0, 0));

    LoggingRenderer& lit = Make("lit");
    lit.SetLightmap(3, Vector4f(0.5f, 0.25f, 0.1f, 0.2f), Vector4f(2, 2, 0, 0));
    batcher.Add(Make("s"), placement, 0, position);
    // The values are about to change from the identity to those of lit, so the waiting sprite has
    // to be drawn first or it would take the lightmap transform of another renderer.
    cache.Update(lit, 0);
    EXPECT_EQ(log, std::vector<std::string>{"Render s 0"}) << "the pending sprite drew with the old values";
    EXPECT_EQ(DeviceVector(device, "orvex_LightmapST"), Vector4f(0.5f, 0.25f, 0.1f, 0.2f));
    EXPECT_EQ(DeviceVector(device, "orvex_DynamicLightmapST"), Vector4f(2, 2, 0, 0));

    // Each draw first hands the values set since the last one to the device
    // (the defaults before the sprite, the new values now), then the block is empty.
    batcher.Add(lit, placement, 0, position);
    // Both blocks hold two properties, the static and the dynamic vector. No Flush has followed
    // the Add of lit, so the second block was handed over by Add itself.
    ASSERT_EQ(device.appliedPropertyCounts, (std::vector<int>{2, 2}));
    batcher.ApplyProperties();
    EXPECT_EQ(device.appliedPropertyCounts.size(), 2u);

    cache.Update(lit, 7);
    EXPECT_EQ(DeviceVector(device, "orvex_LightmapST"), Vector4f(1, 1, 0, 0)) << "statically batched";
    // Going back to lit's own values first makes the next check meaningful: the identity must then
    // come from the unlit renderer and not from the statically batched update above.
    cache.Update(lit, 0);
    cache.Update(Make("unlit"), 0);
    EXPECT_EQ(DeviceVector(device, "orvex_DynamicLightmapST"), Vector4f(1, 1, 0, 0)) << "not lightmapped";
}

TEST_F(DrawBatcherTest, LightmapMatrixAndMirrorSign)
{
    LoggingRenderer& lit = Make("lit");
    lit.SetLightmap(0, Vector4f(0.5f, 0.25f, 0.1f, 0.2f), Vector4f(1, 1, 0, 0));
    int index = -1;
    ASSERT_TRUE(IsBuiltinMatrix("orvex_LightmapMatrix", &index));
    // The vector's first two components become the scale on the diagonal and the last two the
    // translation: (0.5, 0.25, 0.1, 0.2) gives diagonal 0.5, 0.25, 1 and position (0.1, 0.2, 0).
    // Lightmap index 0 is a real lightmap, not an absent one.
    SetupLightmapMatrix(lit, device, 0);
    const Matrix4x4f& matrix = device.GetBuiltinParamValues().GetMatrixParam(index);
    EXPECT_EQ(matrix.Get(0, 0), 0.5f);
    EXPECT_EQ(matrix.Get(1, 1), 0.25f);
    EXPECT_EQ(matrix.GetPosition(), Vector3f(0.1f, 0.2f, 0));
    EXPECT_EQ(matrix.Get(2, 2), 1.0f);
    // A nonzero static batch index replaces the renderer's own scale with 1.
    SetupLightmapMatrix(lit, device, 2);
    EXPECT_EQ(device.GetBuiltinParamValues().GetMatrixParam(index).Get(0, 0), 1.0f) << "statically batched";

    SetOddNegativeScaleSign(device, true);
    EXPECT_EQ(DeviceVector(device, "orvex_WorldTransformParams").w, -1.0f);
    SetOddNegativeScaleSign(device, false);
    EXPECT_EQ(DeviceVector(device, "orvex_WorldTransformParams").w, 1.0f);
}

TEST(DrawStateKey, LODFadesCompareBySignStepAndTolerance)
{
    struct Case
    {
        float a;
        float b;
        bool differ;
    };
    // The positive pairs agree with steps of a sixteenth: 0.3 and 0.31 times 16 are 4.8 and 4.96,
    // the same step, while 0.32 gives 5.12. Zero stands apart even from 0.01, which would share
    // its step. Negative fades are compared almost exactly: 0.0000005 apart is equal, 0.001 is
    // not.
    const Case cases[] = {
        {0.3f, 0.31f, false},   {0.3f, 0.32f, true},  {-0.3f, -0.3000005f, false},
        {-0.3f, -0.301f, true}, {0.0f, -0.0f, false}, {0.3f, -0.3f, true},
        {0.0f, 0.01f, true},    {0.0f, -0.01f, true}, {0.9999f, 0.9375f, false},
    };
    for (const Case& c : cases)
    {
        DrawStateKey a, b;
        a.lodFade = c.a;
        b.lodFade = c.b;
        EXPECT_EQ(DrawStateKey::Differs(a, b), c.differ) << c.a << " " << c.b;
        // The comparison must be symmetric, so each pair is checked in both orders.
        EXPECT_EQ(DrawStateKey::Differs(b, a), c.differ) << c.b << " " << c.a;
    }
}

TEST(DrawStateKey, BuiltFromTheRenderObjectAndItsNode)
{
    std::vector<std::string> log;
    LoggingRenderer renderer("r", kRendererSprite, true, log);
    VisibleEntry node;
    node.renderer = &renderer;
    node.lodFade = 0.5f;
    DrawItem object;
    object.subShaderIndex = 3;
    object.oddNegativeScale = 1;
    object.lightmapIndices = 0x00020001;
    object.visibleNode = &node;

    const DrawStateKey plain = DrawStateKey::FromRenderObject(object);
    // The key packs the mirror flag above the 15-bit subshader index, so subshader 3 with odd
    // negative scale becomes 0x8003.
    EXPECT_EQ(plain.subShader, 3u | 0x8000u);
    EXPECT_EQ(plain.lightmapIndices, 0x00020001u);
    EXPECT_EQ(plain.lodFade, 0.5f);
    EXPECT_EQ(plain.propertyHash, 0u);

    float value[4] = {1, 2, 3, 4};
    FastPropertyName name;
    name.Init("_StateKeyTint");
    renderer.GetOrCreateCustomProperties().AddVector(name, value);
    // The hash is refreshed by hand after the property is added, since the key tells property sets
    // apart by their hash.
    renderer.GetOrCreateCustomProperties().UpdateHash();
    const DrawStateKey custom = DrawStateKey::FromRenderObject(object);
    EXPECT_TRUE(DrawStateKey::Differs(plain, custom)) << "the renderer's own properties";
    // Only the low half changes, the static lightmap index from 1 to 2, and that alone must
    // separate the keys.
    object.lightmapIndices = 0x00020002;
    EXPECT_TRUE(DrawStateKey::Differs(custom, DrawStateKey::FromRenderObject(object)));
}

TEST(SetupObjectLODFade, PicksTheFadeKeywordBySign)
{
    PropertyRecordingDevice device;
    const ShaderKeyword percentage = GetShaderKeywordIndex("LOD_FADE_PERCENTAGE");
    const ShaderKeyword crossfade = GetShaderKeywordIndex("LOD_FADE_CROSSFADE");
    ShaderKeywordSet keywords;
    // Starting with the opposite keyword enabled shows that a positive fade also removes the one
    // it does not use.
    keywords.Enable(percentage);
    SetupObjectLODFade(device, keywords, 0.5f);
    EXPECT_TRUE(keywords.IsEnabled(crossfade));
    EXPECT_FALSE(keywords.IsEnabled(percentage));
    EXPECT_EQ(DeviceVector(device, "orvex_LODFade").x, 0.5f);

    SetupObjectLODFade(device, keywords, -0.25f);
    EXPECT_TRUE(keywords.IsEnabled(percentage));
    EXPECT_FALSE(keywords.IsEnabled(crossfade));
    EXPECT_EQ(DeviceVector(device, "orvex_LODFade").x, 0.25f) << "the device gets the magnitude";

    // Zero means no fade, so the keyword left by the negative fade must go and no other may take
    // its place.
    SetupObjectLODFade(device, keywords, 0.0f);
    EXPECT_TRUE(keywords.IsEmpty());
}
} // namespace
