#pragma once

#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cstdint>
#include <vector>

// The quality levels in the layout a settings file stores them in.
struct StoredQualityLevels
{
    int32_t m_CurrentQuality = 0;
    std::vector<QualitySetting> m_QualitySettings;

    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
};

// Reads the levels into the settings through a file's bytes, as a loader does.
inline void ReadStoredQualityLevels(QualitySettings& settings, int32_t current,
                                    const std::vector<QualitySetting>& levels)
{
    StoredQualityLevels stored{current, levels};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), settings);
}
