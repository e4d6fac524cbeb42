// The audio source's stored form: the current layout from hand-written bytes
// in both byte orders and back, the two older layouts the converting reader
// upgrades, the ranges CheckConsistency brings a read into, and Reset.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace AudioSourceSerializeTest
{
// Every method appends to the end and returns the builder, so a layout reads as one chained
// expression. The swapped flag reverses the bytes inside each 4-byte value; the order of the
// values, single-byte flags and padding are the same in both orders.
struct Bytes
{
    std::vector<uint8_t> bytes;
    bool swapped = false;

    Bytes& U32(uint32_t value)
    {
        // Unswapped, the lowest byte goes first. 1234 is 0x04D2 and becomes D2 04 00 00, or 00 00
        // 04 D2 when swapped.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (swapped ? 8 * (3 - i) : 8 * i)));
        return *this;
    }
    Bytes& F32(float value)
    {
        uint32_t bits;
        // The float's bits are copied rather than its value converted, so the stored word is
        // exactly the one a reader must restore.
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    // A reference: file ID, then a 64-bit path ID of 0.
    Bytes& Reference(uint32_t fileID) { return U32(fileID).U32(0).U32(0); }
    // Single bytes, then zeros up to a multiple of 4.
    Bytes& Flags(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        // The padding counts from the start of the vector, so it matches the stored alignment only
        // if the object's bytes begin there. One flag after a 12-byte reference makes 13 bytes,
        // which grow to 16; a size already a multiple of 4 stays.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        return *this;
    }
    // A curve is a key count, 16 bytes for each key and two trailing integers. A curve without
    // keys therefore still takes 12 bytes, and one with a single key takes 28.
    Bytes& Curve(std::initializer_list<Keyframe> keys, int32_t pre = 2, int32_t post = 2)
    {
        U32(uint32_t(keys.size()));
        for (const Keyframe& key : keys)
            F32(key.time).F32(key.value).F32(key.inSlope).F32(key.outSlope);
        return U32(uint32_t(pre)).U32(uint32_t(post));
    }
};

// The slopes are set after construction and default to 0, so keys meant only for comparison can be
// written with time and value alone.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// The settings of the current layout that the tests vary.
struct StoredSettings
{
    // These defaults lie inside the ranges CheckConsistency enforces and differ from what Reset
    // sets (volume 1, priority 128, maximum distance 500), so a value that was not read or not
    // reset shows up.
    float volume = 0.5f;
    float pitch = -1.5f;
    int32_t priority = 7;
    float doppler = 2.5f;
    float minDistance = 3.0f;
    float maxDistance = 40.0f;
};

// A version-4 source without game object: clip reference 1234, every flag
// set apart from its default, one curve of each kind (no key, one, two).
std::vector<uint8_t> CurrentLayout(bool swapped, const StoredSettings& settings = {})
{
    // The order of the calls below is the stored field order that TypeTreeHasTheStoredLayout pins.
    // A field added to the source has to be added at the same place here.
    Bytes out{{}, swapped};
    out.Reference(0).Flags({1});
    // The mixer group comes first, then the clip. The clip's file ID lies at byte 28: 12 for the
    // game object, 4 for the padded enabled flag and 12 for the mixer group. Two tests below read
    // or patch the bytes at that offset.
    out.Reference(0).Reference(1234).Flags({0});
    out.F32(settings.volume).F32(settings.pitch).Flags({1, 0, 1});
    out.U32(uint32_t(settings.priority)).F32(settings.doppler).F32(settings.minDistance).F32(settings.maxDistance);
    // The stored rolloff mode 1 is the one the round-trip test reads back as kRolloffLinear.
    out.F32(-0.25f).U32(1).Flags({0, 1, 1});
    // The curves follow in the order rolloff, pan level, spread, reverb zone mix. Their trailing
    // integers differ between curves, so a reader that mixed them up would not write the same
    // bytes back.
    out.Curve({Key(0.0f, 1.0f, 0.0f, -2.0f), Key(1.0f, 0.0f, -2.0f, 0.0f)}, 0, 1);
    out.Curve({Key(0.0f, 0.75f)});
    out.Curve({}, 1, 0);
    out.Curve({Key(0.0f, 1.05f)});
    return out.bytes;
}

// The stored tree of an older layout: only its version and fields.
template<int kVersion>
struct OlderLayout
{
    static const char* GetTypeString() { return "AudioSource"; }
    // This runs only to build a type tree, so the transferred values do not matter and one local
    // can stand for several fields. The names, types, order and alignment do matter: they tell the
    // converting reader how to walk the hand-written bytes.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        if constexpr (kVersion == 1)
        {
            PPtr<AudioClip> clip;
            bool flag = false;
            float value = 0.0f;
            transfer.Transfer(clip, "m_audioClip");
            transfer.Transfer(flag, "m_PlayOnAwake");
            // This matches the zeros that Flags appends after the bool. Without it the tree would
            // place the volume 3 bytes too early.
            transfer.Align();
            for (const char* name : {"m_Volume", "m_Pitch", "m_MinVolume", "m_MaxVolume", "m_RolloffFactor"})
                transfer.Transfer(value, name);
            transfer.Transfer(flag, "Loop");
            transfer.Align();
        }
        else
        {
            PPtr<AudioClip> clip;
            float value = 0.0f;
            AnimationCurve curve;
            transfer.Transfer(clip, "m_audioClip");
            transfer.Transfer(value, "MinDistance");
            transfer.Transfer(value, "MaxDistance");
            transfer.Transfer(curve, "rolloffCustomCurve");
            transfer.Transfer(curve, "panLevelCustomCurve");
            transfer.Transfer(curve, "reverbZoneMixCustomCurve");
        }
    }
};

template<int kVersion>
void ReadOlderLayout(const std::vector<uint8_t>& bytes, AudioSource& source)
{
    // The tree describes the old layout and the bytes hold its data; the target is a present-day
    // source. The reader matches the two by field and upgrades by the version found in the tree.
    OlderLayout<kVersion> layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    ReadObjectMatching(tree, bytes, source);
}

// The maximum distance comes first among the parameters because most callers vary it, but the
// minimum is stored first. The keys at 25 make the rescaling visible: 25 of a maximum of 50
// becomes 0.5.
std::vector<uint8_t> Version2(uint32_t clip, float maxDistance, float minDistance = 0.0f)
{
    Bytes out;
    out.Reference(clip).F32(minDistance).F32(maxDistance);
    out.Curve({Key(0.0f, 1.0f), Key(25.0f, 0.5f, 0.1f, 0.2f)});
    out.Curve({Key(0.0f, 1.0f)});
    out.Curve({Key(0.0f, 1.0f), Key(25.0f, 0.5f)});
    return out.bytes;
}

void ExpectKeys(const AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    // A wrong count leaves this helper before the loop can index past the curve's keys. The
    // calling test goes on, since an assertion returns only from the function it stands in.
    ASSERT_EQ(curve.GetKeyCount(), int(keys.size()));
    int i = 0;
    for (const Keyframe& key : keys)
    {
        // Only times and values are compared. Slopes are checked separately where a test depends
        // on them, or through the written bytes.
        EXPECT_EQ(curve.GetKeys()[i].time, key.time) << i;
        EXPECT_EQ(curve.GetKeys()[i].value, key.value) << i;
        ++i;
    }
}

TEST(AudioSourceSerialize, TypeTreeHasTheStoredLayout)
{
    ScopedObject<AudioSource> source;
    TypeTree tree;
    // The dump pins names, order, sizes and flags together. References take 12 bytes, as Reference
    // writes them, and curves show -1 because their size depends on the keys. The four fields
    // carrying the 0x4000 bit are the ones after which CurrentLayout pads.
    BuildObjectTypeTree(*source, sizeof(AudioSource), tree);
    EXPECT_STREQ(tree.Root().Type(), "AudioSource");
    EXPECT_EQ(tree.Root().Node().m_Version, 4);
    EXPECT_EQ(DumpTypeTree(tree, 1), "1 PPtr<GameObject> m_GameObject 12 0x10041\n"
                                     "1 UInt8 m_Enabled 1 0x4101\n"
                                     "1 PPtr<AudioMixerGroup> OutputAudioMixerGroup 12 0x0\n"
                                     "1 PPtr<AudioClip> m_audioClip 12 0x0\n"
                                     "1 bool m_PlayOnAwake 1 0x4800\n"
                                     "1 float m_Volume 4 0x0\n"
                                     "1 float m_Pitch 4 0x0\n"
                                     "1 bool Loop 1 0x0\n"
                                     "1 bool Mute 1 0x0\n"
                                     "1 bool Spatialize 1 0x4000\n"
                                     "1 int Priority 4 0x0\n"
                                     "1 float DopplerLevel 4 0x0\n"
                                     "1 float MinDistance 4 0x0\n"
                                     "1 float MaxDistance 4 0x0\n"
                                     "1 float Pan2D 4 0x0\n"
                                     "1 int rolloffMode 4 0x0\n"
                                     "1 bool BypassEffects 1 0x0\n"
                                     "1 bool BypassListenerEffects 1 0x0\n"
                                     "1 bool BypassReverbZones 1 0x4000\n"
                                     "1 AnimationCurve rolloffCustomCurve -1 0x0\n"
                                     "1 AnimationCurve panLevelCustomCurve -1 0x0\n"
                                     "1 AnimationCurve spreadCustomCurve -1 0x0\n"
                                     "1 AnimationCurve reverbZoneMixCustomCurve -1 0x0\n");
}

TEST(AudioSourceSerialize, TheCurrentLayoutRoundTripsBitForBitInBothByteOrders)
{
    const std::vector<uint8_t> native = CurrentLayout(false);
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> bytes = CurrentLayout(swapped);
        ScopedObject<AudioSource> source;
        // The returned position must equal the size of the input; a reader that skipped a field or
        // stopped early would end elsewhere.
        const size_t end =
            swapped ? ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, *source, uint32_t(kSerializeSwapBytes))
                    : ReadObjectFromBytes(bytes, *source);
        EXPECT_EQ(end, bytes.size());
        EXPECT_EQ(source->GetVolume(), 0.5f);
        EXPECT_EQ(source->GetPitch(), -1.5f);
        EXPECT_EQ(source->GetPriority(), 7);
        EXPECT_EQ(source->GetMaxDistance(), 40.0f);
        EXPECT_EQ(source->GetRolloffMode(), AudioSource::kRolloffLinear);
        ExpectKeys(source->GetCustomCurve(AudioSource::kCurveRolloff), {Key(0.0f, 1.0f), Key(1.0f, 0.0f)});
        EXPECT_EQ(source->GetCustomCurve(AudioSource::kCurveSpread).GetKeyCount(), 0);
        // The source is written in native order even after a swapped read, so both passes compare
        // with the same bytes. This also covers the fields, slopes and curve ends not checked one
        // by one above.
        EXPECT_EQ(WriteObjectToBytes(*source), native);
    }
}

