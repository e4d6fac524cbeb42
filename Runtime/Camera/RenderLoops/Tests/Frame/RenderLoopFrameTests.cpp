// A finely tessellated floor and two boxes under a point light that leaves
// the second box's layer out, drawn by the camera through the vertex-lit,
// deferred shading and light pre-pass paths on the software rasterizer and
// read back.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kScreen = 64;
constexpr int kExcludedLayer = 8;
constexpr int kFloorCells = 40;

// Per-vertex light from the first vertex light: its colour over the
// attenuation 1 / (1 + 25 d² / r²), nothing beyond the range.
const char* const kVertexLitShader =
    "Shader \"Test/VertexLit\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { Vector 0 [orvex_LightPosition0] Vector 16 [orvex_LightColor0] "
    "Vector 32 [orvex_LightAtten0]\n\"!!GLES3\n#version 300 es\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
    "uniform highp mat4 glstate_matrix_modelview0;\nuniform highp vec4 orvex_LightPosition0;\n"
    "uniform highp vec4 orvex_LightColor0;\nuniform highp vec4 orvex_LightAtten0;\nout lowp vec4 v_Color;\n"
    "void main() {\n  highp vec3 p = (glstate_matrix_modelview0 * in_POSITION0).xyz;\n"
    "  highp vec3 toLight = orvex_LightPosition0.xyz - p * orvex_LightPosition0.w;\n"
    "  highp float d2 = dot(toLight, toLight);\n"
    "  highp float atten = d2 < orvex_LightAtten0.w ? 1.0 / (1.0 + d2 * orvex_LightAtten0.z) : 0.0;\n"
    "  v_Color = vec4(orvex_LightColor0.rgb * atten, 1.0);\n"
    "  gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nin lowp vec4 v_Color;\nlayout(location = 0) out lowp vec4 fragColor;\n"
    "void main() { fragColor = v_Color; }\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } } "
    "} Fallback Off }";

// The deferred shading test path: the geometry pass writes white albedo, the
// world position (scaled into 0..1) into the third target and "no light"
// (exp2 of minus nothing) into the fourth; the light pass multiplies in
// exp2 of minus its light at the position it reads back; the final pass
// decodes the light as the colour.
std::string GLES3Pass(const std::string& head, const std::string& bindings, const std::string& vertex,
                      const std::string& fragment)
{
    return "Pass { " + head + " Program \"vp\" { SubProgram \"gles3 \" { " + bindings +
           "\n\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n" + vertex + "\n#endif\n#ifdef FRAGMENT\n" + fragment +
           "\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } }";
}

const char* const kPositionVertex = "in highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                                    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }";

std::string DeferredGeometryShader()
{
    return "Shader \"Test/DeferredGeometry\" { SubShader { " +
           GLES3Pass("Tags { \"LightMode\" = \"Deferred\" }", "",
                     "in highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                     "uniform highp mat4 _Object2World;\nout highp vec3 v_World;\n"
                     "void main() { v_World = (_Object2World * in_POSITION0).xyz;\n"
                     "  gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                     "in highp vec3 v_World;\nlayout(location = 0) out lowp vec4 albedo;\n"
                     "layout(location = 1) out lowp vec4 specular;\nlayout(location = 2) out highp vec4 world;\n"
                     "layout(location = 3) out highp vec4 light;\n"
                     "void main() { albedo = vec4(1.0); specular = vec4(0.0);\n"
                     "  world = vec4(v_World * 0.05 + 0.5, 1.0); light = vec4(1.0); }") +
           " } Fallback Off }";
}

