/*
 * Builds the scene the shadow tests share: a camera looking straight down, casters that only
 * record what is drawn, and lights that cast shadows. A test adds casters and lights first, then
 * CullWithLights hands the caster lists to the camera's culling and fills a record from which
 * shadow maps can be prepared.
 */
#pragma once

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Core/Transform/Transform.h"

#include <deque>
#include <string>
#include <vector>

// A renderer of one material at fixed world bounds.
class ShadowTestRenderer final : public BaseRenderer
{
public:
    ShadowTestRenderer(InstanceID material, const AABB& bounds, uint8_t castShadows)
        : BaseRenderer(RendererType(0)), m_Material(material)
    {
        m_CastShadows = castShadows;
        // The world matrix only translates, so the local box is the same extent around the origin.
        m_TransformInfo.worldMatrix.SetTranslate(bounds.m_Center);
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), bounds.m_Extent);
        // Marking both as up to date keeps the given bounds, since UpdateTransformInfo computes
        // nothing.
        m_TransformDirty = m_BoundsDirty = false;
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    void Render(int subsetIndex, const VertexChannelBindings&) override { drawnSubsets.push_back(subsetIndex); }

    std::vector<int> drawnSubsets;

private:
    InstanceID m_Material;
};

// A camera on the feature test device looking down on casters of its own
// list, with the quality level's shadows on and lights in the scene.
class ShadowSceneTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        camera = &MakeCamera();
        TransformOf(*camera).SetPosition(Vector3f(0, 10, 0));
        TransformOf(*camera).SetRotation(LookingDown());
        camera->SetFar(30.0f);
        // The second pass carries the ShadowCaster tag, which lets this material draw into shadow
        // maps.
        caster = &MakeMaterial("Test/Caster", {PlainPass(), PlainPass("Tags { \"LightMode\" = \"ShadowCaster\" }")});
    }
    void TearDown() override
    {
        renderers.clear();
        CameraFeatureTest::TearDown();
    }

    ShadowTestRenderer& AddCaster(const AABB& bounds, uint8_t castShadows = 1)
    {
        // The deque keeps its elements in place as it grows, so the node's pointer and the
        // returned reference stay valid; a vector could move them.
        renderers.emplace_back(caster->GetInstanceID(), bounds, castShadows);
        RendererSlot& node = nodes.emplace_back();
        node.renderer = &renderers.back();
        worldBounds.push_back(bounds);
        return renderers.back();
    }

    // Culls the camera with lights over the casters.
    void CullWithLights(CameraCullRecord& record)
    {
        SceneCullInputs& parameters = record.sceneCullingParameters;
        camera->FillCullingParameters(parameters);
        parameters.cullLights = true;
        parameters.renderPath = kRenderPathForward;
        parameters.isForwardPath = true;
        // Passes raw pointers into both vectors with a single count, so they must have equal
        // length and no caster may be added while culling uses them.
        parameters.renderers[kListCameraIntermediate] = {worldBounds.data(), nodes.data(), nodes.size()};
        // The survivor lists and the shadow culling data have to be ready in the record before
        // culling runs and writes into it.
        ReserveCullSurvivorLists(record);
        PrepareShadowCulling(*camera, record);
        RunCameraCulling(parameters, camera, record);
    }

    ScopedShadowSettings settings;
    ScopedSceneLights lights;
    Camera* camera = nullptr;
    Material* caster = nullptr;
    std::deque<ShadowTestRenderer> renderers;
    std::vector<RendererSlot> nodes;
    std::vector<AABB> worldBounds;
};
