#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Asked for before start-up, as every static name of the engine is. No other
// name of this program is requested that early, so start-up hands the two
// ordinary ones the first two numbers of a fresh registry.
FastPropertyName gStaticFirst;
FastPropertyName gStaticTime;
FastPropertyName gStaticSecond;
const bool gStaticRequested = [] {
    gStaticFirst.Init("_StaticFirst");
    gStaticTime.Init("_Time");
    gStaticSecond.Init("_StaticSecond");
    return true;
}();

FastPropertyName Named(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

// Every test starts from an empty registry and leaves an empty one behind.
// Start-up resolves the names asked for before it only once, so that happens
// here before the first test, whichever test runs first (ctest runs each test
// in a process of its own).
struct FastPropertyNameTest : testing::Test
{
    void SetUp() override
    {
        static const bool earlyRequestsResolved = [] {
            InitializePropertyNameRegistry();
            return true;
        }();
        ASSERT_TRUE(earlyRequestsResolved);
        StartEmptyPropertyNameRegistry();
    }
    void TearDown() override { StartEmptyPropertyNameRegistry(); }
};
} // namespace

TEST_F(FastPropertyNameTest, StaticRequestsResolveAtStartupInRequestOrder)
{
    ASSERT_TRUE(gStaticRequested);
    EXPECT_EQ(gStaticFirst.index, 0);
    EXPECT_EQ(gStaticTime.index, int32_t(0x40000000 | 70));
    EXPECT_EQ(gStaticSecond.index, 1);
    // A number handed out outlives the registry's clean-up.
    CleanupPropertyNameRegistry();
    EXPECT_EQ(gStaticSecond.index, 1);
    InitializePropertyNameRegistry();
}

TEST_F(FastPropertyNameTest, BuiltinNamesGetFlaggedNumbers)
{
    struct Case
    {
        const char* name;
        uint32_t number;
        const char* readBack;
    } cases[] = {
        {"orvex_LightColor0", 0x40000000, "orvex_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000, "orvex_LightColor0"},
        {"glstate_light3_spotDirection", 0x40000000 | 19, "orvex_SpotDirection3"},
        {"_Time", 0x40000000 | 70, "_Time"},
        {"orvex_SpecCube1_ProbePosition", 0x40000000 | 115, "orvex_SpecCube1_ProbePosition"},
        {"orvex_MatrixV", 0x80000000, "orvex_MatrixV"},
        {"orvex_World2Shadow", 0x80000000 | 5, "_World2Shadow"},
        {"orvex_World2Shadow3", 0x80000000 | 8, "_World2Shadow3"},
        {"orvex_CameraInvProjection", 0x80000000 | 16, "orvex_CameraInvProjection"},
        {"white", 0xC0000000, "white"},
        {"_PlanarReflectionTex2", 0xC0000000 | 23, "_PlanarReflectionTex2"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName property = Named(c.name);
        EXPECT_EQ(uint32_t(property.index), c.number) << c.name;
        EXPECT_STREQ(property.GetName(), c.readBack) << c.name;
    }
}

TEST_F(FastPropertyNameTest, OrdinaryNamesAreNumberedInRegistrationOrder)
{
    // The per-draw matrices are not consulted, so they are ordinary names.
    const char* names[] = {"_MainTex", "glstate_matrix_mvp", "_Color", "_Object2World"};
    for (int i = 0; i < 4; ++i)
    {
        FastPropertyName property = Named(names[i]);
        EXPECT_EQ(property.index, i) << names[i];
        EXPECT_STREQ(property.GetName(), names[i]);
    }
    // A built-in in between takes no ordinary number.
    Named("_Time");
    EXPECT_EQ(Named("_Cutoff").index, 4);
}

TEST_F(FastPropertyNameTest, SameTextGivesTheSameNumberAndOneCopy)
{
    std::string text = "_EmissionColor";
    FastPropertyName first = Named(text.c_str());
    text[1] = 'X';
    FastPropertyName other = Named(text.c_str());
    text[1] = 'E';
    FastPropertyName again = Named(text.c_str());
    EXPECT_EQ(first, again);
    EXPECT_NE(first.index, other.index);
    // The registry keeps its own copy, not the caller's buffer.
    EXPECT_EQ(first.GetName(), again.GetName());
    EXPECT_NE(first.GetName(), text.c_str());
    text = "overwritten";
    EXPECT_STREQ(first.GetName(), "_EmissionColor");
}

TEST_F(FastPropertyNameTest, UnknownNumbersReadAsNotInitialized)
{
    Named("_MainTex");
    for (int32_t number : {-1, 1, 1000, int32_t(0x40000000 | 116), int32_t(0x80000000 | 17), int32_t(0xC0000000 | 24)})
    {
        FastPropertyName property;
        property.index = number;
        EXPECT_STREQ(property.GetName(), "<noninit>") << std::hex << number;
    }
}

TEST_F(FastPropertyNameTest, HashIsTheLow28BitsOfTheCRC)
{
    const char* text = "_MainTex";
    const uint32_t crc = CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
    EXPECT_EQ(FastPropertyName::HashName(text), crc & 0x0FFFFFFF);
    EXPECT_EQ(FastPropertyName::HashName("abc"), 0x352441C2u & 0x0FFFFFFF);
}

TEST_F(FastPropertyNameTest, FindByHashAnswersKnownNamesOnly)
{
    FastPropertyName color = Named("_Color");
    FastPropertyName time = Named("_Time");
    EXPECT_EQ(FastPropertyName::FindByHash(FastPropertyName::HashName("_Color")), color.index);
    EXPECT_EQ(FastPropertyName::FindByHash(FastPropertyName::HashName("_Time")), time.index);
    EXPECT_EQ(FastPropertyName::FindByHash(FastPropertyName::HashName("_NeverRegistered")), -1);

    CleanupPropertyNameRegistry();
    EXPECT_EQ(FastPropertyName::FindByHash(FastPropertyName::HashName("_Color")), -1);
    InitializePropertyNameRegistry();
}

TEST(FastPropertyNameEarlyRequests, QueueBeyondItsCapacityIsReportedAndLeavesTheHolderUninitialized)
{
    // Resolve whatever an earlier test left queued, then leave no registry:
    // every request is queued, and the queue holds 500.
    InitializePropertyNameRegistry();
    CleanupPropertyNameRegistry();
    std::vector<FastPropertyName> holders(501);
    std::vector<std::string> names;
    for (int i = 0; i < 501; ++i)
        names.push_back("_Early" + std::to_string(i));
    {
        LogCapture log;
        for (int i = 0; i < 501; ++i)
            holders[size_t(i)].Init(names[size_t(i)].c_str());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("'_Early500' stays uninitialised"));
    }

    InitializePropertyNameRegistry();
    EXPECT_EQ(holders[0].index, 0);
    EXPECT_EQ(holders[499].index, 499);
    EXPECT_STREQ(holders[499].GetName(), "_Early499");
    EXPECT_EQ(holders[500].index, -1);
    StartEmptyPropertyNameRegistry();
}