std::string DeferredLightShader()
{
    const std::string light =
        GLES3Pass("ZWrite Off Blend [_SrcBlend] [_DstBlend]",
                  "Vector 0 [_LightPos] Vector 16 [_LightColor] Vector 32 [_ScreenParams] "
                  "SetTexture 0 [_CameraGBufferTexture2] 2D 0",
                  kPositionVertex,
                  "uniform highp vec4 _LightPos;\nuniform highp vec4 _LightColor;\nuniform highp vec4 _ScreenParams;\n"
                  "uniform highp sampler2D _CameraGBufferTexture2;\nlayout(location = 0) out highp vec4 fragColor;\n"
                  "void main() {\n"
                  "  highp vec3 world = (texture(_CameraGBufferTexture2, gl_FragCoord.xy / _ScreenParams.xy).xyz"
                  " - 0.5) / 0.05;\n"
                  "  highp vec3 toLight = _LightPos.xyz - world;\n"
                  "  highp float x = dot(toLight, toLight) * _LightPos.w;\n"
                  "  highp float atten = x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0;\n"
                  "  fragColor = vec4(exp2(-_LightColor.rgb * atten), 1.0); }");
    const std::string final =
        GLES3Pass("ZTest Always ZWrite Off Cull Off", "SetTexture 0 [_LightBuffer] 2D 0",
                  "in highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                  "out highp vec2 v_UV;\n"
                  "void main() { v_UV = in_TEXCOORD0.xy; gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                  "uniform highp sampler2D _LightBuffer;\nin highp vec2 v_UV;\n"
                  "layout(location = 0) out lowp vec4 fragColor;\n"
                  "void main() { fragColor = vec4(-log2(texture(_LightBuffer, v_UV).rgb), 1.0); }");
    return "Shader \"Test/DeferredLight\" { SubShader { " + light + " " + final + " } Fallback Off }";
}

// The light pre-pass test path: the base pass writes the world position
// (scaled into 0..1) into the normals target; the light shader multiplies
// exp2 of minus its light into the light buffer; the final pass decodes the
// light buffer at its pixel as the colour.
std::string PrePassGeometryShader()
{
    return "Shader \"Test/PrePassGeometry\" { SubShader { " +
           GLES3Pass("Tags { \"LightMode\" = \"PrePassBase\" }", "",
                     "in highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                     "uniform highp mat4 _Object2World;\nout highp vec3 v_World;\n"
                     "void main() { v_World = (_Object2World * in_POSITION0).xyz;\n"
                     "  gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                     "in highp vec3 v_World;\nlayout(location = 0) out highp vec4 world;\n"
                     "void main() { world = vec4(v_World * 0.05 + 0.5, 1.0); }") +
           " " +
           GLES3Pass("Tags { \"LightMode\" = \"PrePassFinal\" }",
                     "Vector 0 [_ScreenParams] SetTexture 0 [_LightBuffer] 2D 0", kPositionVertex,
                     "uniform highp vec4 _ScreenParams;\nuniform highp sampler2D _LightBuffer;\n"
                     "layout(location = 0) out lowp vec4 fragColor;\n"
                     "void main() { fragColor = vec4(-log2(texture(_LightBuffer, gl_FragCoord.xy / "
                     "_ScreenParams.xy).rgb), 1.0); }") +
           " } Fallback Off }";
}

std::string PrePassLightShader()
{
    const std::string light =
        GLES3Pass("ZWrite Off Blend DstColor Zero",
                  "Vector 0 [_LightPos] Vector 16 [_LightColor] Vector 32 [_ScreenParams] "
                  "SetTexture 0 [_CameraNormalsTexture] 2D 0",
                  kPositionVertex,
                  "uniform highp vec4 _LightPos;\nuniform highp vec4 _LightColor;\nuniform highp vec4 _ScreenParams;\n"
                  "uniform highp sampler2D _CameraNormalsTexture;\nlayout(location = 0) out highp vec4 fragColor;\n"
                  "void main() {\n"
                  "  highp vec3 world = (texture(_CameraNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy).xyz"
                  " - 0.5) / 0.05;\n"
                  "  highp vec3 toLight = _LightPos.xyz - world;\n"
                  "  highp float x = dot(toLight, toLight) * _LightPos.w;\n"
                  "  highp float atten = x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0;\n"
                  "  fragColor = vec4(exp2(-_LightColor.rgb * atten), 1.0); }");
    // The HDR pass is never taken by these tests.
    return "Shader \"Test/PrePassLight\" { SubShader { " + light + " " + light + " } Fallback Off }";
}

std::string PlainShader(const char* name)
{
    return std::string("Shader \"") + name + "\" { SubShader { " +
           GLES3Pass("ZWrite Off", "", kPositionVertex,
                     "layout(location = 0) out lowp vec4 fragColor;\nvoid main() { fragColor = vec4(0.0); }") +
           " } Fallback Off }";
}

