/*
 * Checks how built-in resources are found by class and name, read from a redirected file and
 * destroyed again. The fixture writes a small built-in file, points the persistent manager at it
 * and fills the table, so each request runs from table row to instance ID to loaded object. A
 * failed request shows up as null plus a log line, which the tests count. One test stands outside
 * that fixture because it needs the state before the table is filled.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <cstring>
#include <set>

namespace
{
// Builds the exact text that the log captures are searched for, so its wording has to stay equal
// to the message logged for a failed request.
std::string NotLoaded(const char* name)
{
    return std::string("The resource ") + name + " could not be loaded from the resource file!";
}

// A built-in file with a few of the table's objects under their identifiers,
// reached through the name the table uses.
class BuiltinResourceTest : public ResourcesTest
{
protected:
    // The base set-up has to come first, because WriteFile needs the temporary folder and the
    // redirect needs the persistent manager. WriteFile destroys the assets after writing them, so
    // whatever a test later gets back was read from the file.
    void SetUp() override
    {
        ResourcesTest::SetUp();
        const std::string path = WriteFile("builtin", {
                                                          {17, CreateAsset(ClassID::Shader, "error")},
                                                          {10001, CreateAsset(ClassID::Texture2D, "soft")},
                                                          {10100, CreateAsset(ClassID::Material, "arial material")},
                                                          {10102, CreateAsset(ClassID::Font, "arial font")},
                                                          {10103, CreateAsset(ClassID::Texture2D, "arial texture")},
                                                          // Stored under a class the table does not name for it.
                                                          {68, CreateAsset(ClassID::Texture2D, "not a shader")},
                                                      });
        // The temporary folder differs from test to test, so the redirect is set anew each time,
        // before anything is requested.
        GetPersistentManager()->SetPathRedirect(BuiltinResourceManager::kResourcePath, path.c_str());
        GetBuiltinResourceManager().InitializeResources();
    }
    // Unloading goes before the base tear-down, which destroys the persistent manager the
    // resources were loaded through.
    void TearDown() override
    {
        GetBuiltinResourceManager().UnloadAllResources();
        ResourcesTest::TearDown();
    }
};
} // namespace

TEST_F(BuiltinResourceTest, TheTableHoldsOneRowPerNameAndClassInLookupOrder)
{
    const std::vector<BuiltinResourceManager::Resource>& rows = GetBuiltinResourceManager().GetResources();
    // Pins the size of the table, so adding or removing a row means changing this number too.
    ASSERT_EQ(rows.size(), 71u);
    std::set<InstanceID> ids;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        ids.insert(rows[i].instanceID);
        if (i > 0)
        {
            // Names are compared by bytes, and rows of equal name by rising class ID. Both
            // comparisons are strict, so a repeated pair of name and class fails here as well as a
            // misplaced row.
            const int order = strcmp(rows[i - 1].name, rows[i].name);
            EXPECT_TRUE(order < 0 || (order == 0 && rows[i - 1].classID < rows[i].classID)) << rows[i].name;
        }
        // Looking up every row by its own key shows that the search reaches each position,
        // including the first, the last and rows that share a name.
        EXPECT_EQ(GetBuiltinResourceManager().GetResourceInstanceID(rows[i].classID, rows[i].name), rows[i].instanceID);
    }
    // The set drops duplicates, so equal sizes mean that no two rows share an instance ID.
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_FALSE(ids.contains(0));
}

TEST_F(BuiltinResourceTest, ObjectsAreReadOnFirstUseAndServedLiveAfterwards)
{
    // Asking for the ID alone must not load the object, which the null result of the live lookup
    // below confirms.
    const InstanceID errorShaderID =
        GetBuiltinResourceManager().GetResourceInstanceID(ClassID::Shader, "Internal-ErrorShader.shader");
    EXPECT_EQ(FindLiveObject(errorShaderID), nullptr);

    Object* errorShader = ResourceManager::GetBuiltinResource(ClassID::Shader, "Internal-ErrorShader.shader");
    ASSERT_NE(errorShader, nullptr);
    EXPECT_STREQ(errorShader->GetName(), "error");
    // The same pointer and a single entry in gLoadedAssets together show that the second request
    // did not read the file again.
    EXPECT_EQ(ResourceManager::GetBuiltinResource(ClassID::Shader, "Internal-ErrorShader.shader"), errorShader);
    EXPECT_EQ(gLoadedAssets.size(), 1u);
}

TEST_F(BuiltinResourceTest, OnlyAnObjectOfTheClassAskedForOrADerivedOneIsServed)
{
    struct Case
    {
        int classID;
        const char* name;
        const char* expected; // the object's name, or null for the message
    };
    // Soft.psd is served for Texture as well as Texture2D, since the stored class derives from the
    // one asked for, but not for Shader. Arial.ttf names three objects, and the class alone picks
    // among material, font and texture. The lower-case arial.ttf fails because names are matched
    // with their case.
    const Case cases[] = {
        {ClassID::Texture, "Soft.psd", "soft"},
        {ClassID::Texture2D, "Soft.psd", "soft"},
        {ClassID::Shader, "Soft.psd", nullptr},
        {ClassID::Material, "Arial.ttf", "arial material"},
        {ClassID::Font, "Arial.ttf", "arial font"},
        {ClassID::Texture2D, "Arial.ttf", "arial texture"},
        {ClassID::Font, "arial.ttf", nullptr},
        {ClassID::Shader, "UI/UI-Default.shader", nullptr},
        // In the table but not in the file.
        {ClassID::Mesh, "Cube.fbx", nullptr},
        // The stored object is not of the row's class.
        {ClassID::Shader, "Internal-Clear.shader", nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.name << " as class " << test.classID);
        // A new capture for each case keeps the message of one failing lookup out of the count of
        // the next.
        LogCapture log;
        Object* object = ResourceManager::GetBuiltinResource(test.classID, test.name);
        if (test.expected != nullptr)
        {
            // The assertion ends the test on null, before the name is read through the pointer.
            ASSERT_NE(object, nullptr);
            EXPECT_STREQ(object->GetName(), test.expected);
            EXPECT_TRUE(log.Lines().empty());
        }
        else
        {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(log.Count(NotLoaded(test.name)), 1);
        }
    }
}

TEST_F(BuiltinResourceTest, UnloadingDestroysTheLoadedObjectsAndEmptiesTheTable)
{
    Object* soft = ResourceManager::GetBuiltinResource(ClassID::Texture2D, "Soft.psd");
    ASSERT_NE(soft, nullptr);
    // The ID is taken while the object lives; after unloading, the pointer dangles and only the ID
    // can still be used to ask whether the object exists.
    const InstanceID softID = soft->GetInstanceID();

    GetBuiltinResourceManager().UnloadAllResources();
    EXPECT_EQ(FindLiveObject(softID), nullptr);
    EXPECT_TRUE(GetBuiltinResourceManager().GetResources().empty());
    LogCapture log;
    // With the table emptied, a request that succeeded above now ends in null and one message.
    EXPECT_EQ(ResourceManager::GetBuiltinResource(ClassID::Texture2D, "Soft.psd"), nullptr);
    EXPECT_EQ(log.Count(NotLoaded("Soft.psd")), 1);
}

// Before graphics start-up fills the table only a few names are looked up at
// all; the others give nothing, without a message. The table is filled once
// per process, so the test runs in a process of its own.
TEST_F(ResourcesTest, BeforeTheTableIsFilledOnlyTheEarlyNamesAreLookedUp)
{
    // A true result ends the body here, so the steps below run only where it is false, in the
    // process of its own.
    if (RunTestInFreshProcess())
        return;
    const std::string path = WriteFile(
        "builtin", {{17, CreateAsset(ClassID::Shader, "error")}, {10001, CreateAsset(ClassID::Texture2D, "soft")}});
    GetPersistentManager()->SetPathRedirect(BuiltinResourceManager::kResourcePath, path.c_str());
    // Everything up to the fill depends on this state, so the test stops at once if the table
    // already serves all names.
    ASSERT_FALSE(GetBuiltinResourceManager().ServesAllResources());
    {
        LogCapture log;
        EXPECT_EQ(ResourceManager::GetBuiltinResource(ClassID::Shader, "Internal-ErrorShader.shader"), nullptr);
        EXPECT_TRUE(log.Lines().empty());
        // An early name is looked up, and the empty table has no row for it.
        EXPECT_EQ(ResourceManager::GetBuiltinResource(ClassID::Texture2D, "Soft.psd"), nullptr);
        EXPECT_EQ(log.Count(NotLoaded("Soft.psd")), 1);
    }
    InitializeBuiltinResources();
    // The request that gave null without a message before the fill now loads the object, so the
    // earlier miss was not remembered.
    Object* errorShader = ResourceManager::GetBuiltinResource(ClassID::Shader, "Internal-ErrorShader.shader");
    ASSERT_NE(errorShader, nullptr);
    EXPECT_STREQ(errorShader->GetName(), "error");
    // The plain ResourcesTest tear-down does not unload built-in resources, so this test does it
    // itself.
    GetBuiltinResourceManager().UnloadAllResources();
}