TEST(AudioSourceSerialize, TheConvertingReaderReadsTheCurrentLayoutAsTheNativeOneDoes)
{
    // This source only supplies the tree of the current layout; the sources under test are made
    // fresh in the loop.
    ScopedObject<AudioSource> written;
    ReadObjectFromBytes(CurrentLayout(false), *written);
    TypeTree tree;
    BuildObjectTypeTree(*written, sizeof(AudioSource), tree);
    for (const bool swapped : {false, true})
    {
        ScopedObject<AudioSource> source;
        // The tree is the same for both byte orders; the flag alone tells the reader to swap the
        // values.
        ReadObjectMatching(tree, CurrentLayout(swapped), *source, swapped ? uint32_t(kSerializeSwapBytes) : 0u);
        EXPECT_EQ(WriteObjectToBytes(*source), CurrentLayout(false)) << swapped;
    }
}

TEST(AudioSourceSerialize, Version2CurvesBecomeFractionsOfTheMaximumDistanceButReverbMix)
{
    ScopedObject<AudioSource> source;
    ReadOlderLayout<2>(Version2(0, 50.0f), *source);
    const AnimationCurve& rolloff = source->GetCustomCurve(AudioSource::kCurveRolloff);
    ExpectKeys(rolloff, {Key(0.0f, 1.0f), Key(0.5f, 0.5f)});
    // Dividing the times by 50 makes the curve 50 times steeper, so the slopes are multiplied: 0.1
    // becomes 5 and 0.2 becomes 10.
    EXPECT_FLOAT_EQ(rolloff.GetKeys()[1].inSlope, 5.0f);
    EXPECT_FLOAT_EQ(rolloff.GetKeys()[1].outSlope, 10.0f);
    // The reverb curve keeps its key at 25, as its times are not rescaled.
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveReverbZoneMix), {Key(0.0f, 1.0f), Key(25.0f, 0.5f)});
    EXPECT_EQ(source->GetCustomCurve(AudioSource::kCurveRolloff).GetCache().time, INFINITY);

    // A stored maximum of 0 rescales by the distance CheckConsistency gives it.
    ScopedObject<AudioSource> zero;
    ReadOlderLayout<2>(Version2(0, 0.0f), *zero);
    const float time = zero->GetCustomCurve(AudioSource::kCurveRolloff).GetKeys()[1].time;
    // Dividing by the stored 0 would give an infinite key time; with 0.000001 the key at 25 lands
    // at 25 million.
    EXPECT_TRUE(std::isfinite(time));
    EXPECT_FLOAT_EQ(time, 25.0f / 0.000001f);
    zero->CheckConsistency();
    EXPECT_FLOAT_EQ(zero->GetMaxDistance(), 0.000001f);

    // A maximum below the minimum still rescales by the maximum as stored.
    ScopedObject<AudioSource> below;
    ReadOlderLayout<2>(Version2(0, 50.0f, 100.0f), *below);
    // 25 / 50 gives 0.5. Had the maximum first been raised to the minimum of 100, the result would
    // be 0.25.
    EXPECT_FLOAT_EQ(below->GetCustomCurve(AudioSource::kCurveRolloff).GetKeys()[1].time, 0.5f);
}

