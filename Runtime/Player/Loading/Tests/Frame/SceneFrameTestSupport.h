/*
 * Draws scenes loaded through the scene manager and reads back one pixel per quad. SetUp lays a
 * GLES test device, a fixed screen and the camera render manager over what LoadingTest sets up. A
 * test then calls LoadScene, PrepareDrawing and RenderQuads in that order, the last as often as it
 * needs. The shader, material and camera made by PrepareDrawing stay in the members until TearDown
 * deletes them. m_Device stays null where there is no GLES context, so derived SetUps check it
 * before they go on.
 */
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

// Scenes built by orvex-databuild, loaded through the scene manager and drawn
// on the software rasterizer: three unit quads side by side fill the
// screen, four pixels each, seen by an orthographic camera one unit high
// looking along +z.
class SceneFrameTest : public LoadingTest
{
protected:
    // Three columns of four pixels: 12 by 4 is an aspect of 3, so a view one unit high is three
    // units wide and each unit quad covers four pixels across.
    static constexpr int kScreenWidth = 12;
    static constexpr int kScreenHeight = 4;

    void SetUp() override
    {
        LoadingTest::SetUp();
        m_Device = GLESTestDevice::Get(kScreenWidth, kScreenHeight);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        SetGfxDevice(m_Device);
        CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
        InitializeCameraRenderManager();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The test's camera, then the material, then the shader it was made from are deleted
            // while the camera render manager still exists.
            if (m_Camera != nullptr)
                DestroyGameObjectHierarchy(*m_Camera);
            for (Object* object : {static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader)})
            {
                if (object != nullptr)
                    DeleteObject(object);
            }
            CleanupCameraRenderManager();
            ReleaseScreenManager();
        }
        // The base deletes the scene's objects while the device is still set; the device is taken
        // away last.
        LoadingTest::TearDown();
        Renderer::CleanupClass();
        if (m_Device != nullptr)
            SetGfxDevice(nullptr);
    }
    // LoadingTest::SetUp calls this between building and finalizing the message registry, before
    // the device is asked for. It runs for skipped tests too, which is why TearDown calls
    // Renderer::CleanupClass without looking at m_Device.
    void RegisterMessageHandlers() override
    {
        Camera::InitializeClass();
        Renderer::InitializeClass();
    }

    // The scene's files by its name in the build settings, as the player finds them.
    static int LoadScene(const char* name, SceneLoadMode mode)
    {
        SceneManager& scenes = GetSceneManager();
        EngineString scenePath;
        EngineString sharedAssetPath;
        int buildIndex = -1;
        EXPECT_TRUE(scenes.ResolveScenePaths(name, -1, scenePath, sharedAssetPath, buildIndex)) << name;
        SceneRecord* record = scenes.LoadSceneSynchronously(scenePath, sharedAssetPath, buildIndex, mode);
        EXPECT_NE(record, nullptr) << name;
        // Tests pass the handle on to callbacks such as sceneRecordRemoving; -1 means a failed
        // load, already reported by the expectation above.
        return record != nullptr ? record->handle : -1;
    }

    // Takes the first live object with that name, so names must be unique across the scenes loaded
    // together.
    static SpriteRenderer& RendererOf(const char* name)
    {
        GameObject* gameObject = FindGameObject(name);
        EXPECT_NE(gameObject, nullptr) << name;
        return *static_cast<SpriteRenderer*>(gameObject->FindComponentOfClass(SpriteRenderer::kClassID));
    }

    // The named renderers draw with the shader of the text, and the camera is
    // made at that distance along z.
    void PrepareDrawing(const std::string& shaderText, const std::vector<const char*>& names, float cameraZ)
    {
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(shaderText);
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        for (const char* name : names)
        {
            SpriteRenderer& renderer = RendererOf(name);
            ASSERT_NE(renderer.GetSprite().GetInstanceID(), 0) << name;
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        }
        Renderer::UpdatePendingRenderers(true);

        m_Camera = CreateGameObject("Camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(AddComponentByName(*m_Camera, "Camera", nullptr));
        camera->SetOrthographic(true);
        // The size is half the view's height, so 0.5 gives one unit.
        camera->SetOrthographicSize(0.5f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        m_Camera->GetTransform()->SetPosition(Vector3f{0.0f, 0.0f, cameraZ});
    }

    // The middle pixel of each quad's column, left to right.
    std::vector<std::array<int, 4>> RenderQuads()
    {
        m_Device->BeginFrame();
        GetCameraRenderManager()->RenderOnscreenList();
        m_Device->EndFrame();
        std::vector<std::array<int, 4>> quads;
        for (int quad = 0; quad < 3; ++quad)
        {
            std::array<uint8_t, 4> p{};
            // Reads x = 2, 6 and 10 at y = 2. A failed capture is reported but still adds an
            // entry, so the result has three quads either way.
            EXPECT_TRUE(m_Device->CaptureScreenshot(quad * 4 + 2, kScreenHeight / 2, 1, 1, p.data()));
            quads.push_back({p[0], p[1], p[2], p[3]});
        }
        return quads;
    }

    // Borrowed from GLESTestDevice: TearDown unsets it but does not delete it.
    GfxDevice* m_Device = nullptr;
    GameObject* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};