// The camera 10 above the floor looking down, far plane 30, and the scene's
// objects with their meshes and material.
class LitScene
{
public:
    explicit LitScene(const std::string& shaderText)
    {
        m_Shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(m_Shader);
        m_Shader->SetScript(shaderText);
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        GameObject& cameraObject = MakeObject("camera", Vector3f(0, 10, 0), 0);
        cameraObject.GetTransform()->SetRotation(LookingDown());
        camera = static_cast<Camera*>(AddComponentByName(cameraObject, "Camera", nullptr));
        camera->SetFar(30.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        AddMesh("floor", MakeFloor(), Vector3f(0, 0, 0), 0);
        AddMesh("lit box", MakeBox(0.5f), Vector3f(-1.5f, 0.5f, 0), 0);
        AddMesh("excluded box", MakeBox(0.5f), Vector3f(1.5f, 0.5f, 0), kExcludedLayer);
        Renderer::UpdatePendingRenderers(true);
    }
    ~LitScene()
    {
        for (GameObject* object : m_Objects)
            DestroyGameObjectHierarchy(*object);
        GetRendererScene().FlushDeferredErases();
        DeleteObject(m_Material);
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        DeleteObject(m_Shader);
    }
    LitScene(const LitScene&) = delete;
    LitScene& operator=(const LitScene&) = delete;

    Camera* camera = nullptr;

    Mesh& MakeBox(float half)
    {
        Mesh& mesh = NewMesh();
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
        mesh.SetVertices(corners, 8);
        const uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetTriangles(faces, 36, 0);
        mesh.RecalculateBounds();
        return mesh;
    }

private:
    GameObject& MakeObject(const char* name, const Vector3f& position, int layer)
    {
        GameObject* object = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        object->SetLayer(layer);
        return *object;
    }

    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        return *mesh;
    }

    // A 10 x 10 floor of 40 x 40 cells, so that per-vertex light follows the range closely.
    Mesh& MakeFloor()
    {
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> vertices;
        for (int z = 0; z <= kFloorCells; ++z)
            for (int x = 0; x <= kFloorCells; ++x)
                vertices.emplace_back(-5.0f + 10.0f * float(x) / kFloorCells, 0.0f,
                                      -5.0f + 10.0f * float(z) / kFloorCells);
        std::vector<uint32_t> indices;
        const uint32_t row = kFloorCells + 1;
        for (uint32_t z = 0; z < kFloorCells; ++z)
            for (uint32_t x = 0; x < kFloorCells; ++x)
            {
                const uint32_t a = z * row + x;
                for (uint32_t index : {a, a + row, a + 1, a + 1, a + row, a + row + 1})
                    indices.push_back(index);
            }
        mesh.SetVertices(vertices.data(), uint32_t(vertices.size()));
        mesh.SetTriangles(indices.data(), uint32_t(indices.size()), 0);
        mesh.RecalculateBounds();
        return mesh;
    }

    void AddMesh(const char* name, Mesh& mesh, const Vector3f& position, int layer)
    {
        GameObject& object = MakeObject(name, position, layer);
        auto& renderer =
            *static_cast<MeshDrawingRenderer*>(AddComponentByName(object, MeshDrawingRenderer::kClassName, nullptr));
        renderer.mesh = &mesh;
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Mesh*> m_Meshes;
};

class RenderLoopFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        scene.reset();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        SetGfxDevice(nullptr);
    }

    // A bright white point light over the floor's centre reaching 3 units,
    // leaving out the excluded layer; its attenuation keeps about a sixth of
    // it a unit and a half away.
    void AddLight()
    {
        Light& light = lights.Add(kLightPoint, Vector3f(0, 1, 0), LookingDown());
        light.shadowType = kLightShadowsNone;
        light.intensity = 4.0f;
        light.range = 3.0f;
        light.cullingMask = ~(1u << kExcludedLayer);
    }

    void RenderFrame(int renderingPath)
    {
        Camera& camera = *scene->camera;
        camera.SetRenderingPath(renderingPath);
        m_Device->BeginFrame();
        CameraCullRecord record;
        camera.Cull(record);
        camera.Render(record, 0);
        camera.ReleaseRenderResources(nullptr);
    }

    int RedAt(const Vector3f& world)
    {
        const Vector3f screen = scene->camera->WorldToScreenPoint(world);
        std::array<uint8_t, 4> p{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(int(screen.x), int(screen.y), 1, 1, p.data()));
        return p[0];
    }

    ScopedSceneLights lights;
    std::unique_ptr<LitScene> scene;
    GfxDevice* m_Device = nullptr;

