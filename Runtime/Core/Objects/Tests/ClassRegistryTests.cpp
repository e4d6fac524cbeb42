/*
 * Compares the class registry with the static class tables: derivation, enumeration of derived
 * classes, name and ID lookups, object creation and callbacks that add classes later. Most tests
 * only query the registry, so it has to be filled before they run. The last one adds callbacks and
 * initialises the registry again, which changes state of the whole process; a guard object clears
 * the callbacks when that test ends. Objects made by a test enter the global instance ID map and
 * are deleted by the same test.
 */
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Behaviour/Tests/TestBehaviour.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(ClassRegistryTest, DerivationFollowsTheBaseChain)
{
    // A registered class counts as derived from itself, as {224, 224} and {0, 0} show, but 7 has
    // no record and so {7, 7} is false. The relation has a direction: {224, 4} holds and {4, 224}
    // does not. Unknown IDs such as -1 and 1000 have to answer false instead of failing.
    struct Case
    {
        int classID, baseClassID;
        bool derived;
    } cases[] = {
        {224, 4, true},  {224, 2, true}, {224, 224, true}, {4, 224, false},  {1, 2, false},    {89, 27, true},
        {89, 130, true}, {95, 8, true},  {104, 9, true},   {104, 6, false},  {0, 0, true},     {7, 7, false},
        {7, 0, false},   {-1, 0, false}, {321, 0, false},  {1000, 2, false}, {2, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDerivedFrom(c.classID, c.baseClassID), c.derived) << c.classID << " from " << c.baseClassID;
}

TEST(ClassRegistryTest, FindAllDerivedClassesListsAscendingAndSkipsAbstract)
{
    // The behaviour class of this program's tests is registered with the engine's.
    std::vector<int> concrete;
    // With true, abstract classes are dropped: 8, 53, 180 and 320 appear only in the second list.
    FindAllDerivedClasses(8, concrete, true);
    EXPECT_EQ(concrete, (std::vector<int>{20, 81, 82, 92, 95, 114, 124, 223, 225, TestBehaviour::kClassID}));

    std::vector<int> all;
    FindAllDerivedClasses(8, all, false);
    // The queried class itself belongs to the result, hence the leading 8. The order is ascending,
    // so TestBehaviour::kClassID has to lie between 225 and 320 for this list to hold.
    EXPECT_EQ(all,
              (std::vector<int>{8, 20, 53, 81, 82, 92, 95, 114, 124, 180, 223, 225, TestBehaviour::kClassID, 320}));
}

TEST(ClassRegistryTest, EveryTableClassIsRegisteredWithItsNameBaseAndAbstractFlag)
{
    for (size_t i = 0; i < kClassTableSize; ++i)
    {
        const ClassTableEntry& entry = kClassTable[i];
        const ClassRecord* record = FindClassRecord(entry.classID);
        // An assertion that ends the test, because the next lines dereference the record.
        ASSERT_NE(record, nullptr) << entry.name;
        EXPECT_STREQ(record->name, entry.name);
        EXPECT_EQ(record->isAbstract, entry.isAbstract) << entry.name;
        // The table marks an entry without a base by a negative number, while GetBaseClassID
        // answers 0 for it.
        EXPECT_EQ(GetBaseClassID(entry.classID), entry.baseClassID < 0 ? 0 : entry.baseClassID) << entry.name;
        EXPECT_EQ(ClassNameToID(entry.name), entry.classID);
    }
    // The 68 classes of the build and the shader variant collection, which the
    // graphics settings' preloaded references load from the data.
    std::vector<int> listed;
    for (const ClassTableEntry& entry : kClassTable)
        listed.push_back(entry.classID);
    // The table need not be in ascending order. Sorting keeps duplicates, so a row entered twice
    // would fail the comparison as well.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int>{0,   1,   2,   3,   4,   5,   6,   8,   9,   11,  13,  18,  19,  20,
                                        21,  25,  27,  28,  30,  43,  47,  48,  49,  53,  55,  56,  74,  78,
                                        81,  82,  83,  84,  89,  91,  92,  93,  94,  95,  98,  104, 114, 115,
                                        116, 117, 124, 128, 129, 130, 141, 142, 147, 149, 150, 155, 157, 180,
                                        198, 207, 212, 213, 222, 223, 224, 225, 258, 271, 300, 313, 320}));
}

