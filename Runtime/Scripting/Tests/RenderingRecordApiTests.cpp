/*
 * Checks small value records and native-backed classes of the rendering API through their
 * script-side types. The harmonics, bone weight and gradient key tests work on plain values, and
 * the directional light result is compared with the engine's own harmonics class. The culling
 * group and gradient tests create managed objects and look at the native pointer each one holds.
 * Culling handlers are plain functions that append to one static list, so the test empties that
 * list before the deliveries it counts.
 */
#include "Managed/OrvexEngine/CullingGroup.h"
#include "Managed/OrvexEngine/Gradient.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/SphericalHarmonicsL2.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::BoneWeight;
using OrvexEngine::CullingGroup;
using OrvexEngine::CullingGroupEvent;
using OrvexEngine::Rendering::SphericalHarmonicsL2;

using RecordApi = ScriptingTest;

// Coefficient i holds i + 1, so a value read back names its flat index: 27 can only come from
// index 26.
SphericalHarmonicsL2 Counting()
{
    SphericalHarmonicsL2 sh{};
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.Coefficients()[i] = float(i + 1);
    return sh;
}

TEST_F(RecordApi, HarmonicsIndexerChecksOnlyTheCombinedIndex)
{
    SphericalHarmonicsL2 sh = Counting();
    // The flat index is rgb * 9 + coefficient, here 2 * 9 + 8 = 26, which holds 27.
    EXPECT_EQ(sh.get_Item(2, 8), 27.0f) << "the last coefficient";
    // A coefficient above 8 runs on into the next channel: 0 * 9 + 10 = 10, the second green
    // value, which holds 11.
    EXPECT_EQ(sh.get_Item(0, 10), 11.0f) << "green coefficient 1";
    sh.set_Item(1, 0, -5.0f);
    EXPECT_EQ(sh.shg0, -5.0f);
    // The combined indices are 27, -1 and 27, just outside the range 0 to 26 on either side.
    for (auto [rgb, coefficient] : {std::pair{3, 0}, std::pair{0, -1}, std::pair{2, 9}})
        EXPECT_EQ(RaisedMessage([&] { sh.get_Item(rgb, coefficient); }), "IndexOutOfRangeException: Invalid index!")
            << rgb << ", " << coefficient;
}

TEST_F(RecordApi, HarmonicsArithmeticAndEquality)
{
    const SphericalHarmonicsL2 a = Counting();
    SphericalHarmonicsL2 b = Counting();
    EXPECT_TRUE(SphericalHarmonicsL2::op_Equality(a, b));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_TRUE(a.Equals(Moxtar::Box(b)));
    // A box of another type compares unequal instead of raising.
    EXPECT_FALSE(a.Equals(Moxtar::Box(OrvexEngine::Vector4{1, 2, 3, 4})));
    // The last field changes from 27 to 0.5, so both the comparison and the hash have to reach the
    // end of the record.
    b.shb8 = 0.5f;
    EXPECT_TRUE(SphericalHarmonicsL2::op_Inequality(a, b));
    EXPECT_NE(a.GetHashCode(), b.GetHashCode());

    // Each coefficient becomes c + 2c: the first is 1 + 2 = 3, the last 27 + 54 = 81.
    const SphericalHarmonicsL2 sum = SphericalHarmonicsL2::op_Addition(a, SphericalHarmonicsL2::op_Multiply(2.0f, a));
    EXPECT_EQ(sum.shr0, 3.0f);
    EXPECT_EQ(sum.shb8, 81.0f);
}

TEST_F(RecordApi, HarmonicsLightsGoThroughTheEngine)
{
    SphericalHarmonicsL2 sh = Counting();
    sh.Clear();
    EXPECT_TRUE(SphericalHarmonicsL2::op_Equality(sh, SphericalHarmonicsL2{}));

    // Ambient light goes into the first coefficient of a channel with its colour unscaled; shr1
    // stays zero.
    sh.AddAmbientLight({0.25f, 0.5f, 1.0f, 0.0f});
    EXPECT_EQ(sh.shr0, 0.25f);
    EXPECT_EQ(sh.shg0, 0.5f);
    EXPECT_EQ(sh.shb0, 1.0f);
    EXPECT_EQ(sh.shr1, 0.0f);

    sh.Clear();
    sh.AddDirectionalLight({0, 1, 0}, {1.0f, 0.5f, 0.25f, 1.0f}, 0.75f);
    ::SphericalHarmonicsL2 expected;
    // The script call's intensity is doubled and multiplied into the colour before the engine sees
    // it: 0.75 * 2 = 1.5, so green 0.5 becomes 0.75 and blue 0.25 becomes 0.375.
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1.5f, 0.75f, 0.375f, 1.5f));
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(sh.Coefficients()[i], expected.sh[i]) << i;
}

