#pragma once

#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "TestSupport/SceneTestSupport.h"

#include <vector>

// A renderer with settable local bounds that counts its visibility changes.
class TestRenderer : public Renderer
{
public:
    static constexpr int kClassID = 253;
    static constexpr int kBaseClassID = Renderer::kClassID;
    static constexpr const char* kClassName = "TestRenderer";
    static constexpr bool kIsAbstract = false;

    explicit TestRenderer(MemoryLabel label) : Renderer(label, kRendererSprite) {}
    int GetClassID() const override { return kClassID; }
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = localBounds; }
    void Render(int subsetIndex, const VertexChannelBindings& /*channels*/) override
    {
        renderedSubsets.push_back(subsetIndex);
    }
    void BecameVisible() override
    {
        ++becameVisible;
        Renderer::BecameVisible();
    }
    void BecameInvisible() override
    {
        ++becameInvisible;
        Renderer::BecameInvisible();
    }
    void SetLightProbeUsage(int usage) { m_LightProbeUsage = usage; }
    void SetLightProbeIndex(int index) { m_LightProbeIndex = index; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }

    AABB localBounds{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
    int becameVisible = 0;
    int becameInvisible = 0;
    std::vector<int> renderedSubsets;
};

// A component of the class a mesh filter hands its mesh to besides the mesh
// renderer; the engine has no such class.
class FilterMeshUserComponent : public Component
{
public:
    static constexpr int kClassID = kFilterMeshUserClassID;
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "FilterMeshUserComponent";
    static constexpr bool kIsAbstract = false;

    explicit FilterMeshUserComponent(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    InstanceID mesh = 0;
};

// Called when a ProbeComponent receives "OnWillRenderObject".
inline void (*gWillRenderObjectHook)(ProbeComponent& probe) = nullptr;

// Game objects with renderers, with the renderer's message handlers installed.
// Every test starts and ends with an empty renderer scene.
class RendererTest : public SceneTest
{
protected:
    void SetUp() override
    {
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Renderer::InitializeClass();
        RegisterMessageHandler(
            ProbeComponent::kClassID, kOnWillRenderObject,
            [](Object* receiver, int, MessageData&) { gWillRenderObjectHook(*static_cast<ProbeComponent*>(receiver)); },
            kMessageParameterNone);
        FinalizeMessageHandlers();
        ASSERT_EQ(GetRendererScene().GetNodeCount(), 0);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        GetRendererScene().FlushDeferredErases();
        EXPECT_EQ(GetRendererScene().GetNodeCount(), 0);
    }

    // A renderer on a new active game object at the position, registered in the scene.
    TestRenderer& MakeRenderer(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = MakeObject(name);
        TransformOf(gameObject).SetPosition(position);
        TestRenderer& renderer = Add<TestRenderer>(gameObject);
        Renderer::UpdatePendingRenderers(true);
        return renderer;
    }
};