TEST(ClassRegistryTest, ProceduralClassesStayOutOfTheRegistry)
{
    // This program installs no registrar for them.
    for (const ClassTableEntry& entry : kUnregisteredClassTable)
    {
        EXPECT_EQ(FindClassRecord(entry.classID), nullptr) << entry.name;
        EXPECT_STREQ(ClassIDToName(entry.classID), "");
        EXPECT_EQ(ClassNameToID(entry.name), -1);
        // Without a record even the test of a class against itself fails, unlike for registered
        // classes.
        EXPECT_FALSE(IsDerivedFrom(entry.classID, entry.classID)) << entry.name;
    }
    std::vector<int> textures;
    // Enumeration has to agree with the lookups above: an unregistered class must not turn up
    // among the classes derived from Texture.
    FindAllDerivedClasses(ClassID::Texture, textures, false);
    EXPECT_EQ(textures, (std::vector<int>{27, 28, 84, 89, 117}));
}

TEST(ClassRegistryTest, NameLookups)
{
    EXPECT_EQ(ClassNameToID("Transform"), 4);
    // Each lookup has its own answer for a miss: -1 for a name, an empty string for an ID, and 0
    // for a base. The 0 is ambiguous, since the root class 0 gives it too.
    EXPECT_EQ(ClassNameToID("Light"), -1);
    EXPECT_STREQ(ClassIDToName(7), "");
    EXPECT_STREQ(ClassIDToName(142), "AssetBundle");
    EXPECT_EQ(GetBaseClassID(224), 4);
    EXPECT_EQ(GetBaseClassID(0), 0);
    EXPECT_EQ(GetBaseClassID(7), 0);
    EXPECT_EQ(FindClassRecord(0)->base, nullptr);
    // A class without a factory cannot be instantiated, which is why creating class 0 gives null
    // in the next test.
    EXPECT_EQ(FindClassRecord(0)->factory, nullptr);
}