TEST(AudioSourceSerialize, Version1RolloffBecomesACustomCurveOfDoublingDistances)
{
    Bytes out;
    // The floats are volume, pitch, minimum volume, maximum volume and rolloff factor. This layout
    // stores no distances and no curves, so the rolloff curve has to be computed from them.
    out.Reference(0).Flags({1}).F32(1.0f).F32(1.0f).F32(0.0f).F32(1.0f).F32(1.0f).Flags({1});
    ScopedObject<AudioSource> source;
    ReadOlderLayout<1>(out.bytes, *source);
    EXPECT_EQ(source->GetRolloffMode(), AudioSource::kRolloffCustom);
    const AnimationCurve& rolloff = source->GetCustomCurve(AudioSource::kCurveRolloff);
    std::vector<float> times = {0.0f};
    // Doubling from 0.1 gives 13 distances, the last 409.6. With the leading 0 and the closing 500
    // that makes 15 keys.
    for (float distance = 0.1f; distance < 500.0f; distance *= 2.0f)
        times.push_back(distance);
    times.push_back(500.0f);
    ASSERT_EQ(rolloff.GetKeyCount(), 15);
    for (int i = 0; i < rolloff.GetKeyCount(); ++i)
    {
        const Keyframe& key = rolloff.GetKeys()[i];
        EXPECT_FLOAT_EQ(key.time, times[size_t(i)]);
        // Up to distance 1 the gain stays 1, beyond it falls as 1 / distance: 0.3125 at 3.2.
        EXPECT_FLOAT_EQ(key.value, key.time >= 1.0f ? 1.0f / key.time : 1.0f) << key.time;
    }
    EXPECT_NEAR(rolloff.GetKeys()[13].time, 409.6f, 1e-3f);
    // The slope at 3.2 is the difference over a tenth of the distance each way.
    const Keyframe& key = rolloff.GetKeys()[6];
    // The neighbours lie at 2.88 and 3.52. The slopes come out near -0.109 before the key and
    // -0.089 after it, so the two sides are not averaged.
    EXPECT_FLOAT_EQ(key.inSlope, (1.0f / 3.2f - 1.0f / 2.88f) / 0.32f);
    EXPECT_FLOAT_EQ(key.outSlope, (1.0f / 3.52f - 1.0f / 3.2f) / 0.32f);
}

