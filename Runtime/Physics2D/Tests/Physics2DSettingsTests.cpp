/*
 * Checks how the 2D physics settings are laid out, read, clamped and turned into the record that
 * GetPhysics2DTuning returns. Several tests fill a small stored struct, describe it with a type
 * tree, write it to bytes and let the converting reader match the fields by name into a real
 * settings object. Reading fills the object's fields; Reset or AwakeAfterLoad carries them into
 * the tuning record. That record is reached through a free function, so a test applies its own
 * settings before reading it.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Some stored fields with the values a test chooses; the converting reader
// leaves the others as they are. Version 1 named the query flags differently.
struct StoredPhysics2DSettings
{
    int version = 2;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    float maxTranslationSpeed = 100.0f;
    float minPenetrationForPenalty = 0.01f;
    float timeToSleep = 0.5f;
    bool queriesHitTriggers = false;
    bool queriesStartInColliders = false;
    bool changeStopsCallbacks = true;
    // Kept apart from version, so a test that imitates an older file has to set both: version
    // picks the two query keys, this one the callback key.
    const char* changeStopsName = "m_ChangeStopsCallbacks";
    // One word per layer, one bit per other layer. A set bit means the pair collides, so 32 words
    // of 0xFFFFFFFF ignore no pair.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        transfer.Transfer(maxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(minPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(timeToSleep, "m_TimeToSleep");
        transfer.Transfer(queriesHitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(queriesStartInColliders,
                          version == 1 ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(changeStopsCallbacks, changeStopsName);
        // Three one-byte flags come before this, so one padding byte brings the matrix count back
        // to a four-byte boundary.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// The tree and the bytes come from the same struct, so they agree. Nothing is clamped or applied
// here: a caller that wants the tuning record must call AwakeAfterLoad afterwards.
void ReadStored(StoredPhysics2DSettings& stored, Physics2DSettings& settings)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), settings);
}

TEST(Physics2DSettingsTest, TypeTreeHasTheStoredLayout)
{
    ScopedObject<Physics2DSettings> settings;
    settings->Reset();
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(Physics2DSettings), tree);
    EXPECT_STREQ(tree.Root().Type(), "Physics2DSettings");
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    // Each row gives depth, type, name, byte size and flags. A size of -1 marks the vector and its
    // Array, whose length varies with their content. A moved or renamed field shows up here. With
    // 32 matrix words the record takes 80 + 128 = 208 bytes.
    EXPECT_EQ(DumpTypeTree(tree, 3), "1 Vector2f m_Gravity 8 0x200000\n"
                                     "2 float x 4 0x200000\n"
                                     "2 float y 4 0x200000\n"
                                     "1 PPtr<PhysicsMaterial2D> m_DefaultMaterial 12 0x0\n"
                                     "2 int m_FileID 4 0x1\n"
                                     "2 SInt64 m_PathID 8 0x1\n"
                                     "1 int m_VelocityIterations 4 0x0\n"
                                     "1 int m_PositionIterations 4 0x0\n"
                                     "1 float m_VelocityThreshold 4 0x0\n"
                                     "1 float m_MaxLinearCorrection 4 0x0\n"
                                     "1 float m_MaxAngularCorrection 4 0x0\n"
                                     "1 float m_MaxTranslationSpeed 4 0x0\n"
                                     "1 float m_MaxRotationSpeed 4 0x0\n"
                                     "1 float m_MinPenetrationForPenalty 4 0x0\n"
                                     "1 float m_BaumgarteScale 4 0x0\n"
                                     "1 float m_BaumgarteTimeOfImpactScale 4 0x0\n"
                                     "1 float m_TimeToSleep 4 0x0\n"
                                     "1 float m_LinearSleepTolerance 4 0x0\n"
                                     "1 float m_AngularSleepTolerance 4 0x0\n"
                                     "1 bool m_QueriesHitTriggers 1 0x0\n"
                                     "1 bool m_QueriesStartInColliders 1 0x0\n"
                                     "1 bool m_ChangeStopsCallbacks 1 0x4000\n"
                                     "1 vector m_LayerCollisionMatrix -1 0x1\n"
                                     "2 Array Array -1 0x1\n"
                                     "3 int size 4 0x1\n"
                                     "3 unsigned int data 4 0x1\n");
    // Gravity, reference, two ints, eleven floats, three bools and a padding byte, count and 32 words.
    EXPECT_EQ(WriteObjectToBytes(*settings).size(), 8u + 12 + 2 * 4 + 11 * 4 + 4 + 4 + 32 * 4);
}

TEST(Physics2DSettingsTest, TuningRecordStartsAtTheLibraryValuesBeforeSettingsApply)
{
    // What a shape made before the settings are applied reads.
    const Physics2DTuning start;
    // Angles are in radians: 0.13962635 is 8 degrees and 0.034906588 is 2 degrees. Each squared
    // limit belongs to the value before it: 100 * 100 = 10000, and 157.07964 * 157.07964 is about
    // 24674.01. The comparison is exact, so the literals carry full float precision.
    const float expected[] = {0.01f,      1.0f, 0.2f,  0.13962635f, 100.0f, 10000.0f,    157.07964f,
                              24674.012f, 0.2f, 0.75f, 0.5f,        0.01f,  0.034906588f};
    // Pairs with expected by position, so a new tuning value needs its entry at the same place in
    // both arrays.
    const float actual[] = {start.linearSlop,           start.velocityThreshold,  start.maxLinearCorrection,
                            start.maxAngularCorrection, start.maxTranslation,     start.maxTranslationSquared,
                            start.maxRotation,          start.maxRotationSquared, start.baumgarte,
                            start.toiBaumgarte,         start.timeToSleep,        start.linearSleepTolerance,
                            start.angularSleepTolerance};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "tuning value " << i;
}

TEST(Physics2DSettingsTest, ResetStoresTheDefaultTuningRecordWithAnglesInRadians)
{
    ScopedObject<Physics2DSettings> settings;
    settings->Reset();
    const Physics2DTuning& tuning = GetPhysics2DTuning();
    // One float step below the 0.13962635 of the starting record, though both are 8 degrees. The
    // exact comparison tells them apart, so the two literals are not interchangeable.
    EXPECT_EQ(tuning.maxAngularCorrection, 0.13962634f);
    EXPECT_EQ(tuning.maxRotation, 6.2831855f);
    EXPECT_FLOAT_EQ(tuning.maxRotationSquared, 39.47842f);
    EXPECT_EQ(tuning.maxTranslation, 100.0f);
    EXPECT_EQ(tuning.maxTranslationSquared, 10000.0f);
    EXPECT_EQ(tuning.linearSlop, 0.01f);
    EXPECT_EQ(tuning.toiBaumgarte, 0.75f);
    EXPECT_FLOAT_EQ(tuning.angularSleepTolerance, 2.0f * 0.017453292f);
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    EXPECT_EQ(settings->GetGravity().y, -9.81f);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(4, 9));
}

TEST(Physics2DSettingsTest, ConsistencyCheckKeepsIterationsAndTuningValuesInRange)
{
    struct Case
    {
        int32_t velocityIterations, positionIterations;
        float maxTranslation, minPenetration, timeToSleep;
        int32_t expectedVelocity, expectedPosition;
        float expectedTranslation, expectedSlop, expectedSleep;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the first row 0 and -4 iterations rise to 1, a speed of 1e9 drops to 1000000, a
    // penetration of 5 drops to 1 and a sleep time of 0 rises to 0.0001. The second row lies
    // inside the limits and must come back unchanged. In the third, NaN has to end at the lower
    // limit; comparisons with NaN are false, so the order of the operands in a clamp decides this.
    const Case cases[] = {
        {0, -4, 1e9f, 5.0f, 0.0f, 1, 1, 1000000.0f, 1.0f, 0.0001f},
        {3, 2, 50.0f, 0.5f, 2.0f, 3, 2, 50.0f, 0.5f, 2.0f},
        {1, 1, nan, 0.0f, -1.0f, 1, 1, 0.0001f, 0.0001f, 0.0001f},
    };
    for (const Case& test : cases)
    {
        StoredPhysics2DSettings stored;
        stored.velocityIterations = test.velocityIterations;
        stored.positionIterations = test.positionIterations;
        stored.maxTranslationSpeed = test.maxTranslation;
        stored.minPenetrationForPenalty = test.minPenetration;
        stored.timeToSleep = test.timeToSleep;
        ScopedObject<Physics2DSettings> settings;
        ReadStored(stored, *settings);
        // Order matters: the check limits the fields, and the awake then carries them into the
        // tuning record read below, where minPenetrationForPenalty arrives as linearSlop.
        settings->CheckConsistency();
        settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(settings->GetVelocityIterations(), test.expectedVelocity);
        EXPECT_EQ(settings->GetPositionIterations(), test.expectedPosition);
        const Physics2DTuning& tuning = GetPhysics2DTuning();
        EXPECT_EQ(tuning.maxTranslation, test.expectedTranslation);
        EXPECT_EQ(tuning.linearSlop, test.expectedSlop);
        EXPECT_EQ(tuning.timeToSleep, test.expectedSleep);
    }
}

TEST(Physics2DSettingsTest, OlderKeysFillTheQueryAndCallbackFlags)
{
    struct Case
    {
        int version;
        const char* changeStopsName;
    };
    for (const Case& test : {Case{1, "m_DeleteStopsCallbacks"}, Case{2, "m_ChangeStopsCallbacks"}})
    {
        StoredPhysics2DSettings stored;
        stored.version = test.version;
        stored.changeStopsName = test.changeStopsName;
        ScopedObject<Physics2DSettings> settings;
        settings->Reset();
        ReadStored(stored, *settings);
        EXPECT_FALSE(settings->GetQueriesHitTriggers());
        EXPECT_FALSE(settings->GetQueriesStartInColliders());
        EXPECT_TRUE(settings->GetChangeStopsCallbacks());
    }
}

TEST(Physics2DSettingsTest, LayerQueryReadsTheStoredMatrixAndReportsLayersOutOfRange)
{
    StoredPhysics2DSettings stored;
    // Clears bit 31 of word 0, giving 0x7FFFFFFF, so layer 0 ignores layer 31.
    stored.matrix[0] = ~(1u << 31);
    // Cuts the matrix to the rows of layers 0 and 1. The row of layer 31 is then not stored, and
    // the query for (31, 0) still has to answer false: it goes by the row of its first argument
    // and does not mirror the pair.
    stored.matrix.resize(2);
    ScopedObject<Physics2DSettings> settings;
    ReadStored(stored, *settings);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(0, 31));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(31, 0));

    for (auto [a, b] : {std::pair{0, 32}, std::pair{-1, 0}})
    {
        LogCapture console;
        EXPECT_FALSE(settings->GetIgnoreLayerCollision(a, b));
        EXPECT_EQ(console.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
        EXPECT_EQ(console.Levels(), std::vector<int>{kConsoleError});
        EXPECT_FALSE(console.Contains("Physics2DSettings.cpp")) << "the error names no file";
    }
}
} // namespace
