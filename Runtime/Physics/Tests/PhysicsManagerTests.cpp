/*
 * Checks how the physics manager reads stored settings, which values it corrects or ignores, and
 * what a reset brings back. A StoredPhysicsSettings object is filled, turned into bytes and read
 * into a manager by the binary or the converting reader, and then the getters are compared. The
 * outcome also depends on two pieces of global state, whether the kit counts as loaded and the
 * table of renamed fields, so tests that change them put them back before they end.
 */
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Marks the kit as loaded or not for one scope. The destructor sets it to not loaded instead of
// restoring the earlier state, so an inner instance would also end the effect of an outer one.
struct ScopedKit
{
    explicit ScopedKit(bool loaded) { SetPhysicsKitLoaded(loaded); }
    ~ScopedKit() { SetPhysicsKitLoaded(false); }
};

// Reads the stored settings with the binary reader or the converting reader.
void Read(StoredPhysicsSettings& stored, PhysicsManager& manager, bool matching)
{
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    if (!matching)
    {
        ReadObjectFromBytes(bytes, manager);
        return;
    }
    // The converting reader needs the layout of the bytes, so the tree is built from the same
    // stored object, with the version and key names the test gave it.
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, bytes, manager);
}

TEST(PhysicsManagerTest, TypeTreeHasTheStoredLayout)
{
    ScopedObject<PhysicsManager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(PhysicsManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "PhysicsManager");
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    // Each dumped line holds depth, type, name, byte size and flags. The size is -1 where it
    // depends on the element count, as for the matrix vector and its array.
    EXPECT_EQ(DumpTypeTree(tree, 3), "1 Vector3f m_Gravity 12 0x200800\n"
                                     "2 float x 4 0x200800\n"
                                     "2 float y 4 0x200800\n"
                                     "2 float z 4 0x200800\n"
                                     "1 PPtr<PhysicMaterial> m_DefaultMaterial 12 0x800\n"
                                     "2 int m_FileID 4 0x801\n"
                                     "2 SInt64 m_PathID 8 0x801\n"
                                     "1 float m_BounceThreshold 4 0x800\n"
                                     "1 float m_SleepThreshold 4 0x0\n"
                                     "1 float m_DefaultContactOffset 4 0x0\n"
                                     "1 int m_SolverIterationCount 4 0x0\n"
                                     "1 bool m_QueriesHitTriggers 1 0x0\n"
                                     "1 bool m_EnableAdaptiveForce 1 0x4000\n"
                                     "1 vector m_LayerCollisionMatrix -1 0x1\n"
                                     "2 Array Array -1 0x1\n"
                                     "3 int size 4 0x1\n"
                                     "3 unsigned int data 4 0x1\n");
    // Gravity, reference, five words, two bools and their padding, count and 32 words.
    EXPECT_EQ(WriteObjectToBytes(*manager).size(), 12u + 12 + 4 * 4 + 4 + 4 + 32 * 4);
}

TEST(PhysicsManagerTest, KitBoundSettingsAreTakenAndCheckedOnlyWithAKit)
{
    struct Case
    {
        int32_t storedIterations;
        float storedOffset;
        int expectedIterations;
        float expectedOffset;
        bool reported;
    };
    // Iterations are held between 1 and 100: 0 becomes 1, 250 becomes 100 and 7 stays. A contact
    // offset of zero or less is replaced by 0.01 and reported, while 0.02 is taken as stored.
    const Case cases[] = {
        {0, 0.02f, 1, 0.02f, false},
        {250, 0.0f, 100, 0.01f, true},
        {7, -1.0f, 7, 0.01f, true},
    };
    for (bool matching : {false, true})
    {
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.storedIterations);
            // The kit has to be loaded before the read, because that is when the kit-bound values
            // are taken or passed over.
            ScopedKit kit(true);
            StoredPhysicsSettings stored;
            stored.solverIterationCount = test.storedIterations;
            stored.contactOffset = test.storedOffset;
            ScopedObject<PhysicsManager> manager;
            LogCapture console;
            Read(stored, *manager, matching);
            EXPECT_EQ(manager->GetSolverIterationCount(), test.expectedIterations);
            EXPECT_EQ(manager->GetDefaultContactOffset(), test.expectedOffset);
            // The test sets none of the values checked from here on, apart from the report count.
            // They come from the initial values of StoredPhysicsSettings, which differ from the
            // manager's own defaults (0.5 against 0.005 here, 3 against 2 for the bounce
            // threshold), so a field that was not read would show.
            EXPECT_EQ(manager->GetSleepThreshold(), 0.5f);
            EXPECT_EQ(console.Count("The default contact offset must be greater than zero"), test.reported ? 1 : 0);
            EXPECT_EQ(manager->GetBounceThreshold(), 3.0f);
            EXPECT_EQ(manager->GetGravity().y, -1.0f);
            EXPECT_FALSE(manager->GetQueriesHitTriggers());
            EXPECT_TRUE(manager->GetEnableAdaptiveForce());
        }
    }
}

