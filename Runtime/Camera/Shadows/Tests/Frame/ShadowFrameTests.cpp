// A cube over a floor on the software rasterizer, under a directional light
// and a point light that cast shadows: the directional light's map collected
// into the camera's screen-space mask, and the point light's cube faces,
// read back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kScreen = 64;

// White where drawn; its shadow-caster pass writes the distance to a point
// light over its range (the colour a directional map has none of).
const char* const kCasterShader =
    "Shader \"Test/ShadowCaster\" { SubShader { Cull Off "
    "Pass { Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nlayout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0); }\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } "
    "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { Vector 0 [orvex_LightShadowBias] Vector 16 [_LightPositionRange] "
    "\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "uniform highp mat4 _Object2World;\nuniform highp vec4 orvex_LightShadowBias;\nout highp vec3 v_World;\n"
    "void main() { v_World = (_Object2World * in_POSITION0).xyz; gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "  gl_Position.z += orvex_LightShadowBias.x * gl_Position.w; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform highp vec4 _LightPositionRange;\nin highp vec3 v_World;\n"
    "layout(location = 0) out highp vec4 fragColor;\n"
    "void main() { fragColor = vec4(vec3(length(v_World - _LightPositionRange.xyz) * _LightPositionRange.w), 1.0); }\n"
    "#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } "
    "} Fallback Off }";

int gBeforeShadowMapEvents = 0;
void CountBeforeShadowMap(int)
{
    ++gBeforeShadowMapEvents;
}

std::string ReadBuiltinShader(const char* file)
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

Quaternionf LookAlong(const Vector3f& forward)
{
    Quaternionf rotation;
    LookRotationToQuaternion(forward, Vector3f(0, 0, 1), rotation);
    return rotation;
}

class ShadowFrameTest : public SceneTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        SceneTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object);
        m_Mapper->AddShader(PPtr<Shader>(&MakeShader(ReadBuiltinShader("Internal-PrePassCollectShadows.shader"))),
                            "Hidden/Internal-PrePassCollectShadows");
        m_Caster = Material::CreateMaterial(MakeShader(kCasterShader), 0);

        settings.shadows.shadows = 1;
        settings.shadows.distance = 20.0f;
        GameObject& cameraObject = MakeObject("camera");
        TransformOf(cameraObject).SetPosition(Vector3f(0, 10, 0));
        TransformOf(cameraObject).SetRotation(LookingDown());
        camera = &Add<Camera>(cameraObject);
        camera->SetFar(30.0f);
        AddMesh("floor", MakeBox(Vector3f(5.0f, 0.01f, 5.0f)), Vector3f(0, 0, 0));
        AddMesh("cube", MakeBox(Vector3f(0.5f, 0.5f, 0.5f)), Vector3f(0, 1, 0));
        Renderer::UpdatePendingRenderers(true);
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        ReleaseShadowMapJobHeader(header);
        ReleaseShadowCollectionMaterial();
        // The device's shadow values and the shadow keywords go back to none.
        m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, {});
        SetNoShadowKeywords(Lumacode::GetGlobalShaderState()->keywords);
        SceneTest::TearDown();
        GetRendererScene().FlushDeferredErases();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        DeleteObject(m_Caster);
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }

    Shader& MakeShader(const std::string& text)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(text);
        EXPECT_TRUE(shader->IsSupported());
        return *shader;
    }

    // A box of the half extents about its origin.
    Mesh& MakeBox(const Vector3f& half)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
        mesh->SetVertices(corners, 8);
        const uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh->SetTriangles(faces, 36, 0);
        mesh->RecalculateBounds();
        return *mesh;
    }

    void AddMesh(const char* name, Mesh& mesh, const Vector3f& position)
    {
        GameObject& object = MakeObject(name);
        TransformOf(object).SetPosition(position);
        MeshDrawingRenderer& renderer = Add<MeshDrawingRenderer>(object);
        renderer.mesh = &mesh;
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Caster->GetInstanceID(), 0);
    }

    // Culls with lights and prepares the first shadowed light's map.
    ShadowMapJobHeader* PrepareFirstShadowMap(CameraCullRecord& record, const MinMaxBox& receivers)
    {
        camera->Cull(record);
        if (record.shadowedLights.empty())
            return nullptr;
        const ActiveLight& light = record.activeLights.lights[size_t(record.shadowedLights[0].activeLightIndex)];
        header = PrepareShadowMap(record, light, receivers);
        return header;
    }

    std::array<int, 4> PixelOf(RenderTexture* texture, int face, int x, int y)
    {
        SetActiveRenderTarget(texture, 0, face, 0);
        std::array<uint8_t, 4> p{};
        ImageView pixel(1, 1, 4, kTexFormatRGBA32, p.data());
        EXPECT_TRUE(m_Device->ReadbackImage(pixel, x, y, 1, 1, 0, 0));
        return {p[0], p[1], p[2], p[3]};
    }

    ScopedShadowSettings settings;
    ScopedSceneLights lights;
    Camera* camera = nullptr;
    ShadowMapJobHeader* header = nullptr;
    GfxDevice* m_Device = nullptr;

private:
    GraphicsCaps m_SavedCaps;
    ScopedObject<ScriptMapper> m_Mapper;
    Material* m_Caster = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<Mesh*> m_Meshes;
    bool m_OwnsPool = false;
};

