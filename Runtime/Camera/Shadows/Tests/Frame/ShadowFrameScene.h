#pragma once

// A cube over a floor under a camera looking down, drawn with a material
// whose shadow-caster pass writes the distance to a point light over its
// range; the shadow frame tests and the shadowed-frame benchmark share it.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshDrawNow.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A renderer that draws its mesh's first sub-mesh with the pass the render
// loop set.
class MeshDrawingRenderer : public Renderer
{
public:
    static constexpr int kClassID = 254;
    static constexpr int kBaseClassID = Renderer::kClassID;
    static constexpr const char* kClassName = "MeshDrawingRenderer";
    static constexpr bool kIsAbstract = false;

    explicit MeshDrawingRenderer(MemoryLabel label) : Renderer(label, kRendererMesh) {}
    int GetClassID() const override { return kClassID; }
    void UpdateLocalAABB() override
    {
        if (mesh != nullptr)
            m_TransformInfo.localAABB = mesh->GetBounds();
    }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override
    {
        if (mesh != nullptr)
            DrawMeshSubMeshNow(channels, *mesh, subsetIndex);
    }

    Mesh* mesh = nullptr;
};

// White where drawn; its shadow-caster pass offsets depth by the light's
// bias and writes the distance to a point light over its range (a
// directional light's map has no colour to take it).
inline const char* const kShadowFrameCasterShader =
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

// The rotation that turns (0, 0, 1) along the direction.
inline Quaternionf LookAlong(const Vector3f& forward)
{
    Quaternionf rotation;
    LookRotationToQuaternion(forward, Vector3f(0, 0, 1), rotation);
    return rotation;
}

// The scene's objects, its shaders (the collection shader read from the
// built-in shader folder and findable by name) and its camera: 10 above the
// floor looking down, far plane 30. Needs the message tables and class
// initialisation of game objects, renderers and cameras.
class ShadowFrameScene
{
public:
    explicit ShadowFrameScene(const std::string& builtinShaderFolder)
    {
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Mapper->AddShader(
            PPtr<Shader>(&MakeShader(ReadText(builtinShaderFolder + "/Internal-PrePassCollectShadows.shader"))),
            "Hidden/Internal-PrePassCollectShadows");
        m_Material = Material::CreateMaterial(MakeShader(kShadowFrameCasterShader), 0);

        GameObject& cameraObject = MakeObject("camera", Vector3f(0, 10, 0));
        cameraObject.GetTransform()->SetRotation(LookingDown());
        camera = static_cast<Camera*>(AddComponentByName(cameraObject, "Camera", nullptr));
        camera->SetFar(30.0f);
        AddMesh("floor", MakeBox(Vector3f(5.0f, 0.01f, 5.0f)), Vector3f(0, 0, 0));
        AddMesh("cube", MakeBox(Vector3f(0.5f, 0.5f, 0.5f)), Vector3f(0, 1, 0));
        Renderer::UpdatePendingRenderers(true);
    }

    ~ShadowFrameScene()
    {
        ReleaseShadowCollectionMaterial();
        for (GameObject* object : m_Objects)
            DestroyGameObjectHierarchy(*object);
        GetRendererScene().FlushDeferredErases();
        DeleteObject(m_Material);
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        DeleteObject(m_Mapper);
    }
    ShadowFrameScene(const ShadowFrameScene&) = delete;
    ShadowFrameScene& operator=(const ShadowFrameScene&) = delete;

    // The floor's bounds, where shadows are received.
    static MinMaxBox FloorBounds() { return {Vector3f(-5, 0, -5), Vector3f(5, 0.01f, 5)}; }

    // A directional light's prepared map rendered and collected into the
    // camera's screen-space mask, as a render loop does: the camera's depth
    // texture, the map, the receiver and cascade values, the collection.
    RenderTexture* CollectSunShadows(CameraCullRecord& record, ShadowMapJobHeader& header,
                                     Lumacode::GlobalShaderState& passContext)
    {
        camera->PrepareDepthTextures(record);
        RenderTexture* map = RenderShadowMap(header, passContext);
        if (map == nullptr)
            return nullptr;
        camera->PrepareRenderState(camera->GetViewParams(), 0);
        Vector4f fadeCenter;
        float distance = 0.0f, radius = 0.0f;
        GetShadowFadeCenterAndType(*camera, fadeCenter, distance, radius);
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType,
                                                              {fadeCenter.x, fadeCenter.y, fadeCenter.z, fadeCenter.w});
        const Light& sun = *header.activeLight->light;
        SetShadowReceiverParams(*camera, sun, map, header.worldToShadow[0], distance, radius, passContext);
        SetCascadedShadowParams(header.worldToShadow, header.cascadeCount, header.splitDistances, header.splitSpheres,
                                passContext.keywords);
        return CollectScreenSpaceShadows(*camera, sun, map, sun.shadowType, passContext);
    }

    Camera* camera = nullptr;

private:
    static std::string ReadText(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    Shader& MakeShader(const std::string& text)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(text);
        return *shader;
    }

    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        return *object;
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
        GameObject& object = MakeObject(name, position);
        MeshDrawingRenderer& renderer =
            *static_cast<MeshDrawingRenderer*>(AddComponentByName(object, MeshDrawingRenderer::kClassName, nullptr));
        renderer.mesh = &mesh;
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
    }

    ScriptMapper* m_Mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Material* m_Material = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Shader*> m_Shaders;
    std::vector<Mesh*> m_Meshes;
};
