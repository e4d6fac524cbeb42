#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <type_traits>

namespace
{
constexpr int kAudioSourceVersion = 4;
// Three rolloff settings and no curves.
constexpr int kOldestLayoutVersion = 1;
// Curve times are distances rather than fractions of the maximum distance.
constexpr int kDistanceCurvesVersion = 2;
// Stored with the play-on-awake setting only.
constexpr uint32_t kPlayOnAwakeMetaFlags = 0x800;
constexpr float kMinimumDistanceGap = 0.000001f;
constexpr float kMaxPitch = 3.0f;
// The first distance key of a converted rolloff, and the fraction of the
// distance over which its slopes are measured.
constexpr float kLegacyRolloffFirstDistance = 0.1f;
constexpr float kLegacySlopeFraction = 0.1f;

// Volumes from the oldest layout's rolloff: 1 / ((t - 1) a + 1) where that is
// positive, clamped to the stored volume range.
struct LegacyRolloff
{
    float volume;
    float factor;
    float minVolume;
    float maxVolume;

    float operator()(float distance) const
    {
        const float denominator = (distance - 1.0f) * factor + 1.0f;
        const float gain = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * gain));
    }
};

// A curve without keys gets its one default key; a curve of one key has its
// value brought into range. Curves of more keys are left as they are.
void CheckSingleKeyCurve(AnimationCurve& curve, float defaultValue, float maxValue)
{
    if (curve.GetKeyCount() == 0)
        curve.AddKey(Keyframe(0.0f, defaultValue));
    else if (curve.GetKeyCount() == 1)
    {
        float& value = curve.GetKeys()[0].value;
        value = std::clamp(value, 0.0f, maxValue);
        curve.InvalidateCache();
    }
}
} // namespace

template<class TransferFunction>
void AudioSource::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.SetVersion(kAudioSourceVersion);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (!transfer.IsCurrentVersion())
            m_LegacySpatialConversion = true;
        if (transfer.IsStoredVersion(kOldestLayoutVersion))
        {
            ReadOldestLayout(transfer);
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kPlayOnAwakeMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_Curves[kCurveRolloff], "rolloffCustomCurve");
    transfer.Transfer(m_Curves[kCurvePanLevel], "panLevelCustomCurve");
    transfer.Transfer(m_Curves[kCurveSpread], "spreadCustomCurve");
    transfer.Transfer(m_Curves[kCurveReverbZoneMix], "reverbZoneMixCustomCurve");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (transfer.IsStoredVersion(kDistanceCurvesVersion))
        {
            // Distances become fractions of the maximum distance as stored. A
            // stored maximum of 0 or below divides by the distance that
            // CheckConsistency will give it, not by 0.
            const float factor = 1.0f / (m_MaxDistance > 0.0f ? m_MaxDistance : GetConsistentMaxDistance());
            for (const int curve : {kCurveRolloff, kCurvePanLevel, kCurveSpread})
                m_Curves[curve].ScaleTimes(factor);
        }
    }
}

template<class TransferFunction>
void AudioSource::ReadOldestLayout(TransferFunction& transfer)
{
    // The layout always stores the three; a missing one rolls off as the
    // default logarithmic curve over the full volume range would.
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
    m_RolloffMode = kRolloffCustom;
}

void AudioSource::ConvertLegacyRolloff(float factor, float minVolume, float maxVolume)
{
    const LegacyRolloff volumeAt{m_Volume, factor, minVolume, maxVolume};
    AnimationCurve& curve = m_Curves[kCurveRolloff];
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, volumeAt(0.0f)));
    // Doubling distances end even for an infinite maximum: they reach infinity.
    for (float distance = kLegacyRolloffFirstDistance; m_MaxDistance > distance; distance *= 2.0f)
    {
        const float step = distance * kLegacySlopeFraction;
        Keyframe key(distance, volumeAt(distance));
        key.inSlope = (key.value - volumeAt(distance - step)) / step;
        key.outSlope = (volumeAt(distance + step) - key.value) / step;
        curve.AddKey(key);
    }
    curve.AddKey(Keyframe(m_MaxDistance, volumeAt(m_MaxDistance)));
}

float AudioSource::GetConsistentMaxDistance() const
{
    return std::max(m_MaxDistance, std::max(m_MinDistance, 0.0f) + kMinimumDistanceGap);
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, kMaxPriority);
    m_Pitch = std::clamp(m_Pitch, -kMaxPitch, kMaxPitch);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, kMaxDopplerLevel);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = GetConsistentMaxDistance();

    AnimationCurve& rolloff = m_Curves[kCurveRolloff];
    if (rolloff.GetKeyCount() == 0)
    {
        rolloff.AddKey(Keyframe(0.0f, 1.0f));
        rolloff.AddKey(Keyframe(1.0f, 0.0f));
    }
    else
        CheckSingleKeyCurve(rolloff, 1.0f, 1.0f);
    CheckSingleKeyCurve(m_Curves[kCurvePanLevel], 0.0f, 1.0f);
    CheckSingleKeyCurve(m_Curves[kCurveSpread], 0.0f, 1.0f);
    CheckSingleKeyCurve(m_Curves[kCurveReverbZoneMix], 1.0f, kMaxReverbZoneMix);

    // Older layouts had the clip say whether it plays in 3D: a 2D clip stays
    // 2D, and without reverb.
    AnimationCurve& panLevel = m_Curves[kCurvePanLevel];
    if (!m_LegacySpatialConversion || panLevel.GetKeyCount() != 1)
        return;
    const AudioClip* clip = m_AudioClip;
    if (clip == nullptr || clip->m_Legacy3D)
        return;
    panLevel.GetKeys()[0].value = 0.0f;
    panLevel.InvalidateCache();
    AnimationCurve& reverb = m_Curves[kCurveReverbZoneMix];
    if (reverb.GetKeyCount() > 0)
    {
        reverb.GetKeys()[0].value = 0.0f;
        reverb.InvalidateCache();
    }
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Mute = false;
    m_Spatialize = false;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    for (AnimationCurve& curve : m_Curves)
        curve.RemoveKeys(0, curve.GetKeyCount());
    CheckConsistency();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
