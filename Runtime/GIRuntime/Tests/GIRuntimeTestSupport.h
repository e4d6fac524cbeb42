#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include "Runtime/Graphics/Textures/Texture2D.h"

#include <array>
#include <memory>
#include <vector>

// Lights in the light list for the scope of a test.
class ListedLights
{
public:
    ListedLights() = default;
    ListedLights(const ListedLights&) = delete;
    ListedLights& operator=(const ListedLights&) = delete;
    ~ListedLights()
    {
        for (auto& light : m_Lights)
            GetLightManager().RemoveLight(*light);
    }
    Light& Add(LightType type, LightmappingMode lightmapping = kLightmappingRealtime)
    {
        m_Lights.push_back(std::make_unique<Light>());
        Light& light = *m_Lights.back();
        light.type = type;
        light.lightmapping = lightmapping;
        GetLightManager().AddLight(light);
        return light;
    }
    // A directional light shining along the direction.
    Light& AddDirectional(const Vector3f& direction, const ColorRGBAf& color, float intensity = 1.0f)
    {
        Light& light = Add(kLightDirectional);
        light.color = color;
        light.intensity = intensity;
        Quaternionf rotation;
        const bool vertical = direction.x == 0.0f && direction.z == 0.0f;
        EXPECT_TRUE(LookRotationToQuaternion(direction, vertical ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0), rotation));
        light.SetPositionAndRotation(Vector3f(), rotation);
        return light;
    }
    void Remove(Light& light) { GetLightManager().RemoveLight(light); }

private:
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// A scene's lightmap settings with GI systems in atlases and their files in
// the test folder, and a runtime manager over them (8 processors).
class GIRuntimeTest : public GIDataFilesTest
{
protected:
    static constexpr int kProcessors = 8;
    static constexpr int kSystemSide = 2;

    void SetUp() override
    {
        GIDataFilesTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
        manager = std::make_unique<EnlightenRuntimeManager>(nullptr, kProcessors);
    }
    void TearDown() override
    {
        manager.reset();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        GIDataFilesTest::TearDown();
    }

    EnlightenSceneMapping& Mapping() { return settings->GetEnlightenSceneMapping(); }

    // The runtime the start-up pass makes (in a test of its own process), or
    // null.
    static EnlightenRuntimeManager* StartTheStartupsRuntime()
    {
        RegisterGIRuntime(nullptr);
        RunStartupCallbacks();
        return dynamic_cast<EnlightenRuntimeManager*>(GetEnlightenRuntimeManager());
    }

    // An atlas whose first system is the next one added.
    void AddAtlas(uint8_t id, int size = 8)
    {
        Mapping().GetSystemAtlases().push_back({size, MakeHash(id, 0xa0), int32_t(Mapping().GetSystems().size())});
    }
    // A 2 x 2 system in the last atlas whose texels all show one point at
    // the origin facing up; answers its input system hash (its identifier in
    // the kit). Its radiosity hash is MakeHash(id, 0x02).
    Hash128 AddSystem(uint8_t id, int x, int y, const std::string& missingFile = "", int side = kSystemSide,
                      uint8_t inputId = 0)
    {
        EnlightenSystemInformation system;
        system.atlasIndex = int32_t(Mapping().GetSystemAtlases().size()) - 1;
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        system.inputSystemHash = MakeHash(inputId != 0 ? inputId : id, 0x01);
        system.radiositySystemHash = MakeHash(id, 0x02);
        Mapping().GetSystems().push_back(system);
        GISystemFileShape shape{side, side, 1, 1, system.inputSystemHash};
        WriteSystemFiles(system.radiositySystemHash, missingFile, shape);
        return system.inputSystemHash;
    }

    // Light probes of `count` probes named by the settings.
    LightProbes& UseLightProbes(int count)
    {
        probes = std::make_unique<ScopedObject<LightProbes>>();
        (*probes)->GetData().m_Positions.resize(size_t(count));
        settings->SetLightProbesReference(PPtr<LightProbes>((*probes).object));
        return **probes;
    }
    // A probe set of the light probes and its file, a kit set of `kitProbes`
    // probes at (0, i, 0).
    Hash128 AddProbeSet(uint8_t id, int32_t offset, int32_t size, int32_t kitProbes)
    {
        const Hash128 hash = MakeHash(id, 0x03);
        (**probes).GetData().m_ProbeSets.push_back({hash, offset, size});
        std::vector<GIKit::ProbePosition> positions(static_cast<size_t>(kitProbes));
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i].position[1] = float(i);
        std::vector<GIDataBlockSource> five(5, {1, 5, Payload(4, id)});
        five[0].payload = EncodeValues(positions);
        Write(hash, "rpc.neo",
              EncodeGIKitObject<GIKit::RadProbeSetCore>(
                  MakeProbeSetCoreHeader(HashToGuid(MakeHash(id, 0x04)), kitProbes, 4), five));
        return hash;
    }

    // One frame, then waiting for its solve.
    void Frame()
    {
        manager->Update();
        if (manager->GetUpdateManager() != nullptr)
            manager->GetUpdateManager()->Flush();
    }

    size_t KitSystemCount()
    {
        manager->GetUpdateManager()->Flush();
        return manager->GetUpdateManager()->GetSystems().size();
    }

    // The linear colour of an atlas texel of the output texture.
    static std::array<float, 3> Irradiance(Texture2D& atlas, int x, int y)
    {
        ColorRGBA32 texel;
        EXPECT_TRUE(atlas.GetPixels32(x, y, 1, 1, 0, &texel, 0));
        const uint8_t bytes[4] = {texel.r, texel.g, texel.b, texel.a};
        float color[3];
        GIKit::DecodeIrradianceTexel(bytes, color);
        return {color[0], color[1], color[2]};
    }

    ScopedObject<LightmapSettings> settings;
    std::unique_ptr<ScopedObject<LightProbes>> probes;
    std::unique_ptr<EnlightenRuntimeManager> manager;
};
