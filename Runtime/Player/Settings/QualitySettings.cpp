/*
 * Keeps the list of quality levels, chooses the current one and applies its texture and
 * level-of-detail values. Serialize reads the present layout and converts older ones,
 * CheckConsistency bounds what was read, and AwakeAfterLoad lets a saved preference override the
 * stored choice before ApplySettings runs. m_CurrentQuality is an index into the list, so the list
 * must be non-empty and the index clamped before a level is used.
 */
#include "Runtime/Player/Settings/QualitySettings.h"

#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
constexpr uint32_t kSettingMetaFlags = 0x800;
constexpr uint32_t kSoftVegetationMetaFlags = 0x1;
// Each constant is the newest stored version that still needs a conversion, and older versions
// need it too: version 2 data goes through the first three. The fourth counts versions of a single
// QualitySetting record, which are numbered separately from those of the manager.
constexpr int kLastVersionWithPlatformDefaults = 4;
constexpr int kLastVersionWithNamedLevels = 3;
constexpr int kLastVersionWithoutShadowProjection = 2;
constexpr int kLastRecordVersionWithSyncToVBL = 1;
// The level the first layouts gave mobile players when they stored none.
constexpr int32_t kDefaultMobileQuality = 2;

// The position is the level index that DefaultLevels relies on. The names are also the field names
// ReadNamedLevels looks up in old data, so changing one would lose that level's stored values.
constexpr const char* kLevelNames[QualitySettings::kDefaultLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                          "Good",    "Beautiful", "Fantastic"};
constexpr int kGoodLevel = 3;

// Rounds down to 0, 2, 4 or 8 samples: 1 and negative counts give 0, 3 gives 2, 6 gives 4 and 16
// gives 8.
int32_t ClampAntiAliasing(int32_t samples)
{
    if (samples <= 1)
        return 0;
    if (samples <= 3)
        return 2;
    return samples <= 7 ? 4 : 8;
}

// 3 is not a valid count: it becomes 2.
int32_t ClampOneTwoOrFour(int32_t value)
{
    // Clamping first leaves 3 as the only value to correct: 0 becomes 1 and 9 becomes 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}
} // namespace

template<class TransferFunction>
void QualitySetting::Serialize(TransferFunction& transfer)
{
    // This is the version of the record, not that of the manager around it.
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kMetaVectorValue);
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kSoftVegetationMetaFlags);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    // Compiled only for transfer types that can report a stored version; for others the whole
    // block disappears.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastRecordVersionWithSyncToVBL); })
    {
        bool syncToVBL = false;
        // The version test comes first, so newer records never look for the old flag. If an old
        // record lacks it, vSyncCount keeps its value; otherwise true becomes 1 and false 0.
        if (transfer.IsStoredVersionAtMost(kLastRecordVersionWithSyncToVBL) &&
            transfer.TransferIfStored(syncToVBL, "syncToVBL"))
            vSyncCount = syncToVBL ? 1 : 0;
    }
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Align();
}

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampOneTwoOrFour(shadowCascades);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    shadowDistance = std::max(shadowDistance, 0.0f);
    shadowNearPlaneOffset = std::max(shadowNearPlaneOffset, 0.0f);
    blendWeights = ClampOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // Written so that NaN becomes 0 as well.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

// Starts from six default-constructed records and writes mostly what differs. Level 0, "Fastest",
// receives nothing but its name.
std::vector<QualitySetting> QualitySettings::DefaultLevels()
{
    std::vector<QualitySetting> levels(kDefaultLevelCount);
    for (int i = 0; i < kDefaultLevelCount; ++i)
        levels[size_t(i)].name = kLevelNames[i];

    QualitySetting& fast = levels[1];
    fast.shadowDistance = 20.0f;
    fast.blendWeights = 2;
    fast.textureQuality = 0;
    fast.lodBias = 0.4f;
    // From this level on the budget grows fourfold per step: 16, 64, 256, 1024, 4096.
    fast.particleRaycastBudget = 16;

    QualitySetting& simple = levels[2];
    simple.pixelLightCount = 1;
    simple.shadows = 1;
    simple.shadowDistance = 20.0f;
    simple.blendWeights = 2;
    simple.textureQuality = 0;
    simple.anisotropicTextures = 1;
    simple.lodBias = 0.7f;
    simple.particleRaycastBudget = 64;

    // The three best levels share what "Good" turns on.
    for (int i = kGoodLevel; i < kDefaultLevelCount; ++i)
    {
        QualitySetting& level = levels[size_t(i)];
        level.shadows = 2;
        level.shadowCascades = 2;
        level.blendWeights = 2;
        level.textureQuality = 0;
        level.anisotropicTextures = 1;
        level.vSyncCount = 1;
        level.softVegetation = true;
        level.realtimeReflectionProbes = true;
        level.billboardsFaceCameraPosition = true;
    }
    // The blocks from here on override the shared values, so they must stay after the loop:
    // "Fantastic" gets 2 shadow cascades from the loop and then 4 from its own block.
    QualitySetting& good = levels[3];
    good.pixelLightCount = 2;
    good.shadowResolution = 1;
    good.shadowDistance = 40.0f;
    good.lodBias = 1.0f;
    good.particleRaycastBudget = 256;

    QualitySetting& beautiful = levels[4];
    beautiful.pixelLightCount = 3;
    beautiful.shadowResolution = 2;
    beautiful.shadowDistance = 70.0f;
    beautiful.blendWeights = 4;
    beautiful.anisotropicTextures = 2;
    beautiful.antiAliasing = 2;
    beautiful.softParticles = true;
    beautiful.lodBias = 1.5f;
    beautiful.particleRaycastBudget = 1024;

    QualitySetting& fantastic = levels[5];
    fantastic.pixelLightCount = 4;
    fantastic.shadowResolution = 2;
    fantastic.shadowCascades = 4;
    fantastic.shadowDistance = 150.0f;
    fantastic.blendWeights = 4;
    fantastic.anisotropicTextures = 2;
    fantastic.antiAliasing = 2;
    fantastic.softParticles = true;
    fantastic.lodBias = 2.0f;
    fantastic.particleRaycastBudget = 4096;
    return levels;
}

