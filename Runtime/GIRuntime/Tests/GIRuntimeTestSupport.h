#pragma once

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <memory>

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

    // An atlas whose first system is the next one added.
    void AddAtlas(uint8_t id, int size = 8)
    {
        Mapping().GetSystemAtlases().push_back({size, MakeHash(id, 0xa0), int32_t(Mapping().GetSystems().size())});
    }
    // A 2 x 2 system in the last atlas; answers its input system hash (its
    // identifier in the kit). Its radiosity hash is MakeHash(id, 0x02).
    Hash128 AddSystem(uint8_t id, int x, int y, GIRadiance radiance = {10, 20, 30, 255},
                      const std::string& missingFile = "", int side = kSystemSide, uint8_t inputId = 0)
    {
        EnlightenSystemInformation system;
        system.atlasIndex = int32_t(Mapping().GetSystemAtlases().size()) - 1;
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        system.inputSystemHash = MakeHash(inputId != 0 ? inputId : id, 0x01);
        system.radiositySystemHash = MakeHash(id, 0x02);
        Mapping().GetSystems().push_back(system);
        GISystemFileShape shape{side, side, 1, 1, radiance, system.inputSystemHash};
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
    // A probe set of the light probes and its file, a kit set of `kitProbes`.
    Hash128 AddProbeSet(uint8_t id, int32_t offset, int32_t size, int32_t kitProbes, GIRadiance radiance = {51, 102, 0})
    {
        const Hash128 hash = MakeHash(id, 0x03);
        (**probes).GetData().m_ProbeSets.push_back({hash, offset, size});
        std::vector<GIDataBlockSource> five(5, {1, 5, Payload(4, id)});
        Write(hash, "rpc.neo",
              EncodeGIKitObject<GIKit::RadProbeSetCore>(
                  MakeProbeSetCoreHeader(HashToGuid(MakeHash(id, 0x04)), kitProbes, 4, radiance), five));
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

    ScopedObject<LightmapSettings> settings;
    std::unique_ptr<ScopedObject<LightProbes>> probes;
    std::unique_ptr<EnlightenRuntimeManager> manager;
};
