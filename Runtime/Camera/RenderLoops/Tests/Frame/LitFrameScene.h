#pragma once

// A finely tessellated floor and two boxes, the second on a layer of its own,
// under a camera 10 above looking down, with the test shaders of the render
// paths; the render-loop frame tests and the deferred frame benchmark share it.
// Its helpers live in a namespace of their own: a test class of the same
// name as an engine class would share the engine's inline member functions.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace LitFrameTest
{
inline constexpr int kExcludedLayer = 8;
inline constexpr int kFloorCells = 40;

// Per-vertex light from the first vertex light: its colour over the
// attenuation 1 / (1 + 25 d² / r²), nothing beyond the range.
inline const char* const kVertexLitShader =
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
inline std::string GLES3Pass(const std::string& head, const std::string& bindings, const std::string& vertex,
                             const std::string& fragment)
{
    return "Pass { " + head + " Program \"vp\" { SubProgram \"gles3 \" { " + bindings +
           "\n\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n" + vertex + "\n#endif\n#ifdef FRAGMENT\n" + fragment +
           "\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } }";
}

inline const char* const kPositionVertex = "in highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
                                           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }";

// The geometry passes take the render state given (a stencil state of their own, say).
inline std::string DeferredGeometryShader(const std::string& state = "")
{
    return "Shader \"Test/DeferredGeometry\" { SubShader { " +
           GLES3Pass("Tags { \"LightMode\" = \"Deferred\" } " + state, "",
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

inline std::string DeferredLightShader()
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
inline std::string PrePassGeometryShader(const std::string& state = "")
{
    return "Shader \"Test/PrePassGeometry\" { SubShader { " +
           GLES3Pass("Tags { \"LightMode\" = \"PrePassBase\" } " + state, "",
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

inline std::string PrePassLightShader()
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

// The deferred reflections test pass: each pixel drawn takes the colour the
// probe's cube (or the default one) holds along +z, blended as the pass says.
inline std::string ReflectionsShader()
{
    return "Shader \"Test/DeferredReflections\" { SubShader { " +
           GLES3Pass("ZWrite Off Blend [_SrcBlend] [_DstBlend]", "SetTexture 0 [orvex_SpecCube0] Cube 0",
                     kPositionVertex,
                     "uniform lowp samplerCube orvex_SpecCube0;\nlayout(location = 0) out lowp vec4 fragColor;\n"
                     "void main() { fragColor = vec4(texture(orvex_SpecCube0, vec3(0.0, 0.0, 1.0)).rgb, 1.0); }") +
           " } Fallback Off }";
}

inline std::string PlainShader(const char* name)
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
    // The copy of the camera's scene target to the screen draws with the
    // built-in "Hidden/BlitCopy" of the folder.
    LitScene(const std::string& shaderText, const std::string& builtinShaderFolder)
    {
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_BlitCopy = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(m_BlitCopy);
        std::ifstream stream(builtinShaderFolder + "/Internal-BlitCopy.shader", std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        m_BlitCopy->SetScript(text.str());
        m_Mapper->AddShader(PPtr<Shader>(m_BlitCopy), "Hidden/BlitCopy");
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
        DeleteObject(m_BlitCopy);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        DeleteObject(m_Mapper);
    }
    LitScene(const LitScene&) = delete;
    LitScene& operator=(const LitScene&) = delete;

    Camera* camera = nullptr;

    void SetLightmapIndex(uint16_t index)
    {
        for (MeshDrawingRenderer* renderer : m_Renderers)
            renderer->SetLightmapIndex(index);
    }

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
        m_Renderers.push_back(&renderer);
    }

    ScriptMapper* m_Mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Shader* m_BlitCopy = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Mesh*> m_Meshes;
    std::vector<MeshDrawingRenderer*> m_Renderers;
};

// The deferred paths forced on for the scope, with the test paths' shaders in
// the graphics settings, the default material drawing the light volumes'
// stencil marking, and a mesh of the caller's as every light volume.
class DeferredTestPaths
{
public:
    DeferredTestPaths() : m_SavedCaps(GetGraphicsCaps())
    {
        GetGraphicsCaps().hasRenderPathDeferredShading = true;
        GetGraphicsCaps().hasRenderPathLightPrePass = true;
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings);
        BuiltinShaderSettings light, reflections, legacy;
        light.m_Shader = &MakeShader(DeferredLightShader());
        reflections.m_Shader = &MakeShader(PlainShader("Test/DeferredReflections"));
        legacy.m_Shader = &MakeShader(PrePassLightShader());
        m_Settings->SetDeferred(light);
        m_Settings->SetDeferredReflections(reflections);
        m_Settings->SetLegacyDeferred(legacy);
        m_SavedDefaultShader = Material::GetDefaultMaterial()->GetShader();
        Material::GetDefaultMaterial()->SetShader(&MakeShader(PlainShader("Test/Marking")));
    }
    ~DeferredTestPaths()
    {
        SetBuiltinObjectFinder(nullptr);
        gLightVolume = nullptr;
        Material::GetDefaultMaterial()->SetShader(m_SavedDefaultShader);
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
        DeleteObject(m_Settings);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        GetGraphicsCaps() = m_SavedCaps;
    }
    DeferredTestPaths(const DeferredTestPaths&) = delete;
    DeferredTestPaths& operator=(const DeferredTestPaths&) = delete;

    void UseReflectionsShader(const std::string& text)
    {
        BuiltinShaderSettings reflections;
        reflections.m_Shader = &MakeShader(text);
        m_Settings->SetDeferredReflections(reflections);
    }

    void UseLightVolume(Mesh& mesh)
    {
        gLightVolume = &mesh;
        SetBuiltinObjectFinder(&FindLightVolume);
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
        return *shader;
    }

    static inline Mesh* gLightVolume = nullptr;
    GraphicsCaps m_SavedCaps;
    GraphicsSettings* m_Settings = static_cast<GraphicsSettings*>(
        CreateObjectOfClass(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Shader*> m_Shaders;
    Shader* m_SavedDefaultShader = nullptr;
};
} // namespace LitFrameTest