void QualitySettings::Reset()
{
    m_QualitySettings = DefaultLevels();
    // Index 5, "Fantastic", the last of the defaults.
    m_CurrentQuality = kDefaultLevelCount - 1;
}

void QualitySettings::EnsureOneLevel()
{
    // A list that holds any level is left alone; an empty one gets a single copy of "Good", so
    // index 0 is then valid.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(DefaultLevels()[kGoodLevel]);
}

void QualitySettings::CheckConsistency()
{
    EnsureOneLevel();
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    // Relies on the call above: with an empty list the upper bound would be -1, below the lower
    // one, which std::clamp does not permit.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    // Data read without the consistency check may hold no level at all.
    EnsureOneLevel();
    // The stored level serves as the fallback when no preference is saved.
    const int preferred = GetPrefInt(kPreferenceKey, m_CurrentQuality);
    // The preference may come from a build with another number of levels. With six levels 9
    // becomes 5, and -3 becomes 0.
    m_CurrentQuality = preferred < 0 ? 0 : std::min(preferred, int(m_QualitySettings.size()) - 1);
    ApplySettings();
}

void QualitySettings::SetShadowDistance(float distance)
{
    // Edits the current level's record in memory, with negative distances stored as 0. Nothing
    // needs reapplying, since ApplySettings does not hand out this field.
    m_QualitySettings[size_t(m_CurrentQuality)].shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::ApplySettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisotropicFilteringMode(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    // The manager may be absent, in which case only the texture settings take effect. For the
    // maximum level the larger number wins: a level asking for 0 in a build stripped up to 2 gets
    // 2.
    if (LODSelectionManager* lod = GetLODSelectionManagerPtr())
    {
        lod->SetLODBias(level.lodBias);
        // Levels stripped from the build cannot be shown.
        lod->SetMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
    }
}

template<class TransferFunction>
void QualitySettings::ReadNamedLevels(TransferFunction& transfer)
{
    // Starting from the defaults means that whatever the transfer leaves untouched keeps a
    // sensible value.
    std::vector<QualitySetting> levels = DefaultLevels();
    for (int i = 0; i < kDefaultLevelCount; ++i)
    {
        transfer.Transfer(levels[size_t(i)], kLevelNames[i]);
        if (transfer.IsStoredVersionAtMost(kLastVersionWithoutShadowProjection))
            levels[size_t(i)].shadowProjection = 0;
    }
    // Replaces whatever list Serialize has just read. The result has exactly six levels, so the
    // size test in ReadPlatformDefaultLevel passes afterwards.
    m_QualitySettings = std::move(levels);
}

template<class TransferFunction>
void QualitySettings::ReadPlatformDefaultLevel(TransferFunction& transfer)
{
    int32_t mobileQuality = kDefaultMobileQuality;
    transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
    // Overrides the index read at the start of Serialize. It is not checked here; CheckConsistency
    // or AwakeAfterLoad brings it into range.
    m_CurrentQuality = mobileQuality;
    // Names are assigned by position, which makes sense only for a list as long as the standard
    // one; other lists keep their own names.
    if (m_QualitySettings.size() != size_t(kDefaultLevelCount))
        return;
    for (int i = 0; i < kDefaultLevelCount; ++i)
        m_QualitySettings[size_t(i)].name = kLevelNames[i];
}

template<class TransferFunction>
void QualitySettings::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kSettingMetaFlags);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kSettingMetaFlags);
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithPlatformDefaults); })
    {
        // The levels must be rebuilt before the second step, which inspects their count. Version 3
        // data runs both steps, version 4 only the second and version 5 neither.
        if (transfer.IsStoredVersionAtMost(kLastVersionWithNamedLevels))
            ReadNamedLevels(transfer);
        if (transfer.IsStoredVersionAtMost(kLastVersionWithPlatformDefaults))
            ReadPlatformDefaultLevel(transfer);
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)
