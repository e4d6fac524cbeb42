/*
 * Checks the warm-up of a shader variant collection by what reaches the graphics device.
 * WarmUpDevice records the source of each program bound, and the dynamic buffer it creates records
 * the chunk requested and the state at each draw. The tests then compare those records with the
 * variants they added. A WarmUpDevice is made before the shaders of its test, because it sets the
 * platform keyword for them, and those shaders are destroyed while it still lives.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
using Lumacode::ShaderText;

// A dynamic buffer that hands out one chunk and records what is drawn with it.
class RecordingDynamicVBO final : public DynamicVBO
{
public:
    // All chunks share one vertex store, so a pointer handed out earlier must not be used after
    // the next call. The handle gets no index memory, which is enough for a request of 0 indices.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override
    {
        chunkRequests.push_back({stride, maxVertices, maxIndices, topology});
        // The fill is non-zero so that zeroedOnRelease becomes true only if the caller cleared the
        // whole chunk, which is 60 * 3 = 180 bytes in the test that draws.
        m_Vertices.assign(size_t(stride) * maxVertices, 0xAB);
        handle.vertices = m_Vertices.data();
        handle.chunk = this;
        return true;
    }
    // The bytes are judged here because the caller has finished writing once it releases the
    // chunk. The handle must be the one GetChunk filled in, hence the check of its chunk pointer.
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t) override
    {
        zeroedOnRelease = std::all_of(m_Vertices.begin(), m_Vertices.end(), [](uint8_t b) { return b == 0; });
        released = vertexCount;
        EXPECT_EQ(handle.chunk, this);
    }
    using DynamicVBO::DrawChunk;
    // The projection is copied during the draw, since the device may hold another matrix by the
    // time the test looks.
    void DrawChunk(const DynamicVBOChunkHandle&, const VertexChannelBindings& bindings, VertexDeclaration* declaration,
                   uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        drawnChannelMasks.push_back(bindings.channelMask);
        drawnProjections.push_back(GetGfxDevice().GetProjectionMatrix());
        EXPECT_NE(declaration, nullptr);
    }
    void EndFrame() override {}

    struct Request
    {
        uint32_t stride, vertices, indices;
        GfxPrimitiveType topology;
    };
    std::vector<Request> chunkRequests;
    bool zeroedOnRelease = false;
    uint32_t released = 0;
    std::vector<uint32_t> drawnChannelMasks;
    std::vector<Matrix4x4f> drawnProjections;

private:
    std::vector<uint8_t> m_Vertices;
};

// An OpenGL ES device that keeps the "gles " programs, records the programs
// that passes bind and draws into a recording buffer.
class WarmUpDevice : public ShaderTestDevice
{
public:
    // The keyword table is global and outlives this device, so its entries and count are saved
    // before "gles " becomes the single entry in use.
    WarmUpDevice() : ShaderTestDevice(kGfxRendererOpenGLES20)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        std::copy(std::begin(caps.shaderPlatformKeywords), std::end(caps.shaderPlatformKeywords), m_SavedKeywords);
        m_SavedKeywordCount = caps.shaderPlatformKeywordCount;
        caps.shaderPlatformKeywords[0] = "gles ";
        caps.shaderPlatformKeywordCount = 1;
    }
    // Puts the saved table back, so that later tests do not inherit the "gles " entry.
    ~WarmUpDevice() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        std::copy(std::begin(m_SavedKeywords), std::end(m_SavedKeywords), caps.shaderPlatformKeywords);
        caps.shaderPlatformKeywordCount = m_SavedKeywordCount;
    }

    // Keeps the text by program pointer, because SetShadersMainThread receives pointers and the
    // tests compare texts.
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output) override
    {
        GpuProgram* program = ShaderTestDevice::CreateGpuProgram(source, output);
        m_Sources[program] = source;
        return program;
    }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const Lumacode::PropertySheet* sheet) override
    {
        ShaderTestDevice::SetShadersMainThread(programs, parameters, sheet);
        // A program that was not created through this device, or a null one, is recorded as an
        // empty string, since the map lookup adds a missing key.
        bound.push_back(m_Sources[programs[kShaderVertex]]);
    }
    // The caller receives the buffer and this class does not delete it. The pointer stays null
    // until a buffer is asked for, which a test can check.
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingDynamicVBO(); }
    bool IsValidState() override { return valid; }

    // The vertex program text of each pass applied.
    std::vector<std::string> bound;
    RecordingDynamicVBO* vbo = nullptr;
    bool valid = true;

private:
    // Taking the type from the table itself keeps the saved copy the same size if the table grows.
    decltype(GraphicsCaps::shaderPlatformKeywords) m_SavedKeywords = {};
    int32_t m_SavedKeywordCount = 0;
    std::map<const GpuProgram*, std::string> m_Sources;
};

constexpr int kForwardBase = Lumacode::kLightModeForwardBase;

// Both stages get the same text, so LitPass("low") shows up in bound as "!!GLES low".
std::string LitPass(const std::string& program)
{
    return Lumacode::ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }", "!!GLES " + program, "!!GLES " + program);
}

class WarmUpTest : public ShaderAssetTest
{
protected:
    ShaderVariantCollection::Variant Variant(int passType, const char* keywords = "")
    {
        return {ShaderKeywordSet::FromString(keywords), passType};
    }
};

TEST_F(WarmUpTest, OnTheNullDeviceNothingIsDrawnButTheCollectionCountsAsWarm)
{
    Shader& shader = MakeShader(ShaderText("Lit", "SubShader { " + LitPass("lit") + " }"));
    ScopedObject<ShaderVariantCollection> collection;
    collection->AddVariant(&shader, Variant(kForwardBase));
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    // The collection reports itself warm although no pass was bound, and no frame is left open.
    EXPECT_EQ(device.setShadersCalls, 0);
    EXPECT_FALSE(GetGfxDevice().IsInsideFrame());
}

TEST_F(WarmUpTest, EachVariantIsDrawnOnceWithTheFirstPassWithinTheLevelOfDetail)
{
    WarmUpDevice gles;
    Lumacode::GlobalShaderState& global = *Lumacode::GetGlobalShaderState();
    const int savedLOD = global.maximumLOD;
    // A limit of 200 rules out the LOD 300 subshader and admits the LOD 100 one. The limit and the
    // global keywords are shared state, so both are saved here and put back at the end.
    global.maximumLOD = 200;
    const ShaderKeywordSet savedKeywords = global.keywords;
    global.keywords = ShaderKeywordSet::FromString("GLOBAL_ON");
    Matrix4x4f world;
    world.SetIdentity();
    // The translation makes the matrix differ from identity, so the comparison after the warm-up
    // can tell a restored matrix from a reset one.
    world.Get(0, 3) = 5.0f;
    gles.SetWorldMatrix(world);

    // In the second subshader a pass without a light mode comes before the matching one, so simply
    // taking the first pass would bind "!!GLES always".
    Shader& shader = MakeShader(ShaderText("Lit", "SubShader { LOD 300 " + LitPass("high") + " } SubShader { LOD 100 " +
                                                      Lumacode::ProgramPass("", "!!GLES always", "!!GLES always") +
                                                      LitPass("low") + " }"));
    Shader& grabbing =
        MakeShader(ShaderText("Grab", "SubShader { GrabPass { Tags { \"LightMode\"=\"ForwardBase\" } } } "
                                      "SubShader { " +
                                          LitPass("unreached") + " }"));
    ASSERT_TRUE(shader.IsSupported());
    ScopedObject<ShaderVariantCollection> collection;
    // Of these six variants only this one may lead to a draw. The others ask for a light mode the
    // shader has no pass for, for pass types 12 and -1, for a shader that starts with a grab pass,
    // and for an ID that no shader here was given.
    collection->AddVariant(&shader, Variant(kForwardBase, "A"));
    collection->AddVariant(&shader, Variant(Lumacode::kLightModeShadowCaster));
    collection->AddVariant(&shader, Variant(12));
    collection->AddVariant(&shader, Variant(-1));
    collection->AddVariant(&grabbing, Variant(Lumacode::kLightModeAlways));
    collection->AddVariant(PPtr<Shader>(InstanceID(987654)), Variant(kForwardBase));
    collection->WarmUp();

    ASSERT_NE(gles.vbo, nullptr);
    ASSERT_EQ(gles.vbo->chunkRequests.size(), 1u);
    EXPECT_EQ(gles.vbo->chunkRequests[0].stride, 60u);
    EXPECT_EQ(gles.vbo->chunkRequests[0].vertices, 3u);
    EXPECT_EQ(gles.vbo->chunkRequests[0].indices, 0u);
    EXPECT_EQ(gles.vbo->chunkRequests[0].topology, kPrimitiveTriangleStrip);
    EXPECT_TRUE(gles.vbo->zeroedOnRelease);
    EXPECT_EQ(gles.vbo->released, 3u);
    EXPECT_EQ(gles.vbo->drawnChannelMasks.size(), 1u);
    // Drawn under the unit-square projection, whatever the viewport.
    ASSERT_EQ(gles.vbo->drawnProjections.size(), 1u);
    // A scale of 2 with an offset of -1 takes 0 to -1 and 1 to 1, so the unit square fills the
    // clip range.
    EXPECT_FLOAT_EQ(gles.vbo->drawnProjections[0].Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(gles.vbo->drawnProjections[0].Get(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(gles.vbo->drawnProjections[0].Get(0, 3), -1.0f);
    EXPECT_EQ(gles.bound, (std::vector<std::string>{"!!GLES low"}));
    EXPECT_FALSE(gles.IsInsideFrame());
    EXPECT_EQ(global.keywords, ShaderKeywordSet::FromString("GLOBAL_ON"));
    EXPECT_EQ(std::memcmp(&gles.GetWorldMatrix(), &world, sizeof(world)), 0);

    // The collection is already warm, so a second call must not request another chunk.
    collection->WarmUp();
    EXPECT_EQ(gles.vbo->chunkRequests.size(), 1u) << "warmed once only";
    global.maximumLOD = savedLOD;
    global.keywords = savedKeywords;
    // Destroyed while gles is alive, because their programs were created through it.
    Destroy(shader);
    Destroy(grabbing);
}

TEST_F(WarmUpTest, DeviceInAnInvalidStateSkipsTheWarmUp)
{
    WarmUpDevice gles;
    gles.valid = false;
    Shader& shader = MakeShader(ShaderText("Lit", "SubShader { " + LitPass("lit") + " }"));
    ScopedObject<ShaderVariantCollection> collection;
    collection->AddVariant(&shader, Variant(kForwardBase));
    collection->WarmUp();
    // Skipping still marks the collection as warm, with nothing bound and the frame closed.
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_TRUE(gles.bound.empty());
    EXPECT_FALSE(gles.IsInsideFrame());
    Destroy(shader);
}
} // namespace
