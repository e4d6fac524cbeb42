#pragma once

// Mesh renderers of unit quads in lightmap UV space with materials on shaders
// of the test's own or the GI debug shaders, found by name through a shader name map of the test.
// Everything, the process-wide default material and a render-texture pool
// of the test's included, goes after each test.
#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GIRuntime/GIDebugDrawing.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A GLES 3 shader: its meta pass (when asked for) draws the lightmap UVs
// placed by "orvex_LightmapST", in "_Color" while the fragment control asks
// for albedo and in "_EmissionColor" otherwise; with a second ordinary pass
// before it.
inline std::string MetaTestShaderText(const std::string& name, bool withMetaPass)
{
    const std::string program = R"(
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [orvex_LightmapST]
                Vector 1 [_Color]
                Vector 2 [_EmissionColor]
                Vector 3 [orvex_MetaFragmentControl]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvex_LightmapST;
void main()
{
    vec2 uv = in_TEXCOORD1.xy * orvex_LightmapST.xy + orvex_LightmapST.zw;
    gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _EmissionColor;
uniform highp vec4 orvex_MetaFragmentControl;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    fragColor = orvex_MetaFragmentControl.x > 0.5 ? _Color : _EmissionColor;
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
        }
)";
    std::string text = "Shader \"" + name + "\" {\nProperties {\n" + "    _Color (\"Albedo\", Color) = (1, 1, 1, 1)\n" +
                       "    _EmissionColor (\"Emission\", Color) = (0, 0, 0, 1)\n}\n" +
                       "SubShader {\n    Cull Off\n    ZTest Always\n    ZWrite Off\n" + "    Pass {" + program +
                       "    }\n";
    if (withMetaPass)
        text += "    Pass {\n        Tags { \"LightMode\" = \"Meta\" }" + program + "    }\n";
    return text + "}\nFallback Off\n}\n";
}

// A class derived from the mesh renderer, which the by-ID lookup must not answer.
class DerivedMeshRenderer : public MeshRenderer
{
public:
    static constexpr int kClassID = AbsentClassID(299);
    static constexpr int kBaseClassID = MeshRenderer::kClassID;
    static constexpr const char* kClassName = "DerivedMeshRenderer";
    static constexpr bool kIsAbstract = false;

    explicit DerivedMeshRenderer(MemoryLabel label) : MeshRenderer(label) {}
    int GetClassID() const override { return kClassID; }
};

class MetaPassScene : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object);
        m_HadPool = GetRenderBufferManager() != nullptr;
        CreateRenderBufferManager();
    }

    void TearDown() override
    {
        RendererTest::TearDown();
        ReleaseGIDebugMaterials();
        for (Object* object : m_Objects)
            DeleteObject(object);
        if (Material* standard = Material::GetStandardMaterial())
            DeleteObject(standard);
        Material::ForgetDefaultMaterials();
        m_Shaders.clear();
        GetRenderBufferManager()->Cleanup();
        if (!m_HadPool)
            DestroyRenderBufferManager();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
    }

    Shader& AddShader(const std::string& name, bool withMetaPass)
    {
        return AddShaderText(name, MetaTestShaderText(name, withMetaPass));
    }
    Shader& AddShaderText(const std::string& name, const std::string& text)
    {
        Shader& shader = *m_Shaders.emplace_back(std::make_unique<ScopedObject<Shader>>())->object;
        shader.SetScript(text);
        m_Mapper->AddShader(PPtr<Shader>(&shader), name);
        return shader;
    }
    // The three shaders of the GI debug drawing, from the built-in shader folder.
    void AddGIDebugShaders()
    {
        for (const auto& [file, name] : {std::pair{"GIDebug-TextureUV.shader", "Hidden/GIDebug/TextureUV"},
                                         {"GIDebug-UV1sAsPositions.shader", "Hidden/GIDebug/UV1sAsPositions"},
                                         {"Unlit-Color.shader", "Unlit/Color"}})
        {
            std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
            AddShaderText(name, std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
        }
    }

    Material& MakeMaterial(Shader& shader, uint32_t lightmapFlags = 5)
    {
        Material& material = *Material::CreateMaterial(shader, 0);
        material.SetLightmapFlags(lightmapFlags);
        m_Objects.push_back(&material);
        return material;
    }

    // A quad whose static and real-time lightmap UVs span the unit square.
    Mesh& MakeQuad()
    {
        Mesh& mesh = *static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(positions, 4);
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetUV(1, uvs, 2, 4);
        mesh.SetUV(2, uvs, 2, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetTriangles(indices, 6, 0);
        m_Objects.push_back(&mesh);
        return mesh;
    }

    MeshRenderer& MakeMeshRenderer(Mesh& mesh, const std::vector<Material*>& materials)
    {
        MeshRenderer& renderer = Add<MeshRenderer>(MakeObject("meta"));
        renderer.SetSharedMesh(mesh.GetInstanceID());
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(materials[i] != nullptr ? materials[i]->GetInstanceID() : 0, int(i));
        Renderer::UpdatePendingRenderers(true);
        return renderer;
    }

private:
    ScopedObject<ScriptMapper> m_Mapper;
    std::vector<std::unique_ptr<ScopedObject<Shader>>> m_Shaders;
    std::vector<Object*> m_Objects;
    bool m_HadPool = false;
};