TEST_F(RecordApi, BoneWeightsCompareIndicesExactlyAndWeightsClosely)
{
    const BoneWeight a{0.5f, 0.25f, 0.25f, 0.0f, 3, 1, 4, 0};
    BoneWeight b = a;
    // The step is small enough for the operator's tolerance but many times the float spacing at
    // 0.25, so the stored value does differ and the exact comparison notices it.
    b.set_weight1(0.25f + 1e-6f);
    EXPECT_TRUE(BoneWeight::op_Equality(a, b));
    EXPECT_FALSE(a.Equals(Moxtar::Box(b))) << "Equals compares the weights exactly";
    EXPECT_TRUE(a.Equals(Moxtar::Box(a)));
    EXPECT_FALSE(a.Equals(Moxtar::Box(OrvexEngine::Vector4{0.5f, 0.25f, 0.25f, 0.0f})));
    // The weights are still close enough; one differing bone index alone makes the records
    // unequal.
    b.set_boneIndex3(1);
    EXPECT_TRUE(BoneWeight::op_Inequality(a, b));
    // 3 ^ (1 << 2) ^ (4 >> 2) ^ (0x3F000000 << 5) ^ (0x3E800000 << 4) ^ (0x3E800000 >> 4): bone
    // indices and weights each shifted their own way.
    EXPECT_EQ(a.GetHashCode(), 0x0BE80006);
    EXPECT_EQ(sizeof(BoneWeight), 32u);
}

// The list is a function's static because the handlers are bound by address as template arguments
// and have no object to keep results in.
std::vector<int32_t>& Delivered()
{
    static std::vector<int32_t> indices;
    return indices;
}

void Record(CullingGroupEvent event)
{
    Delivered().push_back(event.m_Index);
}

// RemoveSelf receives only the event, so it reaches its group through this pointer, which must be
// set before the events are sent.
CullingGroup* gSelfRemoving = nullptr;
void RemoveSelf(CullingGroupEvent event)
{
    Delivered().push_back(event.m_Index);
    gSelfRemoving->m_OnStateChanged = nullptr;
}

TEST_F(RecordApi, CullingGroupEventsReachTheHandlerInArrayOrder)
{
    Delivered().clear();
    CullingGroupEvent events[3] = {{7, 0, 1}, {8, 1, 0}, {9, 0, 1}};
    auto* group = Moxtar::New<CullingGroup>();
    // A missing handler is accepted when sending starts: the three events are dropped without an
    // exception.
    CullingGroup::SendEvents(group, events, 3); // no handler
    group->m_OnStateChanged = CullingGroup::StateChanged::Create<&Record>();
    CullingGroup::SendEvents(group, events, 0);
    EXPECT_TRUE(Delivered().empty());
    CullingGroup::SendEvents(group, events, 3);
    EXPECT_EQ(Delivered(), (std::vector<int32_t>{7, 8, 9}));

    // A handler that removes itself leaves nothing to call for the next event.
    Delivered().clear();
    gSelfRemoving = group;
    group->m_OnStateChanged = CullingGroup::StateChanged::Create<&RemoveSelf>();
    // SendEvents looks for a handler once at the start but reads the field again for each event.
    // Event 7 clears it, so the call for event 8 raises. Comparing rfind(text, 0) with 0 tests
    // that the message begins with the text.
    EXPECT_EQ(RaisedMessage([&] { CullingGroup::SendEvents(group, events, 3); }).rfind("NullReferenceException", 0),
              0u);
    EXPECT_EQ(Delivered(), (std::vector<int32_t>{7}));
    gSelfRemoving = nullptr;
    EXPECT_EQ(RaisedMessage([&] { CullingGroup::SendEvents(nullptr, events, 3); }).rfind("NullReferenceException", 0),
              0u);
}

TEST_F(RecordApi, AnUndisposedCullingGroupIsReportedWhenFinalized)
{
    auto* group = Moxtar::New<CullingGroup>();
    group->Finalize(); // nothing held: nothing to report
    EXPECT_EQ(m_Console.Text(), "");

    // Both ways release the native group, which leaves its list.
    group->m_Ptr = new ::CullingGroup;
    // With a native group still held, the finalizer logs the error, releases the group and clears
    // the pointer.
    group->Finalize();
    EXPECT_TRUE(m_Console.Contains("Culling group was not disposed. You have to call Dispose explicitly from the main "
                                   "thread. This will likely result in a crash."));
    EXPECT_EQ(group->m_Ptr, nullptr);

    group->m_Ptr = new ::CullingGroup;
    group->Dispose();
    EXPECT_EQ(group->m_Ptr, nullptr);
    // The pointer is already null, so a second Dispose has nothing to release.
    group->Dispose();
}

TEST_F(RecordApi, ANewGradientIsOpaqueWhiteOverTheWholeRange)
{
    auto* gradient = Moxtar::New<OrvexEngine::Gradient>();
    const auto* native = static_cast<const ::Gradient*>(gradient->m_Ptr);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->m_NumColorKeys, 2);
    EXPECT_EQ(native->m_NumAlphaKeys, 2);
    EXPECT_EQ(native->m_ColorTimes[1], 65535);
    EXPECT_EQ(native->m_AlphaTimes[1], 65535);
    EXPECT_EQ(native->m_Keys[0].r, 255);
    EXPECT_EQ(native->m_Keys[1].a, 255);
    // The finalizer frees the gradient and leaves the address, as it runs only once.
    gradient->Finalize();
    // Only the address is compared here; the gradient behind it is gone and must not be read.
    EXPECT_EQ(gradient->m_Ptr, native);
    gradient->m_Ptr = nullptr;

    OrvexEngine::GradientColorKey key{};
    key._ctor({1, 0, 0, 1}, 0.5f);
    EXPECT_EQ(key.time, 0.5f);
    EXPECT_EQ(key.color.r, 1.0f);
}
} // namespace
} // namespace ScriptingTests
