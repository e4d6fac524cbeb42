#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

struct Hash128Less
{
    bool operator()(const Hash128& a, const Hash128& b) const { return memcmp(a.bytes, b.bytes, sizeof(a.bytes)) < 0; }
};

// The build the player runs: its scenes in build order with the data file
// holding each, the engine version that wrote the data, the graphics
// interfaces it allows and the feature switches rendering and input read.
// Read once from "mainData"; the player never writes it.
class BuildSettings : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(BuildSettings)

    // Renderer-type numbers of m_GraphicsAPIs.
    enum
    {
        kRendererOpenGLES2 = 8,
        kRendererOpenGLES3 = 11,
        kRendererMetal = 16,
    };

    explicit BuildSettings(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The first scene whose file name without folder and extension equals the
    // name, ignoring ASCII case; -1 when none does.
    int GetSceneIndex(const char* name) const;
    // The scene's file name without folder and extension; empty out of range.
    EngineString GetSceneName(int index) const;
    // The data file holding the scene; empty out of range.
    EngineString GetLevelFileName(int index) const;
    int GetSceneCount() const { return int(scenes.size()); }
    int32_t GetNumericVersion() const { return m_NumericVersion; }
    // The interfaces a host able to try `capacity` of them should try, in
    // order: the known ones among the first `capacity` entries, else OpenGL ES 2.
    dynamic_array<int> GetGraphicsAPIChoices(int capacity) const;

    std::vector<EngineString> scenes;
    std::vector<EngineString> preloadedPlugins;
    std::map<int32_t, Hash128> runtimeClassHashes;
    std::map<Hash128, Hash128, Hash128Less> scriptHashes;
    bool hasRenderTexture = true;
    bool enableDynamicBatching = true;
    bool isEmbedded = false;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    EngineString m_AuthToken;
    EngineString m_Version = "1.6.0";
    dynamic_array<int32_t> m_GraphicsAPIs = dynamic_array<int32_t>(kMemManager);

private:
    // Rebuilt from scenes after loading: "mainData" for index 0, "level%d" of i - 1 for index i.
    std::vector<EngineString> m_LevelFileNames;
    int32_t m_NumericVersion;
};

// The manager in its context slot; null until "mainData" has been read.
inline BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
}
inline BuildSettings* GetBuildSettings()
{
    return GetBuildSettingsPtr();
}
