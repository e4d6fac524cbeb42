/*
 * Feeds AnimationClip data in several stored forms and checks what comes out of the read. For the
 * present layout, ClipBytes writes a clip value by value, the binary reader turns the bytes into a
 * clip, and ExpectStoredClip compares it with what was written. Older layouts take another path:
 * an OlderClip describes and writes itself, and ReadOlder hands its type tree and bytes to the
 * matching reader, which converts them. The byte tests rest on the exact order and padding of the
 * fields, so a change to the clip's layout has to be made in ClipBytes and ExpectStoredClip
 * together.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Clip/Tests/StoredClipBytes.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Motrix/Values/BuiltinValueNames.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using motrix::test::StoredBytes;
using motrix::test::StoredConstant;

// A clip of one rotation curve of two keys on "Arm", one float curve on the
// Animator driving the root's x (constant curve 0), one binding and one
// event, laid out field by field.
struct StoredClip
{
    // Sets just the second flag byte. ClipBytes writes the rotation as a plain curve and an empty
    // compressed list either way.
    bool compressed = false;
    StoredConstant constant;
    // Goes to the float curve alone; the generic binding in ClipBytes writes ClassID::Animator
    // whatever stands here.
    uint32_t rootCurveClass = ClassID::Animator;
};

// Builds the muscle clip data that ExpectStoredClip relies on: one constant curve of 2.5 that
// drives the root's x, and a stop time of 2, which comes back as an average duration of 2. Other
// tests start from it and spoil one value.
StoredConstant OneConstantCurve()
{
    StoredConstant constant;
    constant.constants = {2.5f};
    constant.startStop = {2.5f, 2.5f};
    // The slot holds the index of the curve that drives it. Index 0 is the single constant curve,
    // which is why ReadClipRootX answers 2.5 for x.
    constant.indexArray[motrix::kRootTSlot] = 0;
    constant.stopTime = 2.0f;
    return constant;
}

// The real part w goes last, so 0, 0, 0, 1 is the identity.
void WriteQuaternion(StoredBytes& out, float x, float y, float z, float w)
{
    out.F32(x).F32(y).F32(z).F32(w);
}

// Gives the file image of a clip in either byte order from one sequence of calls, since
// StoredBytes is told at the start whether to swap. The native image is also compared with what
// the clip writes back, so each value here, down to counts of empty lists and padding, has to be
// one the clip reproduces.
std::vector<uint8_t> ClipBytes(const StoredClip& clip, bool swapped)
{
    StoredBytes out(swapped);
    out.String("Wave");
    // Legacy, compressed and high quality curve, one byte each. Align then adds a fourth byte so
    // that the counts that follow start on a multiple of four.
    out.U8(0).U8(clip.compressed ? 1 : 0).U8(1).Align();
    // m_RotationCurves: keys of time, value, in- and out-slope; pre- and post-infinity; path.
    out.I32(1).I32(2);
    // The first key has a zero in-slope and an out-slope of (0, 1, 0, 0). Because the two differ,
    // the check of outSlope in ExpectStoredClip fails if the slopes are read in the wrong order.
    out.F32(0.0f);
    WriteQuaternion(out, 0, 0, 0, 1);
    WriteQuaternion(out, 0, 0, 0, 0);
    WriteQuaternion(out, 0, 1, 0, 0);
    // The second key turns the slopes round: in-slope (0, 1, 0, 0), out-slope zero.
    out.F32(1.0f);
    WriteQuaternion(out, 0, 1, 0, 0);
    WriteQuaternion(out, 0, 1, 0, 0);
    WriteQuaternion(out, 0, 0, 0, 0);
    out.I32(2).I32(2).String("Arm");
    // m_CompressedRotationCurves, m_PositionCurves, m_ScaleCurves.
    out.I32(0).I32(0).I32(0);
    // m_FloatCurves: one key (time, value, slopes), infinities, attribute, path, class, script.
    out.I32(1).I32(1).F32(0.0f).F32(2.5f).F32(0.0f).F32(0.0f).I32(2).I32(2);
    // The class takes 32 bits here but 16 in the generic binding further down. The script
    // reference is a 32-bit and a 64-bit number, both zero.
    out.String("RootT.x").String("").I32(int32_t(clip.rootCurveClass)).I32(0).I64(0);
    // m_PPtrCurves, m_SampleRate, m_WrapMode, m_Bounds.
    out.I32(0).F32(30.0f).I32(2);
    // The centre comes first and the extent second; the two triples differ, so taking one for the
    // other shows up in the check of m_Extent.
    out.F32(1).F32(2).F32(3).F32(0.5f).F32(0.5f).F32(0.5f);
    // The muscle clip's size stands ahead of the muscle clip and is kept as stored, not measured
    // again: GetMuscleClipSize answers 640 and the same number is written back.
    out.U32(640);
    motrix::test::WriteStoredConstant(out, clip.constant);
    // genericBindings: path, attribute, script, class (16 bits), custom type, object curve; pptrCurveMapping.
    out.I32(1).U32(0).U32(motrix::HashName("RootT.x")).I32(0).I64(0).U16(ClassID::Animator).U8(8).U8(0);
    out.I32(0);
    // m_Events: time, function, data, object, float, int, message options.
    out.I32(1).F32(1.5f).String("Step").String("left").I32(0).I64(0).F32(0.25f).I32(3).I32(1);
    return out.Bytes();
}

// Compares a clip with the values ClipBytes wrote for OneConstantCurve. List sizes are asserted
// before an element is taken, so a short list ends the check instead of being indexed past its
// end. A failed ASSERT leaves this function alone; the calling test runs on. The clip is not const
// because its arena supplies the memory used for sampling.
void ExpectStoredClip(AnimationClip& clip)
{
    EXPECT_STREQ(clip.GetName(), "Wave");
    EXPECT_FALSE(clip.IsLegacy());
    EXPECT_TRUE(clip.GetUseHighQualityCurve());
    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    const QuaternionCurve& rotation = clip.GetRotationCurves()[0];
    EXPECT_EQ(rotation.path, "Arm");
    ASSERT_EQ(rotation.curve.GetKeyCount(), 2);
    EXPECT_EQ(rotation.curve.GetKeys()[1].time, 1.0f);
    EXPECT_EQ(rotation.curve.GetKeys()[1].value, Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(rotation.curve.GetKeys()[0].outSlope, Quaternionf(0, 1, 0, 0));
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].attribute, "RootT.x");
    EXPECT_EQ(clip.GetFloatCurves()[0].classID, ClassID::Animator);
    EXPECT_EQ(clip.GetSampleRate(), 30.0f);
    EXPECT_EQ(clip.GetWrapMode(), 2);
    EXPECT_EQ(clip.GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(clip.GetMuscleClipSize(), 640u);
    ASSERT_EQ(clip.GetGenericBindings().size(), 1u);
    EXPECT_EQ(clip.GetGenericBindings()[0].customType, 8);
    EXPECT_EQ(clip.GetGenericBindings()[0].classID, ClassID::Animator);
    ASSERT_EQ(clip.GetEvents().size(), 1u);
    const AnimationEvent& event = clip.GetEvents()[0];
    EXPECT_EQ(event.time, 1.5f);
    EXPECT_EQ(event.functionName, "Step");
    EXPECT_EQ(event.data, "left");
    EXPECT_EQ(event.floatParameter, 0.25f);
    EXPECT_EQ(event.intParameter, 3);
    EXPECT_EQ(event.messageOptions, 1);

    const motrix::ClipMuscleConstant* constant = clip.GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(clip.GetAverageDuration(), 2.0f);
    // The sampling memory comes from the clip's arena, so it is not freed here. A constant curve
    // has the same value at each time, so 0.5 must give 2.5.
    motrix::ClipMemory* memory = motrix::CreateClipMemory(*constant->m_Clip.Get(), 1, clip.GetArena());
    EXPECT_EQ(motrix::ReadClipRootX(*constant, 0.5f, *memory).t.x, 2.5f);
}

// The bindings part of an older clip.
struct StoredBindings
{
    // The one field this older part stores. The present layout has pptrCurveMapping after it,
    // which the converting reader has to do without.
    dynamic_array<GenericBinding> genericBindings{kMemTempAlloc};

    // The same type name that the clip's own type tree shows for m_ClipBindingConstant.
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
    }
};

// An older layout of the clip: the name, the float curves, the animation
// type where the layout had it, the muscle clip and the bindings.
struct OlderClip
{
    // Written to the type tree and also decides which fields Serialize emits, so one number keeps
    // the tree and the bytes in step.
    int version = 4;
    // Decides whether the field exists at all, which differs from storing zero: a version 5 clip
    // without the field reads as legacy, while one that stores 2 does not.
    bool storesAnimationType = false;
    int32_t animationType = 0;
    // Reaches the data from version 6 on; below that the value set here is left out.
    bool legacy = false;
    dynamic_array<FloatCurve> floatCurves{kMemTempAlloc};
    // Holds the records that constant points to, so they live as long as the OlderClip and must
    // not be freed one by one.
    motrix::memory::ChainedAllocator arena{4096};
    // May stay null. The type tree still gets an m_MuscleClip node then, which is why the last
    // test renames that node to be rid of it.
    motrix::ClipMuscleConstant* constant = nullptr;
    uint32_t constantSize = 0;
    StoredBindings bindings;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The reader's conversions depend on this number: version 4 data has its motion values
        // renamed, version 5 data does not.
        transfer.SetVersion(version);
        EngineString name = "Old";
        transfer.Transfer(name, "m_Name");
        // From version 6 the flag follows the name as a single byte, and the Align after it fills
        // up the rest of the four.
        if (version >= 6)
            transfer.Transfer(legacy, "m_Legacy");
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        if (storesAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        motrix::TransferConstantWithSize(constant, "m_MuscleClip", constantSize, "m_MuscleClipSize", arena, transfer);
        transfer.Transfer(bindings, "m_ClipBindingConstant");
    }
};

// The curve has no keys and no path, as the conversion under test looks at the class and the
// attribute.
FloatCurve CurveOn(int classID, const char* attribute)
{
    FloatCurve curve;
    curve.classID = classID;
    curve.attribute = attribute;
    return curve;
}

// Reads the older layout through the converting reader into a new clip.
void ReadOlder(OlderClip& older, AnimationClip& clip)
{
    // Tree and bytes come from the same object, so version and optional fields agree in both.
    // Changing the OlderClip between the two calls would make the tree describe other bytes.
    TypeTree tree;
    BuildTypeTree(older, tree);
    ReadObjectMatching(tree, WriteToBytes(older), clip);
}

// Copies the attribute names in curve order into standard strings, so that a whole list can be
// compared in one expectation.
std::vector<std::string> Attributes(AnimationClip& clip)
{
    std::vector<std::string> attributes;
    for (const FloatCurve& curve : clip.GetFloatCurves())
        attributes.push_back(curve.attribute.c_str());
    return attributes;
}
} // namespace

// The read has to consume exactly as many bytes as were laid out, and writing the clip has to
// return them unchanged. Together these catch a field that is missing, added or padded
// differently, even where ExpectStoredClip does not look at its value. The swapped bytes must give
// the same clip.
TEST(AnimationClipTransfer, ReadsHandWrittenBytesInEitherByteOrderAndWritesTheSameBytes)
{
    StoredClip stored;
    stored.constant = OneConstantCurve();
    const std::vector<uint8_t> native = ClipBytes(stored, false);
    ScopedObject<AnimationClip> clip;
    EXPECT_EQ(ReadObjectFromBytes(native, *clip), native.size());
    ExpectStoredClip(*clip);
    EXPECT_EQ(WriteObjectToBytes(*clip), native);

    const std::vector<uint8_t> swapped = ClipBytes(stored, true);
    ScopedObject<AnimationClip> swappedClip;
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(swapped, *swappedClip, kSerializeSwapBytes),
              swapped.size());
    ExpectStoredClip(*swappedClip);
}

// Broken curve data costs the clip its muscle clip and nothing else. The reader still has to
// consume the full byte count, or the bindings and events stored behind the muscle clip would be
// read from the wrong place.
TEST(AnimationClipTransfer, AConstantThatCannotBePlayedIsDroppedWithAnError)
{
    // A slot's curve past the curves; a stream key of a curve past the streamed count.
    StoredConstant pastCurves = OneConstantCurve();
    // OneConstantCurve has a single curve, so 0 is the last valid index and 1 the first that is
    // too high.
    pastCurves.indexArray[motrix::kRootTSlot + 1] = 1;
    StoredConstant pastStream = OneConstantCurve();
    // The key names curve 3, while a streamed count of 1 admits curve 0 alone.
    pastStream.stream = {0, 1, 3, 0, 0, 0, 0};
    pastStream.streamedCurves = 1;
    for (const StoredConstant& constant : {pastCurves, pastStream})
    {
        StoredClip stored;
        stored.constant = constant;
        ScopedObject<AnimationClip> clip;
        // Has to exist before the read, as the error is logged during it. Each pass has its own
        // capture, so the count of 1 holds for each bad clip separately.
        LogCapture console;
        const std::vector<uint8_t> bytes = ClipBytes(stored, false);
        EXPECT_EQ(ReadObjectFromBytes(bytes, *clip), bytes.size());
        EXPECT_EQ(clip->GetMuscleClip(), nullptr);
        // The stored stop time of 2 went with the dropped muscle clip.
        EXPECT_EQ(clip->GetAverageDuration(), 0.0f);
        EXPECT_EQ(console.Count("AnimationClip 'Wave' holds curve data that cannot be played"), 1) << console.Text();
        // The rest of the clip reads on.
        EXPECT_EQ(clip->GetEvents().size(), 1u);
        EXPECT_EQ(clip->GetMuscleClipSize(), 640u);
    }
}

TEST(AnimationClipTransfer, CompressedClipsStoreTheirRotationsCompressedAndReadThemBackInHundredths)
{
    for (bool compressed : {true, false})
    {
        ScopedObject<AnimationClip> clip;
        clip->SetCompressed(compressed);
        QuaternionCurve rotation;
        rotation.path = "Arm";
        for (float time : {0.0f, 0.5f, 1.005f})
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1)));
        clip->GetRotationCurves().push_back(rotation);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(*clip);
        // After the empty name and the three flags, the count of field 5.
        int32_t rotationCount;
        // Offset 8 is four bytes for the length of the empty name, three flag bytes and one byte
        // of padding. The bytes are in native order, so they can be copied straight into an
        // integer.
        memcpy(&rotationCount, bytes.data() + 8, 4);
        // A compressed clip writes its plain rotation list empty and puts the curve in the
        // compressed list, so the rotation is not stored twice.
        EXPECT_EQ(rotationCount, compressed ? 0 : 1);

        ScopedObject<AnimationClip> read;
        EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
        ASSERT_EQ(read->GetRotationCurves().size(), 1u) << compressed;
        const AnimationCurveQuat& curve = read->GetRotationCurves()[0].curve;
        ASSERT_EQ(curve.GetKeyCount(), 3);
        EXPECT_EQ(curve.GetKeys()[2].time, compressed ? 1.0f : 1.005f);
        EXPECT_EQ(read->GetRotationCurves()[0].path, "Arm");
        // A clip that never had a muscle clip writes a default one with its size.
        ASSERT_NE(read->GetMuscleClip(), nullptr);
        EXPECT_EQ(read->GetMuscleClipSize(), 0u);
        EXPECT_EQ(read->GetMuscleClip()->m_StopTime, 1.0f);
    }
}

// Builds the clip's type tree with and without the reference walk flag. The plain rotation curves
// and the bindings must appear in both trees; the compressed curves must be missing from the
// walk's tree.
TEST(AnimationClipTransfer, TheReferenceWalkLeavesTheCompressedCurvesOutOfTheTypeTree)
{
    for (uint32_t flags : {0u, uint32_t(kSerializeReferenceWalk)})
    {
        ScopedObject<AnimationClip> clip;
        clip->SetCompressed(true);
        TypeTree tree;
        // The builder is set up by hand because the flags have to be passed to it.
        TypeTreeBuilder builder(flags, tree, clip.object, sizeof(AnimationClip));
        clip->VirtualSerialize(builder);
        EXPECT_EQ(tree.GetNode(0).m_Version, 6);
        const std::string dump = DumpTypeTree(tree, 1);
        EXPECT_NE(dump.find("1 bool m_UseHighQualityCurve 1 0x4010\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("1 vector m_RotationCurves -1 0x8001\n"), std::string::npos) << dump;
        // Compares two truths: with flags 0 the name must be found, with the walk's flag it must
        // not. A plain check for absence would miss the first half.
        EXPECT_EQ(dump.find("m_CompressedRotationCurves") == std::string::npos, flags != 0) << dump;
        EXPECT_NE(dump.find("1 AnimationClipBindingConstant m_ClipBindingConstant -1 0x0\n"), std::string::npos);
    }
}

// Covers two conversions that depend on the version. Version 4 data has MotionT and MotionQ curves
// renamed to RootT and RootQ, unless a humanoid curve such as LeftFootT.x is among them. The
// legacy flag is worked out from the animation type below version 6 and read directly from then
// on.
TEST(AnimationClipTransfer, OlderLayoutsNameTheRootValuesAndTheLegacyFlagAsTheyDoNow)
{
    // Curves go in and attributes come out in the same order. In the first case two names must
    // survive: the second curve is on another class than Animator, and the third begins with a
    // small letter, so the match respects case.
    struct Case
    {
        int version;
        std::vector<FloatCurve> curves;
        std::vector<std::string> attributes;
    } cases[] = {
        {4,
         {CurveOn(ClassID::Animator, "MotionQ.w"), CurveOn(ClassID::MoxtarBehaviour, "MotionQ.w"),
          CurveOn(ClassID::Animator, "motionT.x"), CurveOn(ClassID::Animator, "MotionT.x")},
         {"RootQ.w", "MotionQ.w", "motionT.x", "RootT.x"}},
        // A human motion keeps its motion values.
        {4,
         {CurveOn(ClassID::Animator, "MotionQ.w"), CurveOn(ClassID::Animator, "LeftFootT.x")},
         {"MotionQ.w", "LeftFootT.x"}},
        {5, {CurveOn(ClassID::Animator, "MotionQ.w")}, {"MotionQ.w"}},
    };
    for (const Case& c : cases)
    {
        OlderClip older;
        older.version = c.version;
        older.floatCurves.assign(c.curves.begin(), c.curves.end());
        ScopedObject<AnimationClip> clip;
        ReadOlder(older, *clip);
        EXPECT_EQ(Attributes(*clip), c.attributes) << c.version;
    }

    // In version 5 a missing type or type 1 means legacy and type 2 does not. In version 6 the
    // stored flag decides alone: type 1 with a false flag is not legacy.
    struct LegacyCase
    {
        int version;
        bool storesAnimationType;
        int32_t animationType;
        bool legacy;
        bool expected;
    } legacyCases[] = {
        {5, false, 0, false, true}, {5, true, 2, false, false}, {5, true, 1, false, true},
        {6, true, 1, false, false}, {6, false, 0, true, true},
    };
    for (const LegacyCase& c : legacyCases)
    {
        OlderClip older;
        older.version = c.version;
        older.storesAnimationType = c.storesAnimationType;
        older.animationType = c.animationType;
        older.legacy = c.legacy;
        ScopedObject<AnimationClip> clip;
        ReadOlder(older, *clip);
        EXPECT_EQ(clip->IsLegacy(), c.expected) << c.version << " " << c.animationType;
    }
}

// Nine values of the muscle clip must turn into four bindings behind the stored one. Three
// position channels make one binding and four quaternion channels another, each on Transform;
// Speed and Turn get one each on Animator.
TEST(AnimationClipTransfer, TheConvertingReaderAddsABindingPerValueOfTheMuscleClip)
{
    OlderClip older;
    older.version = 6;
    GenericBinding stored;
    stored.path = 77;
    older.bindings.genericBindings.push_back(stored);
    older.constant = motrix::memory::NewRecord<motrix::ClipMuscleConstant>(&older.arena, 16);
    motrix::Clip* curves = motrix::memory::NewRecord<motrix::Clip>(&older.arena, 8);
    older.constant->m_Clip.Set(curves);
    motrix::OffsetArray<float>& constants = curves->m_ConstantClip.data;
    // Storage and count are set separately and have to agree: nine floats, one for each entry of
    // the value array made below.
    constants.m_Data.Set(static_cast<float*>(older.arena.Allocate(sizeof(float) * 9, 4)));
    constants.m_Count = 9;
    for (uint32_t i = 0; i < 9; ++i)
        constants[i] = 0.0f;
    motrix::ValueArrayConstant* binding = motrix::CreateValueArrayConstant(motrix::kFloatType, 9, older.arena);
    curves->m_Binding.Set(binding);
    // Grouped channels stand next to each other, X first: entries 0 to 2 are the position, 3 to 6
    // the rotation, 7 and 8 the two loose values.
    const uint32_t typeIDs[9] = {motrix::GetBuiltinValueID(motrix::kBuiltinPositionX),
                                 motrix::HashName("PositionY"),
                                 motrix::HashName("PositionZ"),
                                 motrix::GetBuiltinValueID(motrix::kBuiltinQuaternionX),
                                 motrix::HashName("QuaternionY"),
                                 motrix::HashName("QuaternionZ"),
                                 motrix::HashName("QuaternionW"),
                                 motrix::HashName("Speed"),
                                 motrix::HashName("Turn")};
    for (uint32_t i = 0; i < 9; ++i)
    {
        binding->m_ValueArray[i].m_TypeID = typeIDs[i];
        // Consecutive IDs show which value a binding was made from: position X has 100, quaternion
        // X 103, Speed 107 and Turn 108.
        binding->m_ValueArray[i].m_ID = 100 + i;
    }

    ScopedObject<AnimationClip> clip;
    ReadOlder(older, *clip);
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    const dynamic_array<GenericBinding>& bindings = clip->GetGenericBindings();
    ASSERT_EQ(bindings.size(), 5u);
    EXPECT_EQ(bindings[0].path, 77u) << "the stored bindings come first";
    // A Transform binding takes its path from the ID of its group's first channel, with attribute
    // 1 for position and 2 for rotation. An Animator binding has path 0 and carries the value's ID
    // as its attribute.
    struct Expected
    {
        uint32_t path;
        uint32_t attribute;
        int classID;
    } expected[] = {{100, 1, ClassID::Transform},
                    {103, 2, ClassID::Transform},
                    {0, 107, ClassID::Animator},
                    {0, 108, ClassID::Animator}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bindings[i + 1].path, expected[i].path) << i;
        EXPECT_EQ(bindings[i + 1].attribute, expected[i].attribute) << i;
        EXPECT_EQ(bindings[i + 1].classID, expected[i].classID) << i;
        EXPECT_EQ(bindings[i + 1].customType, 0) << i;
    }

    // Data without a muscle clip of its own holds none after reading.
    OlderClip without;
    without.version = 6;
    TypeTree tree;
    BuildTypeTree(without, tree);
    const std::vector<uint8_t> bytes = WriteToBytes(without);
    // Renaming the node makes the field one the clip does not know. The bytes stay as they are, so
    // the reader has to pass over them by following the tree.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        if (strcmp(TypeTreeIterator(&tree, i).Name(), "m_MuscleClip") == 0)
            tree.SetName(i, "m_Other");
    }
    ScopedObject<AnimationClip> bare;
    LogCapture console;
    ReadObjectMatching(tree, bytes, *bare);
    EXPECT_EQ(bare->GetMuscleClip(), nullptr);
    // A missing muscle clip is not an error, unlike one that cannot be played, so nothing may be
    // logged.
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}