class DirectionalShadowFrameTest : public ShadowFrameTest, public testing::WithParamInterface<int>
{
};

// The light shines down at 45 degrees toward +x: the cube's shadow reaches
// from under it to x = 2 on the floor.
TEST_P(DirectionalShadowFrameTest, TheMaskIsDarkInTheCubesShadowAndLitBesideIt)
{
    const int cascades = GetParam();
    GetGraphicsCaps().hasShadowCascades = cascades > 1;
    settings.shadows.cascades = cascades;
    Light& sun = lights.Add(kLightDirectional, Vector3f(), LookAlong(Vector3f(1, -1, 0)));
    Lumacode::GlobalShaderState& passContext = *Lumacode::GetGlobalShaderState();

    m_Device->BeginFrame();
    CameraCullRecord record;
    ASSERT_NE(PrepareFirstShadowMap(record, {Vector3f(-5, 0, -5), Vector3f(5, 0.01f, 5)}), nullptr);
    EXPECT_EQ(header->cascadeCount, cascades);
    camera->PrepareDepthTextures(record);
    ASSERT_NE(camera->GetDepthTexture(), nullptr);
    RenderTexture* map = RenderShadowMap(*header, passContext);
    ASSERT_NE(map, nullptr);

    camera->PrepareRenderState(camera->GetViewParams(), 0);
    Vector4f fadeCenter;
    float distance = 0.0f, radius = 0.0f;
    GetShadowFadeCenterAndType(*camera, fadeCenter, distance, radius);
    m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType,
                                                     {fadeCenter.x, fadeCenter.y, fadeCenter.z, fadeCenter.w});
    SetShadowReceiverParams(*camera, sun, map, header->worldToShadow[0], distance, radius, passContext);
    SetCascadedShadowParams(header->worldToShadow, header->cascadeCount, header->splitDistances, header->splitSpheres,
                            passContext.keywords);
    RenderTexture* mask = CollectScreenSpaceShadows(*camera, sun, map, kLightShadowsHard, passContext);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordShadowsScreen));

    const Vector3f shadowed = camera->WorldToScreenPoint(Vector3f(1.25f, 0, 0));
    const Vector3f lit = camera->WorldToScreenPoint(Vector3f(-3, 0, 0));
    EXPECT_LT(PixelOf(mask, -1, int(shadowed.x), int(shadowed.y))[0], 40);
    EXPECT_GT(PixelOf(mask, -1, int(lit.x), int(lit.y))[0], 215);
    GetRenderBufferManager()->ReleaseTempBuffer(mask);
    camera->ReleaseRenderResources(nullptr);
    m_Device->EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Cascades, DirectionalShadowFrameTest, testing::Values(1, 4));

TEST_F(ShadowFrameTest, APointLightsCubeFacesAreWhiteWhereNothingCasts)
{
    Light& bulb = lights.Add(kLightPoint, Vector3f(0, 3, 0), Quaternionf());
    bulb.range = 10.0f;
    // A command buffer that counts the light's before-shadow-map event.
    RenderingCommandBuffer::RegisterPluginCallback(&CountBeforeShadowMap);
    gBeforeShadowMapEvents = 0;
    CommandBufferLists lists;
    RenderingCommandBuffer* counter = new RenderingCommandBuffer();
    const int32_t id = RenderingCommandBuffer::kPluginCallback;
    const RenderingCommandBuffer::PluginEventCallback callback = &CountBeforeShadowMap;
    counter->m_Commands.resize(24, 0);
    std::memcpy(counter->m_Commands.data(), &id, sizeof(id));
    std::memcpy(counter->m_Commands.data() + 8, &callback, sizeof(callback));
    lists.Add(CameraRenderEvent(kLightEventBeforeShadowMap), *counter);
    counter->Release();
    bulb.commandBuffers = &lists;

    m_Device->BeginFrame();
    CameraCullRecord record;
    ASSERT_NE(PrepareFirstShadowMap(record, {Vector3f(-5, 0, -5), Vector3f(5, 0.01f, 5)}), nullptr);
    EXPECT_TRUE(header->cube);
    EXPECT_EQ(header->format, kShadowMapFormatARGB32);
    RenderTexture* map = RenderShadowMap(*header, *Lumacode::GetGlobalShaderState());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(gBeforeShadowMapEvents, 1);

    const int size = header->width;
    const int middle = size / 2;
    // Nothing above the light: face +y stays cleared to white.
    for (int y = 0; y < size; y += size / 4)
        for (int x = 0; x < size; x += size / 4)
            EXPECT_EQ(PixelOf(map, 2, x, y)[0], 255) << x << "," << y;
    // Looking down (-y): the cube, nearest, darker than the floor around it.
    const int cube = PixelOf(map, 3, middle, middle)[0];
    const int floor = PixelOf(map, 3, 1, 1)[0];
    EXPECT_LT(cube, 60);
    EXPECT_LT(cube + 30, floor);
    EXPECT_LT(floor, 255);
    GetRenderBufferManager()->ReleaseTempBuffer(map);
    bulb.commandBuffers = nullptr;
    RenderingCommandBuffer::UnregisterPluginCallback(&CountBeforeShadowMap);
    m_Device->EndFrame();
}
} // namespace
