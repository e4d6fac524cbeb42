// Reads the audio settings from arbitrary bytes with each reader: the native
// and the byte-swapped binary readers, and the type-tree converting reader
// against the settings' own tree with nodes retyped and renamed as the input
// says, over blocks of a size the input chooses. Whatever was read, the
// consistency check leaves every setting in its range.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Audio/AudioManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

const char* const kTypeNames[] = {"int", "float", "bool", "string", "SInt64", "UInt8", "double", "Array"};
const char* const kFieldNames[] = {
    "m_Volume",       "Rolloff Scale", "m_SampleRate", "m_RealVoiceCount", "m_SpatializerPlugin",
    "m_DisableAudio", "size",          "data"};

void CheckRanges(const AudioManager& manager)
{
    const AudioOutputSettings& output = manager.GetOutputSettings();
    const bool inRange =
        manager.GetVolume() >= 0.0f && manager.GetVolume() <= AudioManager::kMaxVolume &&
        manager.GetRolloffScale() >= 0.0f && manager.GetRolloffScale() <= AudioManager::kMaxRolloffScale &&
        manager.GetDopplerFactor() >= 0.0f && manager.GetDopplerFactor() <= AudioManager::kMaxDopplerFactor &&
        output.speakerMode >= 1 && output.speakerMode <= 7 && output.sampleRate >= 0 &&
        output.sampleRate <= AudioManager::kMaxSampleRate && output.dspBufferSize >= 0 &&
        output.dspBufferSize <= AudioManager::kMaxDSPBufferSize && output.virtualVoiceCount >= 1 &&
        output.virtualVoiceCount <= AudioManager::kMaxVirtualVoiceCount && output.realVoiceCount >= 1 &&
        output.realVoiceCount <= AudioManager::kMaxRealVoiceCount;
    if (!inRange)
        __builtin_trap();
}

// What every read manager goes through: its consistency clamps, then the
// ranges they promise.
void Use(AudioManager& manager)
{
    manager.CheckConsistency();
    CheckRanges(manager);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        FuzzSupport::ReadObjectEachWay<AudioManager>(cacher, input, kTypeNames, kFieldNames, Use);
    });
    return 0;
}