TEST(AudioSourceSerialize, OlderLayoutsKeepA2DClip2DWithoutReverb)
{
    AudioClip* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    for (const bool legacy3D : {false, true})
    {
        SCOPED_TRACE(legacy3D);
        clip->m_Legacy3D = legacy3D;
        ScopedObject<AudioSource> source;
        // The clip's instance ID is stored as the reference's file ID, so the reference leads to
        // this live clip and its m_Legacy3D can be looked up.
        ReadOlderLayout<2>(Version2(uint32_t(clip->GetInstanceID()), 50.0f), *source);
        source->CheckConsistency();
        // Version2 stores 1 as the first value of both curves; a clip that is not 3D must turn
        // both into 0.
        const float kept = legacy3D ? 1.0f : 0.0f;
        EXPECT_EQ(source->GetCustomCurve(AudioSource::kCurvePanLevel).GetKeys()[0].value, kept);
        EXPECT_EQ(source->GetCustomCurve(AudioSource::kCurveReverbZoneMix).GetKeys()[0].value, kept);
    }
    // The current layout says so itself: the clip's setting is not read.
    clip->m_Legacy3D = false;
    ScopedObject<AudioSource> current;
    std::vector<uint8_t> bytes = CurrentLayout(false);
    const int32_t instanceID = clip->GetInstanceID();
    // Byte 28 holds the clip's file ID in CurrentLayout. The other bytes stay as they are, with
    // 0.75 as the pan level's single value.
    std::memcpy(&bytes[28], &instanceID, 4);
    ReadObjectFromBytes(bytes, *current);
    current->CheckConsistency();
    EXPECT_EQ(current->GetCustomCurve(AudioSource::kCurvePanLevel).GetKeys()[0].value, 0.75f);
    DeleteObject(clip);
}