private:
    bool m_OwnsPool = false;
};

TEST_F(RenderLoopFrameTest, TheVertexLitPathLightsTheFloorInRangeAndNotTheExcludedLayer)
{
    scene = std::make_unique<LitScene>(kVertexLitShader);
    AddLight();
    RenderFrame(kRenderPathVertexLit);
    EXPECT_GT(RedAt(Vector3f(0, 0, 1)), 100) << "the floor under the light";
    EXPECT_GT(RedAt(Vector3f(-1.5f, 1, 0)), 100) << "the box the light reaches";
    EXPECT_LT(RedAt(Vector3f(1.5f, 1, 0)), 10) << "the box on the layer the light leaves out";
    EXPECT_LT(RedAt(Vector3f(0, 0, 3.5f)), 10) << "the floor beyond the range";
    m_Device->EndFrame();
}
// The deferred paths forced on (the test's parameter: 3 deferred shading, 2
// light pre-pass), with the test paths' shaders in the graphics settings and
// a box as every light volume.
class DeferredFrameTest : public RenderLoopFrameTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        RenderLoopFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderPathDeferredShading = true;
        GetGraphicsCaps().hasRenderPathLightPrePass = true;
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings.object);
        BuiltinShaderSettings light, reflections, legacy;
        light.m_Shader = &MakeShader(DeferredLightShader());
        reflections.m_Shader = &MakeShader(PlainShader("Test/DeferredReflections"));
        legacy.m_Shader = &MakeShader(PrePassLightShader());
        m_Settings->SetDeferred(light);
        m_Settings->SetDeferredReflections(reflections);
        m_Settings->SetLegacyDeferred(legacy);
        // The light volumes' stencil marking draws with the default material.
        m_SavedDefaultShader = Material::GetDefaultMaterial()->GetShader();
        Material::GetDefaultMaterial()->SetShader(&MakeShader(PlainShader("Test/Marking")));
        scene = std::make_unique<LitScene>(GetParam() == kRenderPathDeferredShading ? DeferredGeometryShader()
                                                                                    : PrePassGeometryShader());
        gLightVolume = &scene->MakeBox(1.0f);
        SetBuiltinObjectFinder(&FindLightVolume);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        SetBuiltinObjectFinder(nullptr);
        gLightVolume = nullptr;
        Material::GetDefaultMaterial()->SetShader(m_SavedDefaultShader);
        scene.reset();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        GetGraphicsCaps() = m_SavedCaps;
        RenderLoopFrameTest::TearDown();
    }

private:
    static Object* FindLightVolume(int classID, const char* /*name*/)
    {
        return classID == Mesh::kClassID ? gLightVolume : nullptr;
    }
    Shader& MakeShader(const std::string& text)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(text);
        EXPECT_TRUE(shader->IsSupported()) << text;
        return *shader;
    }

    static inline Mesh* gLightVolume = nullptr;
    ScopedObject<GraphicsSettings> m_Settings;
    std::vector<Shader*> m_Shaders;
    Shader* m_SavedDefaultShader = nullptr;
    GraphicsCaps m_SavedCaps;
};

TEST_P(DeferredFrameTest, TheDeferredPathLightsTheFloorInRangeAndNotTheExcludedLayer)
{
    AddLight();
    RenderFrame(GetParam());
    EXPECT_GT(RedAt(Vector3f(0, 0, 1)), 100) << "the floor under the light";
    EXPECT_GT(RedAt(Vector3f(-1.5f, 1, 0)), 100) << "the box the light reaches";
    EXPECT_LT(RedAt(Vector3f(1.5f, 1, 0)), 10) << "the box on the layer the light leaves out";
    EXPECT_LT(RedAt(Vector3f(0, 0, 3.5f)), 10) << "the floor beyond the range";
    m_Device->EndFrame();
}

INSTANTIATE_TEST_SUITE_P(Paths, DeferredFrameTest,
                         testing::Values(int(kRenderPathDeferredShading), int(kRenderPathLightPrePass)));
} // namespace
