#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <vector>

// A screen of a fixed size.
class FixedScreen : public ScreenManager
{
public:
    FixedScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }

private:
    int m_Width;
    int m_Height;
};

// A 1920x1080 screen, the camera render manager and cameras on active game
// objects, destroyed after each test.
class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        RegisterTestMessageHandlers();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(1920, 1080));
        InitializeCameraRenderManager();
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyGameObjectHierarchy(*gameObject);
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
    }

    Camera& MakeCamera(float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObject("Camera", "Transform", nullptr);
        m_Objects.push_back(gameObject);
        Camera& camera = *static_cast<Camera*>(AddComponentByName(*gameObject, "Camera", nullptr));
        camera.SetDepth(depth);
        // Re-sorted by its new depth.
        camera.SetEnabled(false);
        camera.SetEnabled(true);
        return camera;
    }

    // Handlers a test adds to the message registry before it is finalised.
    virtual void RegisterTestMessageHandlers() {}

    static Transform& TransformOf(Camera& camera) { return *camera.GetGameObjectPtr()->GetTransform(); }
    static CameraRenderManager& Manager() { return *GetCameraRenderManager(); }

private:
    std::vector<GameObject*> m_Objects;
};
