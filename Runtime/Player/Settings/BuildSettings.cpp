/*
 * Loads the description of a build and answers questions about its scenes and graphics interfaces.
 * Serialize fills the public fields in stored order, then AwakeAfterLoad derives the level file
 * names and the numeric version from them, so both must run before the lookups can be relied on.
 * Scene names are not kept: they are cut out of the scene paths on each query.
 */
#include "Runtime/Player/Settings/BuildSettings.h"

#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
constexpr const char* kFirstLevelFileName = "mainData";

// The folder goes first, so a dot in a folder name cannot be taken for the extension:
// "a.b/Intro.unity" becomes "Intro.unity", then "Intro".
EngineString SceneNameOfPath(const EngineString& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path.c_str())).c_str();
}
} // namespace

// m_Version is declared before m_NumericVersion, so its default text is already there to be
// parsed.
BuildSettings::BuildSettings(MemoryLabel label)
    : GlobalGameManager(label), m_NumericVersion(int32_t(ParseVersionNumber(m_Version.c_str())))
{
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

template<class TransferFunction>
void BuildSettings::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(hasRenderTexture, "hasRenderTexture");
    transfer.Transfer(isEmbedded, "isEmbedded");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // Realigns after the run of nine flags, before the string that follows.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

void BuildSettings::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    // One scene with an empty path stands in for an empty list, because the next lines write index
    // 0 unconditionally.
    if (scenes.empty())
        scenes.emplace_back();
    m_LevelFileNames.assign(scenes.size(), EngineString());
    m_LevelFileNames[0] = kFirstLevelFileName;
    // Three scenes give "mainData", "level0" and "level1".
    for (size_t i = 1; i < scenes.size(); ++i)
        m_LevelFileNames[i] = Format("level%d", int(i - 1)).c_str();
    // Parsed again because Serialize may have replaced the text the constructor saw.
    m_NumericVersion = int32_t(ParseVersionNumber(m_Version.c_str()));
    // Render textures count as available only when the build allows them.
    RenderTexture::SetBuildAllowsRenderTextures(hasRenderTexture);
}

int BuildSettings::GetSceneIndex(const char* name) const
{
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (StrICmp(SceneNameOfPath(scenes[i]).c_str(), name) == 0)
            return int(i);
    }
    return -1;
}

EngineString BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || size_t(index) >= scenes.size())
        return EngineString();
    return SceneNameOfPath(scenes[size_t(index)]);
}

EngineString BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || size_t(index) >= m_LevelFileNames.size())
        return EngineString();
    return m_LevelFileNames[size_t(index)];
}

dynamic_array<int> BuildSettings::GetGraphicsAPIChoices(int capacity) const
{
    dynamic_array<int> choices(kMemTempAlloc);
    // A negative capacity becomes 0 before the cast; cast directly it would turn into a huge size
    // and admit the whole list.
    const size_t considered = std::min(size_t(std::max(capacity, 0)), m_GraphicsAPIs.size());
    for (size_t i = 0; i < considered; ++i)
    {
        // Unknown entries still use up capacity: {21, 8} with capacity 1 leaves nothing and falls
        // through to the default below.
        const int api = m_GraphicsAPIs[i];
        if (api == kRendererMetal || api == kRendererOpenGLES3 || api == kRendererOpenGLES2)
            choices.push_back(api);
    }
    if (choices.empty())
        choices.push_back(kRendererOpenGLES2);
    return choices;
}
