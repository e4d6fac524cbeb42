/*
 * Tests the manager that identifies files by path name, and what the rest of the engine sees as it
 * comes and goes. Names map to indices counted up from 0, with ASCII letter case ignored, and
 * external references go through the same kind of lookup. The fixture creates a manager per test,
 * while the lifetime test creates and destroys its own so that it can look at the state before and
 * after.
 */
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class PathNamePersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Creation comes first: until then GetPersistentManager returns null.
        CreatePathNamePersistentManager();
        m_Manager = GetPersistentManager();
    }
    void TearDown() override { DestroyTestPersistentManager(); }

    PersistentManager* m_Manager = nullptr;
};
} // namespace

TEST_F(PathNamePersistentManagerTest, NamesDifferingInLetterCaseShareOneIndexAndKeepTheFirstSpelling)
{
    ASSERT_NE(nullptr, m_Manager);
    EXPECT_EQ(0, m_Manager->InsertPathName("Assets/Level0", true));
    EXPECT_EQ(1, m_Manager->InsertPathName("sharedassets0.assets", true));
    // Asking to add a name that is known under another spelling returns the old index and does not
    // rename the entry.
    EXPECT_EQ(0, m_Manager->InsertPathName("ASSETS/level0", true));
    EXPECT_EQ(0, m_Manager->InsertPathName("assets/level0", false));
    EXPECT_EQ("Assets/Level0", m_Manager->GetPathName(0));
    EXPECT_EQ(EngineString("sharedassets0.assets"), m_Manager->GetPathNameAsEngineString(1));
}

TEST_F(PathNamePersistentManagerTest, UnknownNamesGetAnIndexOnlyWhenAskedTo)
{
    // A failed lookup leaves no trace: the repeat fails too, and index 0 is still free for the
    // next name.
    EXPECT_EQ(-1, m_Manager->InsertPathName("mainData", false));
    EXPECT_EQ(-1, m_Manager->InsertPathName("mainData", false));
    EXPECT_EQ(0, m_Manager->InsertPathName("level1", true));
    EXPECT_EQ(1, m_Manager->InsertPathName("mainData", true));
    // The empty name is an ordinary name.
    EXPECT_EQ(-1, m_Manager->InsertPathName("", false));
    EXPECT_EQ(2, m_Manager->InsertPathName("", true));
    // Only ASCII letters are folded.
    EXPECT_EQ(3, m_Manager->InsertPathName("\xC3\x84", true));
    // Differs from the name above only in a byte that is no ASCII letter, so it counts as a
    // different, unknown name.
    EXPECT_EQ(-1, m_Manager->InsertPathName("\xC3\xA4", false));
}

TEST_F(PathNamePersistentManagerTest, ExternalReferencesAreKnownByTheirPathNameAlone)
{
    ExternalFileReference first;
    first.m_PathName = "Library/Orvex Default Resources";
    first.m_Type = 0;
    ExternalFileReference second = first;
    second.m_PathName = "library/orvex default resources";
    // Type and GUID are set apart on purpose. The lookup still yields index 0, so neither takes
    // part in the match.
    second.m_Type = 3;
    second.m_GUID.data[0] = 7;
    EXPECT_EQ(-1, m_Manager->InsertExternalReference(first, false));
    EXPECT_EQ(0, m_Manager->InsertExternalReference(first, true));
    EXPECT_EQ(0, m_Manager->InsertExternalReference(second, false));
}

// The object model reaches the manager only while it exists (destroying by ID
// makes it forget the ID's location); the matching reader's converters live
// as long as the manager.
TEST(PersistentManagerLifetime, ObjectModelAndConvertersReachTheManagerOnlyWhileItLives)
{
    EXPECT_EQ(nullptr, GetPersistentManager());
    CreatePathNamePersistentManager();
    PersistentManager* manager = GetPersistentManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_NE(nullptr, FindTypeConverter("int", "float"));
    const InstanceID id = manager->InstanceIDFromPathAndLocalID("sharedassets0.assets", 5);
    ObjectLocation location;
    // Confirms the location exists before the destroy call, so that its absence afterwards is down
    // to that call.
    ASSERT_TRUE(manager->LookupFileLocation(id, location));
    DestroyObjectByInstanceID(id);
    EXPECT_FALSE(manager->LookupFileLocation(id, location));

    DestroyPersistentManager();
    EXPECT_EQ(nullptr, GetPersistentManager());
    EXPECT_EQ(0u, TypeConverterCount());
    // The same calls must cope without a manager: the ID resolves to no object and is not
    // loadable.
    DestroyObjectByInstanceID(id);
    EXPECT_EQ(nullptr, PPtrToObject(id));
    EXPECT_FALSE(IsInstanceIDLoadable(id));
    // Destroying the manager emptied the converter registry, which outlives this test in the
    // process, so the defaults are put back for whatever runs next.
    RegisterDefaultTypeConverters();
}