TEST(AudioSourceSerialize, CheckConsistencyBringsReadSettingsIntoRange)
{
    struct Case
    {
        StoredSettings stored;
        // The expected members are not in the order of StoredSettings: priority comes last here
        // but third there.
        float pitch, doppler, minDistance, maxDistance;
        int priority;
    };
    // Together the rows reach both ends of each range: pitch -3 to 3, priority 0 to 256 and
    // Doppler 0 to 5, with a minimum distance of at least 0 and a maximum of at least 0.000001.
    const Case cases[] = {
        {{1.0f, 10.0f, 300, -1.0f, 1.0f, 500.0f}, 3.0f, 0.0f, 1.0f, 500.0f, 256},
        {{1.0f, -4.0f, -5, 6.0f, 0.0f, 0.0f}, -3.0f, 5.0f, 0.0f, 0.000001f, 0},
        {{1.0f, 1.0f, 128, 1.0f, -2.0f, -1.0f}, 1.0f, 1.0f, 0.0f, 0.000001f, 128},
    };
    for (const Case& c : cases)
    {
        ScopedObject<AudioSource> source;
        ReadObjectFromBytes(CurrentLayout(false, c.stored), *source);
        source->CheckConsistency();
        EXPECT_EQ(source->GetPitch(), c.pitch);
        EXPECT_EQ(source->GetPriority(), c.priority);
        EXPECT_EQ(source->GetDopplerLevel(), c.doppler);
        EXPECT_EQ(source->GetMinDistance(), c.minDistance);
        EXPECT_FLOAT_EQ(source->GetMaxDistance(), c.maxDistance);
    }
    // One-key curves are clamped, empty ones get their default keys.
    ScopedObject<AudioSource> source;
    ReadObjectFromBytes(CurrentLayout(false), *source);
    source->CheckConsistency();
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveSpread), {Key(0.0f, 0.0f)});
    // The stored 1.05 survives, so the reverb mix may exceed 1.
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveReverbZoneMix), {Key(0.0f, 1.05f)});
}

TEST(AudioSourceSerialize, ResetGivesA2DSourceWithTheDefaultCurves)
{
    ScopedObject<AudioSource> source;
    // Reading the non-default settings first gives Reset something to overwrite; on a fresh source
    // a skipped field might go unnoticed.
    ReadObjectFromBytes(CurrentLayout(false), *source);
    source->Reset();
    EXPECT_EQ(source->GetPan2D(), 0.0f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    EXPECT_EQ(source->GetPriority(), 128);
    EXPECT_EQ(source->GetMaxDistance(), 500.0f);
    EXPECT_EQ(source->GetRolloffMode(), AudioSource::kRolloffLogarithmic);
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurvePanLevel), {Key(0.0f, 0.0f)});
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveSpread), {Key(0.0f, 0.0f)});
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveReverbZoneMix), {Key(0.0f, 1.0f)});
    ExpectKeys(source->GetCustomCurve(AudioSource::kCurveRolloff), {Key(0.0f, 1.0f), Key(1.0f, 0.0f)});
    // The clip reference is kept.
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*source);
    int32_t clip;
    // This is the clip's file ID again, at the same offset as in CurrentLayout.
    std::memcpy(&clip, &bytes[28], 4);
    EXPECT_EQ(clip, 1234);
}
} // namespace AudioSourceSerializeTest
