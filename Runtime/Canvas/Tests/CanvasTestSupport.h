/*
 * Builds small canvas scenes for tests and takes them down again. The fixture starts the class
 * registrations, the message handlers and then the screen, camera and canvas managers, in an order
 * that teardown mirrors. Its helpers stack up: an object gets a component, a canvas or renderer is
 * such a pair, and a quad adds a mesh and a material to a renderer. Root objects and assets are
 * recorded as they are made, and teardown works from these two lists, so tests delete nothing they
 * got from the helpers.
 */
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <gtest/gtest.h>

#include <vector>

// Quads of a mesh: one sub-mesh per rectangle, vertices in rectangle order.
inline void FillQuadMesh(Mesh& mesh, const std::vector<Rectf>& quads, float z = 0.0f)
{
    std::vector<Vector3f> positions;
    for (const Rectf& r : quads)
    {
        // Corners run lower left, upper left, upper right, lower right. Callers that add
        // per-vertex data, such as texture coordinates, must follow this order.
        positions.push_back(Vector3f(r.x, r.y, z));
        positions.push_back(Vector3f(r.x, r.y + r.height, z));
        positions.push_back(Vector3f(r.x + r.width, r.y + r.height, z));
        positions.push_back(Vector3f(r.x + r.width, r.y, z));
    }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    // The count is set before the loop because SetTriangles below fills sub-mesh q by index.
    mesh.SetSubMeshCount(uint32_t(quads.size()), false);
    for (uint32_t q = 0; q < quads.size(); ++q)
    {
        // Each quad owns four vertices, so the second one starts at 4 and gets the triangles 4, 5,
        // 6 and 4, 6, 7.
        const uint32_t b = 4 * q;
        const uint32_t indices[] = {b, b + 1, b + 2, b, b + 2, b + 3};
        mesh.SetTriangles(indices, 6, q);
    }
    mesh.RecalculateBounds();
}

// Canvases, renderers and groups on active game objects of a 640 x 1136
// screen, with the canvas manager and the message handlers of the canvas
// classes; everything is destroyed after each test.
class CanvasTest : public testing::Test
{
protected:
    static constexpr int kScreenWidth = 640;
    static constexpr int kScreenHeight = 1136;

    void SetUp() override
    {
        // Component classes are initialized between BuildMessageRegistry and
        // FinalizeMessageHandlers; a further component class used by the tests belongs in the same
        // stretch.
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        RectTransform::InitializeClass();
        UI::Canvas::InitializeClass();
        UI::CanvasRenderer::InitializeClass();
        UI::CanvasGroup::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
        InitializeCameraRenderManager();
        InitializeCanvasManager();
    }

    void TearDown() override
    {
        // Only roots are listed; children go with their parent. Objects go before the assets, so
        // no renderer is left holding a deleted mesh or material.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DeleteObject(*it);
        CleanupCanvasManager();
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
    }

    // An active UI object, a root unless a parent is given.
    GameObject& MakeObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
        // A child is not recorded, because destroying its root destroys it too; recording it as
        // well would destroy it twice.
        if (parent != nullptr)
            object->GetTransform()->SetParent(parent->GetTransform(), 0);
        else
            m_Objects.push_back(object);
        return *object;
    }

    UI::Canvas& MakeCanvas(const char* name, GameObject* parent = nullptr)
    {
        return Add<UI::Canvas>(MakeObject(name, parent), "Canvas");
    }

    UI::CanvasRenderer& MakeRenderer(const char* name, GameObject& parent)
    {
        return Add<UI::CanvasRenderer>(MakeObject(name, &parent), "CanvasRenderer");
    }

    // The cast is unchecked: className must name the class T.
    template<class T>
    static T& Add(GameObject& object, const char* className)
    {
        return *static_cast<T*>(AddComponentByName(object, className, nullptr));
    }

    // Also makes components without a game object, as the stored-form tests do. DeleteObject
    // disposes of them in TearDown, so they must not be attached to an object that is destroyed by
    // its hierarchy.
    template<class T>
    T& MakeAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return *object;
    }

    Mesh& MakeQuadMesh(const std::vector<Rectf>& quads, float z = 0.0f)
    {
        Mesh& mesh = MakeAsset<Mesh>();
        FillQuadMesh(mesh, quads, z);
        return mesh;
    }

    // A renderer drawing one quad with the material.
    UI::CanvasRenderer& MakeQuad(const char* name, GameObject& parent, const Rectf& quad, Material& material)
    {
        UI::CanvasRenderer& renderer = MakeRenderer(name, parent);
        renderer.SetMesh(&MakeQuadMesh({quad}));
        // The slot has to exist before material 0 can be set.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&material, 0);
        return renderer;
    }

    static CanvasManager& Manager() { return *GetCanvasManagerPtr(); }
    static GameObject& ObjectOf(Component& component) { return *component.GetGameObjectPtr(); }
    // Holds only for objects made with a RectTransform, as MakeObject does; the cast itself checks
    // nothing.
    static RectTransform& RectOf(Component& component)
    {
        return *static_cast<RectTransform*>(component.GetGameObjectPtr()->GetTransform());
    }

private:
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};