TEST(PhysicsManagerTest, WithoutAKitTheKitBoundSettingsKeepTheirDefaultsSilently)
{
    StoredPhysicsSettings stored;
    stored.solverIterationCount = 250;
    // With a kit, this offset would be reported and the 250 iterations cut to 100. Without one,
    // neither value is looked at, so the log stays empty and the defaults 0.01 and 6 remain.
    stored.contactOffset = 0.0f;
    ScopedObject<PhysicsManager> manager;
    LogCapture console;
    Read(stored, *manager, false);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    EXPECT_EQ(manager->GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    // The bounce threshold does not depend on the kit, so the stored 3 arrives instead of the
    // default 2.
    EXPECT_EQ(manager->GetBounceThreshold(), 3.0f);
}

// The misspelled bounce threshold key is known once the class initialisation,
// which runs before any data is read, registered it.
TEST(PhysicsManagerTest, OlderKeysFillTheCurrentFields)
{
    StoredPhysicsSettings stored;
    stored.version = 1;
    stored.bounceName = "m_BounceTreshold";
    stored.bounceThreshold = 5.0f;
    // Leaves only the engine's own renames in the table, so that an earlier registration of the
    // misspelled key cannot make the first read succeed.
    ClearRenamedFields();
    RegisterEngineRenamedFields();
    {
        ScopedObject<PhysicsManager> unrenamed;
        Read(stored, *unrenamed, true);
        // The key matches no known field here, so the stored 5 is dropped and the default 2 stays.
        EXPECT_EQ(unrenamed->GetBounceThreshold(), 2.0f);
    }
    PhysicsManager::InitializeClass();
    ScopedObject<PhysicsManager> manager;
    Read(stored, *manager, true);
    PhysicsManager::CleanupClass();
    // The rename table is global. It is rebuilt before the checks, so later tests find the
    // engine's renames even if a check below fails.
    ClearRenamedFields();
    RegisterEngineRenamedFields();
    EXPECT_FALSE(manager->GetQueriesHitTriggers());
    EXPECT_EQ(manager->GetBounceThreshold(), 5.0f);
}

TEST(PhysicsManagerTest, LayerQueryReadsTheFirstLayersWordAndReportsLayersOutOfRange)
{
    StoredPhysicsSettings stored;
    // Clears bit 5 in the word of layer 3 only. The pair (3, 5) is then ignored while (5, 3),
    // which is looked up in word 5, still collides; the query does not make the matrix symmetric.
    stored.matrix[3] &= ~(1u << 5);
    ScopedObject<PhysicsManager> manager;
    Read(stored, *manager, false);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(31, 31));

    // One step past each end of the range, and a bad number in either position. The answer is then
    // false, meaning not ignored, with a single message for each query.
    for (auto [a, b] : {std::pair{32, 0}, std::pair{0, 32}, std::pair{-1, 0}})
    {
        LogCapture console;
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(a, b));
        EXPECT_EQ(console.Count("layer numbers must be between 0 and 31"), 1);
    }
}

TEST(PhysicsManagerTest, StoredMatricesOfAnotherSizeAreCompletedWithCollidingLayers)
{
    // No words, too few and too many all end as 32. With two zero words, layer 1 collides with
    // nothing while layer 31 gets a filled-in word and collides; with 40, the first 32 are kept
    // and the rest are cut off.
    for (size_t words : {size_t(0), size_t(2), size_t(40)})
    {
        StoredPhysicsSettings stored;
        stored.matrix.assign(words, 0);
        ScopedObject<PhysicsManager> manager;
        Read(stored, *manager, true);
        ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
        // Stored words are kept: they let no layer collide.
        EXPECT_EQ(manager->GetIgnoreLayerCollision(1, 1), words > 1);
        EXPECT_EQ(manager->GetIgnoreLayerCollision(31, 0), words > 31);
    }
}

TEST(PhysicsManagerTest, ResetRestoresGravityAndIterationsOnlyWithAKit)
{
    StoredPhysicsSettings stored;
    stored.matrix[0] = 0x5;
    ScopedObject<PhysicsManager> manager;
    Read(stored, *manager, false);

    manager->Reset();
    // Without a kit the stored gravity survives the reset.
    EXPECT_EQ(manager->GetGravity().y, -1.0f);

    ScopedKit kit(true);
    stored.solverIterationCount = 9;
    // The first read had no kit and left the kit-bound settings at their defaults. Reading again
    // with the kit loaded brings in 9 iterations and the 0.5 sleep threshold, so the checks below
    // can tell a reset value from a kept one.
    Read(stored, *manager, false);
    manager->Reset();
    EXPECT_EQ(manager->GetGravity().y, -9.81f);
    EXPECT_EQ(manager->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    // The other settings and the existing matrix words stay.
    EXPECT_EQ(manager->GetSleepThreshold(), 0.5f);
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[0], 0x5u);
    EXPECT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
}
} // namespace