TEST(ClassRegistryTest, CreateObjectOfClass)
{
    // Three reasons for a null result: the root has no factory, 7 is not registered, and
    // GlobalGameManager is abstract.
    EXPECT_EQ(CreateObjectOfClass(0, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectOfClass(7, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectOfClass(GlobalGameManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);

    Object* object = CreateObjectOfClass(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    // Passing 0 as the instance ID asks for a run-time ID, which is negative and even. The
    // remainder of a negative odd number is -1 in C++, so comparing with 0 tells the two apart.
    EXPECT_LT(object->GetInstanceID(), 0);
    EXPECT_EQ(object->GetInstanceID() % 2, 0);
    EXPECT_EQ(PPtrToObject(object->GetInstanceID()), object);
    EXPECT_STREQ(GetObjectClassName(*object), "EditorExtension");
    EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
    DeleteObject(object);

    Object* transform = CreateObjectOfClass(ClassID::Transform, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetClassID(), ClassID::Transform);
    EXPECT_LT(transform->GetInstanceID(), 0);
    EXPECT_EQ(InstanceIDToObject(transform->GetInstanceID(), false), transform);
    DeleteObject(transform);
}

TEST(ClassRegistryTest, CreateWithGivenInstanceIDHonoursTheMode)
{
    // In this mode the object gets its ID but is not yet in the map, so FindLiveObject(5002)
    // misses it until RegisterWithInstanceIDLocked is called.
    Object* loaded =
        CreateObjectOfClass(EditorExtension::kClassID, 5002, kMemBaseObject, kCreateObjectFromLoadingThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 5002);
    EXPECT_EQ(loaded->GetRegisteredClassID(), EditorExtension::kClassID);
    EXPECT_EQ(FindLiveObject(5002), nullptr);
    Object::RegisterWithInstanceIDLocked(loaded);
    EXPECT_EQ(FindLiveObject(5002), loaded);
    DeleteObject(loaded);
    EXPECT_EQ(FindLiveObject(5002), nullptr);

    // The no-lock mode registers the object at once, so no separate step is needed before the
    // lookup.
    Object* unlocked = CreateObjectOfClass(EditorExtension::kClassID, 5004, kMemBaseObject, kCreateObjectDefaultNoLock);
    EXPECT_EQ(FindLiveObject(5004), unlocked);
    DeleteObject(unlocked);
}

namespace
{
// The callbacks are plain functions without a context argument, so they report through these
// globals. The test resets both counters first, which keeps a repeated run correct.
int gRegisterCalls = 0;
// Has room for one call each of InitFirst and InitSecond, so each may run only once per test.
int gInitOrder[2];
int gInitCount = 0;

// Enters the registry through a callback instead of a table row. Its ID must not collide with the
// table, where 300 is followed by 313.
struct TestRecordedClass : EditorExtension
{
    static constexpr int kClassID = 310;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "TestRecordedClass";
    static constexpr bool kIsAbstract = false;
    using EditorExtension::EditorExtension;
    int GetClassID() const override { return kClassID; }
};

void RegisterTestRecordedClass()
{
    ++gRegisterCalls;
    RegisterObjectClass<TestRecordedClass>();
}
void InitSecond()
{
    gInitOrder[gInitCount++] = 311;
}
void InitFirst()
{
    gInitOrder[gInitCount++] = 310;
}
// Reuses ID 4 under another name, so that the registry has to choose between two records.
void RegisterDuplicateOfTransform()
{
    RegisterClass(4, 2, "NotTransform", 8, nullptr, true);
}
// The callback table lives as long as the process: the test's entries are
// overwritten with no functions when it ends, so that later passes and a
// repeated run find them unregistered (each overwrite reports the duplicate,
// into the test's capture). Running the initialise callbacks also ran the
// engine classes' own: the behaviour managers made there go again, as the
// tests that need them make their own.
struct ForgetTestClassCallbacks
{
    ~ForgetTestClassCallbacks()
    {
        for (int classID : {310, 311, 312})
            RegisterClassCallbacks(classID, nullptr);
        DestroyBehaviourManagers();
    }
};
} // namespace

TEST(ClassRegistryTest, LaterClassesAndCallbacks)
{
    gRegisterCalls = 0;
    gInitCount = 0;
    LogCapture console;
    // Must be declared after the capture: locals are destroyed in reverse order, so the guard's
    // duplicate reports still land in the capture.
    ForgetTestClassCallbacks forget;
    // 311 is added before 310 on purpose: the initialise callbacks are expected in order of class
    // ID, not in order of registration.
    RegisterClassCallbacks(311, nullptr, &InitSecond);
    RegisterClassCallbacks(310, &RegisterTestRecordedClass, &InitFirst);
    RegisterClassCallbacks(312, &RegisterDuplicateOfTransform);
    // Runs the register callbacks, here for 310 and 312. The initialise callbacks wait for
    // RunClassInitCallbacks.
    InitializeClassRegistry();
    EXPECT_EQ(gRegisterCalls, 1);
    EXPECT_TRUE(IsDerivedFrom(310, 18));
    EXPECT_FALSE(IsDerivedFrom(310, 2));
    // The first registration of an ID stays.
    EXPECT_STREQ(ClassIDToName(4), "Transform");
    EXPECT_EQ(ClassNameToID("NotTransform"), -1);

    RunClassInitCallbacks();
    ASSERT_EQ(gInitCount, 2);
    EXPECT_EQ(gInitOrder[0], 310);
    EXPECT_EQ(gInitOrder[1], 311);

    // The rejected second record for ID 4 did not cause this message. A second callback entry for
    // the same ID does, as the next call shows.
    EXPECT_FALSE(console.Contains("already registered"));
    RegisterClassCallbacks(310, &RegisterTestRecordedClass);
    EXPECT_TRUE(console.Contains("ClassID: 310 is already registered. ClassID's have to be unique"));
}
