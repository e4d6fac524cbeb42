/*
 * Checks the MoxtarManager: its table between native class IDs and script classes, its assembly
 * images, its ordered set of script references, and its stored form. Most tests create an extra
 * manager beside the fixture's m_Manager, feed it bytes, and delete it again. MainDataTest adds a
 * file system and a persistent manager so that a manager can be written to a real file and loaded
 * back, which opens its assemblies and looks up the common classes and methods. Creating a manager
 * takes over the global context slot, so the order of creating and deleting matters.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ScriptingManagerTests
{
using namespace BridgeScripts;
using Moxtar::TypeOf;

namespace
{
class ScriptingManagerTest : public BridgeTest
{
protected:
    // The caller owns the manager and must release it with DeleteObject. Only the assembly names
    // are set here; images are opened later by LoadAssemblies or when the manager awakes.
    MoxtarManager* NewManager(std::vector<EngineString> assemblyNames)
    {
        auto* manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames(std::move(assemblyNames));
        return manager;
    }

    // Returns the IDs in the set's own iteration order, so comparing with a vector checks the
    // ordering as well as the contents.
    static std::vector<InstanceID> ScriptIDs(const MoxtarManager& manager)
    {
        std::vector<InstanceID> ids;
        for (const PPtr<MoxtarScript>& script : manager.GetScripts())
            ids.push_back(script.GetInstanceID());
        return ids;
    }

    // The stored form of a manager holding the given script references, in
    // the given order, and no assembly names.
    static std::vector<uint8_t> StoredScripts(std::vector<InstanceID> ids)
    {
        return CollectWrittenBytes(0, [&](BinaryObjectWriter& writer) {
            // Duplicates and order are written exactly as given, which the manager's own writer
            // cannot do because it writes from a set. For {30, 10, 30} the bytes hold the count 3,
            // three references, and then 0 for the names.
            int32_t count = int32_t(ids.size());
            writer.TransferBasicData(count);
            for (InstanceID& id : ids)
                writer.TransferPPtrInstanceID(id);
            int32_t names = 0;
            writer.TransferBasicData(names);
        });
    }
};

TEST_F(ScriptingManagerTest, ClassTableGivesEachNativeClassItsOwnOrNearestScriptClass)
{
    // The field exact tells whether the script class also maps back to this class ID.
    struct Case
    {
        int classID;
        ScriptClass* tableEntry;
        bool exact;
    };
    const Case cases[] = {
        {ClassID::Object, TypeOf<EngineObject>(), true},
        {ClassID::Transform, TypeOf<EngineTransform>(), true},
        {ClassID::Component, TypeOf<EngineComponent>(), true},
        // A class without a script class of its own takes its nearest base's.
        {ClassID::RectTransform, TypeOf<EngineTransform>(), false},
        {ClassID::TagManager, TypeOf<EngineObject>(), false},
        // OrvexEngine.Mesh is no engine object class: Mesh is served by Object.
        {ClassID::Mesh, TypeOf<EngineObject>(), false},
        {ClassID::AudioClip, TypeOf<EngineAudioClip>(), true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(ClassIDToName(test.classID));
        EXPECT_EQ(m_Manager->ScriptClassForClassID(test.classID), test.tableEntry);
        // The way back is only checked for exact entries. RectTransform, for example, is served by
        // EngineTransform, but that class maps back to Transform.
        if (test.exact)
        {
            EXPECT_EQ(m_Manager->ClassIDForExactScriptClass(test.tableEntry), test.classID);
        }
    }
    EXPECT_EQ(m_Manager->ClassIDForExactScriptClass(TypeOf<MeshLookalike>()), -1);
    EXPECT_EQ(m_Manager->ClassIDForExactScriptClass(TypeOf<Derived>()), -1) << "a game class";
    EXPECT_EQ(m_Manager->ClassIDForExactScriptClass(nullptr), -1);
    // IDs beyond the table and negative ones must give null instead of reading outside it.
    EXPECT_EQ(m_Manager->ScriptClassForClassID(100000), nullptr);
    EXPECT_EQ(m_Manager->ScriptClassForClassID(-1), nullptr);
}

TEST_F(ScriptingManagerTest, OneImagePerAssemblyNameWithNullForAnEmptyOrMissingOne)
{
    // Empty and absent names keep their positions, so an assembly's index stays equal to its index
    // in the name list: Game.dll is 2 although slot 1 has no image.
    MoxtarManager* manager = NewManager({"OrvexEngine.dll", "", "Game.dll", "Absent.dll"});
    manager->LoadAssemblies();
    ASSERT_EQ(manager->GetAssemblyCount(), 4);
    EXPECT_EQ(manager->AssemblyImage(0), Moxtar::Image::Find("OrvexEngine.dll"));
    EXPECT_EQ(manager->AssemblyImage(1), nullptr);
    EXPECT_EQ(manager->AssemblyImage(2), Moxtar::Image::Find("Game.dll"));
    EXPECT_EQ(manager->AssemblyImage(3), nullptr);
    // Index 4 is one past the end and gives null, just like a slot without an image.
    EXPECT_EQ(manager->AssemblyImage(4), nullptr);
    EXPECT_EQ(manager->AssemblyIndexOfImage(Moxtar::Image::Find("Game.dll")), 2);
    // Slots 1 and 3 both hold null, and the search returns the lower one.
    EXPECT_EQ(manager->AssemblyIndexOfImage(nullptr), 1) << "the first matching position";
    EXPECT_EQ(manager->AssemblyIndexOfImage(ScriptCorlibImage()), -1);
    DeleteObject(manager);
}

TEST_F(ScriptingManagerTest, TheNewestManagerTakesTheContextSlotAndLeavesItWhenDestroyed)
{
    MoxtarManager* manager = NewManager({});
    EXPECT_EQ(GetMoxtarManager(), manager);
    DeleteObject(manager);
    // The slot becomes null and does not fall back to the fixture's manager, which still exists.
    EXPECT_EQ(GetMoxtarManager(), nullptr);
}

TEST_F(ScriptingManagerTest, ReadingTheSameScriptTwiceKeepsOneOrderedReference)
{
    MoxtarManager* manager = NewManager({"Kept.dll"});
    // The ID 30 is stored twice but kept once, and the IDs come out in ascending order.
    ReadObjectFromBytes(StoredScripts({30, 10, 30}), *manager);
    EXPECT_EQ(ScriptIDs(*manager), (std::vector<InstanceID>{10, 30}));
    EXPECT_TRUE(manager->GetAssemblyNames().empty()) << "reading replaces the names";
    ReadObjectFromBytes(StoredScripts({20}), *manager);
    EXPECT_EQ(ScriptIDs(*manager), (std::vector<InstanceID>{20})) << "reading clears the set first";
    ReadObjectFromBytes(StoredScripts({30, 10, 30}), *manager);

    // Written back: the set's size, then each element as its ID and a path ID of 0.
    EXPECT_EQ(WriteObjectToBytes(*manager), StoredScripts({10, 30}));
    DeleteObject(manager);
}

TEST_F(ScriptingManagerTest, RemappingScriptReferencesKeepsTheSetOrdered)
{
    struct Swap : GenerateIDFunctor
    {
        // Maps 10 to 50 and 30 to 20 and leaves other IDs alone, so that the remapped IDs no
        // longer follow the old order.
        InstanceID GenerateInstanceID(InstanceID id, uint32_t) override { return id == 10 ? 50 : id == 30 ? 20 : id; }
    } swap;
    MoxtarManager* manager = NewManager({});
    ReadObjectFromBytes(StoredScripts({10, 30, 40}), *manager);
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&swap);
    manager->VirtualSerialize(remapper);
    // The set {10, 30, 40} is remapped to 50, 20, 40. Changing the elements in place would leave
    // them in that order and break the ordered set, so it has to be rebuilt as {20, 40, 50}.
    EXPECT_EQ(ScriptIDs(*manager), (std::vector<InstanceID>{20, 40, 50}));
    EXPECT_EQ(manager->GetScripts().count(PPtr<MoxtarScript>(20)), 1u) << "lookups follow the new order";
    DeleteObject(manager);
}

TEST_F(ScriptingManagerTest, StoredLayoutAndConvertingRead)
{
    MoxtarManager* manager = NewManager({"OrvexEngine.dll", "Game.dll"});
    ReadObjectFromBytes(StoredScripts({8, 6}), *manager);
    // The read above stored an empty name list, so the names have to be set again before the
    // manager is written.
    manager->SetAssemblyNames({"OrvexEngine.dll", "Game.dll"});

    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(MoxtarManager), tree);
    std::string layout;
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        // Each node becomes one line, indented by one space per depth level, so a failure shows
        // the whole tree as readable text.
        TypeTreeIterator node(&tree, i);
        layout += std::string(node.Node().m_Depth, ' ') + node.Type() + " " + node.Name() + " v" +
                  std::to_string(node.Node().m_Version) + "\n";
    }
    // The text pins the stored format: a change in a field's name, type, order or version fails
    // here. Each script reference is stored as a file ID followed by a 64-bit path ID.
    EXPECT_EQ(layout, "MoxtarManager Base v2\n"
                      " set m_Scripts v1\n"
                      "  Array Array v1\n"
                      "   int size v1\n"
                      "   PPtr<MoxtarScript> data v1\n"
                      "    int m_FileID v1\n"
                      "    SInt64 m_PathID v1\n"
                      " vector m_AssemblyNames v1\n"
                      "  Array Array v1\n"
                      "   int size v1\n"
                      "   string data v1\n"
                      "    Array Array v1\n"
                      "     int size v1\n"
                      "     char data v1\n");

    MoxtarManager* copy = NewManager({});
    // The bytes are read with the help of the type tree instead of the direct reader used
    // elsewhere in these tests. The references were stored as {8, 6} and come out ordered.
    ReadObjectMatching(tree, WriteObjectToBytes(*manager), *copy);
    EXPECT_EQ(ScriptIDs(*copy), (std::vector<InstanceID>{6, 8}));
    EXPECT_EQ(copy->GetAssemblyNames(), manager->GetAssemblyNames());
    DeleteObject(copy);
    DeleteObject(manager);
}

// A script world with every class and method the engine looks up by name:
// what the script code does not define yet is added, as an empty class or a
// method without a body, to the engine assembly (lookups do not go by
// assembly name).
void CompleteTheScriptWorld()
{
    // The assembly parameter is unnamed because it is ignored: a class is looked for in the core
    // library first, then in the engine image. Anything added goes to the engine image, where a
    // later list entry with the same name finds it again instead of adding a second one.
    auto classIn = [](const char*, const char* nameSpace, const char* name) {
        Moxtar::Image* image = Moxtar::Image::Get("OrvexEngine.dll");
        Moxtar::Class* klass = ScriptClassFromName(ScriptCorlibImage(), nameSpace, name);
        if (klass == nullptr)
            klass = image->FindClass(nameSpace, name);
        if (klass == nullptr)
        {
            klass = new Moxtar::Class(image, nameSpace, name);
            image->AddClass(klass);
        }
        return klass;
    };
// The class list is a macro that applies its argument to every entry. Here an entry expands to a
// single classIn call, so Member and Required are unused.
#define ADD_COMMON_CLASS(Member, Required, Assembly, NameSpace, Name) classIn(Assembly, NameSpace, Name);
    COMMON_SCRIPTING_CLASS_LIST(ADD_COMMON_CLASS)
#undef ADD_COMMON_CLASS
    classIn("OrvexEngine.dll", "OrvexEngine", "SerializePrivateVariables");
    classIn("OrvexEngine.dll", "OrvexEngine", "FormerlySerializedAsAttribute");
// The braces give each expansion its own klass variable, so the macro can be repeated within one
// function. A method is added only if the class has none of that name, which keeps the real script
// methods in place.
#define ADD_COMMON_METHOD(Member, Required, Assembly, NameSpace, ClassName, MethodName)                                \
    {                                                                                                                  \
        Moxtar::Class* klass = classIn(Assembly, NameSpace, ClassName);                                                \
        if (!ScriptClassFindMethod(klass, MethodName, -1))                                                             \
            klass->m_Methods.push_back(Moxtar::Method{MethodName, klass, nullptr, {}, true, false, {}, nullptr});      \
    }
    COMMON_SCRIPTING_METHOD_LIST(ADD_COMMON_METHOD)
#undef ADD_COMMON_METHOD
}

// Adds what loading from disk needs: a file system, the asynchronous reader, a persistent manager
// and a temporary folder that lasts for one test.
class MainDataTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvex-scripting-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // The manager goes first, while the persistent manager still exists. Setting the pointer
        // to null keeps the base TearDown from seeing a deleted object.
        DeleteObject(m_Manager);
        m_Manager = nullptr;
        DestroyTestPersistentManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        ScriptingManagerTest::TearDown();
    }

    std::string m_Folder;
};

TEST_F(MainDataTest, LoadedManagerOpensItsAssembliesAndFindsEveryCommonClassAndMethod)
{
    // This has to happen before the load, because the lookups run while the loaded manager awakes.
    CompleteTheScriptWorld();
    const std::string path = m_Folder + "/mainData";
    {
        MoxtarManager* stored = NewManager({"OrvexEngine.dll", "Game.dll"});
        SerializedFileWriter writer;
        // The local ID 1 given here is the one the load below asks for.
        writer.AddObject(1, *stored);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        DeleteObject(stored);
    }
    // The fixture's manager has to go before the load, so that the check after it proves that the
    // loaded manager took the empty context slot.
    DeleteObject(m_Manager);
    ASSERT_EQ(GetMoxtarManager(), nullptr);

    // Drops earlier output, so the search for "Unable to find" covers only the messages of this
    // load.
    m_Console.Clear();
    Object* loaded = PPtrToObject(GetPersistentManager()->InstanceIDFromPathAndLocalID(path.c_str(), 1));
    ASSERT_NE(loaded, nullptr);
    m_Manager = static_cast<MoxtarManager*>(loaded);
    EXPECT_EQ(GetMoxtarManager(), m_Manager);
    EXPECT_EQ(m_Manager->GetAssemblyCount(), 2);
    EXPECT_EQ(m_Manager->AssemblyImage(1), Moxtar::Image::Find("Game.dll"));
    EXPECT_FALSE(m_Console.Contains("Unable to find")) << m_Console.Text();

    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
// Expands to one check per list entry and names the missing class on failure, so new entries in
// the list are covered without a change here.
#define EXPECT_COMMON_CLASS(Member, Required, Assembly, NameSpace, Name) EXPECT_NE(common.Member, nullptr) << Name;
    COMMON_SCRIPTING_CLASS_LIST(EXPECT_COMMON_CLASS)
#undef EXPECT_COMMON_CLASS
#define EXPECT_COMMON_METHOD(Member, Required, Assembly, NameSpace, ClassName, MethodName)                             \
    EXPECT_TRUE(common.Member) << ClassName << "." << MethodName;
    COMMON_SCRIPTING_METHOD_LIST(EXPECT_COMMON_METHOD)
#undef EXPECT_COMMON_METHOD
    EXPECT_NE(common.serializePrivateVariables, nullptr);
    EXPECT_NE(common.formerlySerializedAsAttribute, nullptr);
    EXPECT_EQ(common.engineImage, Moxtar::Image::Find("OrvexEngine.dll"));
    EXPECT_EQ(common.floatSingleArray, ScriptArrayClass(TypeOf<float>(), 1));
    // The stack trace method must come from the real script class and not from an added stub,
    // since the log check below needs its output.
    EXPECT_EQ(common.extractStackTrace.method->m_Class, TypeOf<StackTraceUtility>());

    // The class table is built and the log carries script stack traces.
    EXPECT_EQ(m_Manager->ClassIDForExactScriptClass(TypeOf<EngineTransform>()), ClassID::Transform);
    m_Console.Clear();
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    // The script's trace has to follow the message directly, before the log's own text that starts
    // with a bracket.
    ErrorString("with a trace");
    EXPECT_TRUE(m_Console.Contains("with a trace\nTrace\n[")) << m_Console.Text();
}

TEST_F(MainDataTest, EachMissingRequiredEntryIsReportedOnceAndOptionalOnesSilently)
{
    // The script world is not completed here, so required entries are really missing. The manager
    // also never passes through a file: AwakeAfterLoad is called directly and does the lookups.
    MoxtarManager* manager = NewManager({"Game.dll"});
    m_Console.Clear();
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Each count must be exactly 1: 0 would mean that a missing required entry went unnoticed, and
    // 2 that it was looked up or reported twice.
    EXPECT_EQ(m_Console.Count("Unable to find type [OrvexEngine.dll]OrvexEngine.MoxtarBehaviour\n"), 1);
    EXPECT_EQ(m_Console.Count("Unable to find type [OrvexEngine.dll]OrvexEngine.SocialPlatforms.GameCenter."
                              "GcScoreData\n"),
              1);
    EXPECT_EQ(m_Console.Count("Unable to find method OnBeforeSerialize in "
                              "[OrvexEngine.dll]OrvexEngine.ISerializationCallbackReceiver\n"),
              1);
    EXPECT_EQ(m_Console.Count("Moxtar Class SerializePrivateVariables couldn't be found!"), 1);
    // Entries that are not required must leave no message, so these names may not appear anywhere
    // in the log.
    EXPECT_FALSE(m_Console.Contains("Vector2"));
    EXPECT_FALSE(m_Console.Contains("FormerlySerializedAsAttribute"));
    EXPECT_FALSE(m_Console.Contains("ONetStaticUpdate"));
    EXPECT_FALSE(m_Console.Contains("type [mscorlib.dll]")) << "the core library holds its classes";
    // A missing class leaves a null pointer and does not stop the remaining lookups, as the string
    // class found next to it shows. Code that uses such a member has to expect null.
    EXPECT_EQ(manager->GetCommonScriptingClasses().moxtarBehaviour, nullptr);
    EXPECT_EQ(manager->GetCommonScriptingClasses().systemString, TypeOf<System::String>());
    DeleteObject(manager);
}
} // namespace
} // namespace ScriptingManagerTests
