/*
 * SetUp changes global state in layers: graphics caps, texture pool, built-in textures, cube
 * shaders, quality settings and finally the probe manager. TearDown takes them down again,
 * starting with the probes. In between, tests create probes with MakeProbe, adjust their fields
 * and drive the manager through Probes(). A derived fixture that needs a particular device must
 * set it before calling this SetUp.
 */
#pragma once

// The probe manager with what its updates render through: cameras, the
// temporary texture pool, the cube shaders and a quality level that turns
// real-time probes on. Probes sit on game objects of their own.
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Lights/ReflectionProbeManager.h"
#include "Runtime/Lights/Tests/CubePassTestSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

// The default settings with real-time probes switched by the test.
class ProbeQualitySettings final : public RenderLoopSettings
{
public:
    // The object installs itself as the global settings and its destructor clears them, so only
    // one may live at a time. A copy's destructor would clear them under the original, hence no
    // copying.
    ProbeQualitySettings() { SetRenderLoopSettings(this); }
    ~ProbeQualitySettings() { SetRenderLoopSettings(nullptr); }
    ProbeQualitySettings(const ProbeQualitySettings&) = delete;
    ProbeQualitySettings& operator=(const ProbeQualitySettings&) = delete;

    bool GetEnableDynamicBatching() override { return false; }
    bool GetRealtimeReflectionProbes() override { return realtimeProbes; }

    // May be changed at any time; the manager sees it when it next asks.
    bool realtimeProbes = true;
};

class ReflectionProbeTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // Saved before the changes below, so TearDown can restore exactly what was there.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        // Raises the limit to at least 4096 and keeps a larger one.
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
        caps.hasRenderTextureMipMaps = true;
        caps.shaderCaps = 30;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
        // A pool that already exists is used but not destroyed; only one created here is.
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        InitializeBuiltinTextures();
        m_Cubes = std::make_unique<CubePassScene>();
        m_Cubes->AddAllShaders();
        // The camera copies each rendered face into the cube through it.
        m_Cubes->AddShaders({{"Internal-BlitCopy.shader", "Hidden/BlitCopy"}});
        // The settings exist before the manager that asks them.
        quality = std::make_unique<ProbeQualitySettings>();
        CreateReflectionProbeManager();
    }

    void TearDown() override
    {
        // Probes go first, while the manager they unlist themselves from and the transforms they
        // point to are still alive.
        m_Probes.clear();
        for (GameObject* gameObject : m_Objects)
            DestroyGameObjectHierarchy(*gameObject);
        m_Objects.clear();
        DestroyReflectionProbeManager();
        quality.reset();
        PostEffectStack::ReleaseCopyMaterial();
        m_Cubes.reset();
        CleanupBuiltinTextures();
        ClearActiveRenderTextures();
        // Runs for a borrowed pool too, so no temporary texture carries over into the next test.
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        GetGraphicsCaps() = m_SavedCaps;
        CameraTest::TearDown();
    }

    // Dereferences without a check, so it is valid only while the manager exists, between SetUp
    // and TearDown.
    static ReflectionProbeManager& Probes() { return *GetReflectionProbeManager(); }

    // A listed real-time cube probe at the position, on a game object of its own.
    ReflectionProbe& MakeProbe(const Vector3f& position, int resolution = 8)
    {
        GameObject* gameObject = CreateGameObject("Probe", "Transform", nullptr);
        m_Objects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        // Each probe has its own heap allocation, so references handed out earlier stay valid when
        // the vector grows.
        ReflectionProbe& probe = *m_Probes.emplace_back(std::make_unique<ReflectionProbe>());
        probe.transform = gameObject->GetTransform();
        probe.mode = kReflectionProbeRealtime;
        probe.resolution = resolution;
        // Listed with mode and resolution already set. Fields that a test changes afterwards reach
        // the tables at the next rebuild.
        Probes().AddProbe(probe);
        return probe;
    }

    std::unique_ptr<ProbeQualitySettings> quality;

private:
    GraphicsCaps m_SavedCaps;
    bool m_OwnsPool = false;
    std::unique_ptr<CubePassScene> m_Cubes;
    std::vector<std::unique_ptr<ReflectionProbe>> m_Probes;
    // One object per probe. Tests that create other objects must destroy them themselves.
    std::vector<GameObject*> m_Objects;
};
