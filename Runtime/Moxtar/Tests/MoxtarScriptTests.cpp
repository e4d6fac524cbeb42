/*
 * Checks the script asset: how its fields are stored and read back, how it finds its class and
 * shares that class's cache, and how assets are searched for directly and through the scripting
 * bridge. ScriptOf and Read produce an asset that has its names but no class yet; AwakeAfterLoad,
 * or AwakeOnLoadingThread for a threaded load, then does the lookup. The serialization tests need
 * no scripting manager and run without the fixture, while the tests that look up classes use it.
 * Assets made by CreateMoxtarScriptForClass have their class at once, and the test has to delete
 * them itself.
 */
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"
#include "Runtime/Moxtar/Tests/StoredScript.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>
#include <vector>

namespace MoxtarScriptTests
{
using namespace CacheScripts;
using Moxtar::TypeOf;

namespace
{
// The first layout, which named the assembly by an identifier.
struct VersionOneScript
{
    EngineString m_Name = "Foo";
    EngineString m_ClassName = "Foo";
    EngineString m_Namespace = "Game";
    // The later layout has no such field. Its content has to be translated into the assembly's
    // file name when it is read.
    EngineString m_AssemblyIdentifier;

    // The same type name as the real asset, so the tree built from this struct describes an older
    // MoxtarScript and not some other type.
    static const char* GetTypeString() { return "MoxtarScript"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The version goes into the type tree, from which the reader can tell that the identifier
        // needs converting. The current layout has version 4.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
    }
};

// The class name is always Foo, so the namespace alone decides which test class the asset refers
// to.
StoredScript ScriptOf(const char* nameSpace)
{
    StoredScript stored;
    stored.m_Name = "Foo";
    stored.m_ClassName = "Foo";
    stored.m_Namespace = nameSpace;
    stored.m_AssemblyName = "CacheTestGame.dll";
    return stored;
}

// Fills the stored fields only. Until the asset is awakened its type stays
// kScriptTypeNotInitialized.
void Read(StoredScript stored, MoxtarScript& script)
{
    ReadObjectFromBytes(WriteToBytes(stored), script);
}

using ScriptAsset = ScriptCacheTest;

TEST(ScriptAssetSerialization, WritesWhatItReads)
{
    StoredScript stored = ScriptOf("Game.Enemies");
    stored.m_ExecutionOrder = -50;
    // Setting the first and the last byte reveals a hash that is cut short or reversed.
    stored.m_PropertiesHash.bytes[0] = 0xab;
    stored.m_PropertiesHash.bytes[15] = 0xcd;
    stored.m_IsEditorScript = true;
    ScopedObject<MoxtarScript> script;
    Read(stored, *script);

    EXPECT_EQ(script->GetExecutionOrder(), -50);
    EXPECT_EQ(script->GetScriptFullClassName(), "Game.Enemies.Foo");
    EXPECT_EQ(script->GetAssemblyName(), "CacheTestGame.dll");
    EXPECT_TRUE(script->IsEditorScript());
    // The byte comparison also covers the hash, which the getters above do not show.
    EXPECT_EQ(WriteObjectToBytes(*script), WriteToBytes(stored));

    TypeTree tree;
    BuildObjectTypeTree(*script, sizeof(MoxtarScript), tree);
    ScopedObject<MoxtarScript> matched;
    // The second way in: fields are matched against a type tree instead of being read straight
    // through. Both ways must give the same asset.
    ReadObjectMatching(tree, WriteObjectToBytes(*script), *matched);
    EXPECT_EQ(WriteObjectToBytes(*matched), WriteToBytes(stored));
}

TEST(ScriptAssetSerialization, TypeTreeNamesEveryStoredField)
{
    ScopedObject<MoxtarScript> script;
    TypeTree tree;
    BuildObjectTypeTree(*script, sizeof(MoxtarScript), tree);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "MoxtarScript");
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_EQ(root.Node().m_Version, 4);
    // A string's characters are followed by alignment to 4 (0x4000 on its array).
    std::string expected = "1 string m_Name -1 0x8001\n"
                           "2 Array Array -1 0x4001\n"
                           "1 int m_ExecutionOrder 4 0x0\n"
                           "1 Hash128 m_PropertiesHash 16 0x0\n";
    // The hash is stored as sixteen single bytes, each with a name of its own, from bytes[0] to
    // bytes[15].
    for (int i = 0; i < 16; ++i)
        expected += "2 UInt8 bytes[" + std::to_string(i) + "] 1 0x0\n";
    for (const char* name : {"m_ClassName", "m_Namespace", "m_AssemblyName"})
        expected += std::string("1 string ") + name + " -1 0x8000\n2 Array Array -1 0x4000\n";
    expected += "1 bool m_IsEditorScript 1 0x0\n";
    // The depth of 2 keeps the size and character nodes below each Array out of the text. The root
    // is not part of it either, hence the separate checks above.
    EXPECT_EQ(DumpTypeTree(tree, 2), expected);
}

// Bytes of the other byte order, written by hand: counts and numbers are
// swapped, the sixteen bytes of the properties hash are not.
TEST(ScriptAssetSerialization, SwappedReadKeepsTheHashBytesInOrder)
{
    // The name takes 8 bytes: a count of 3, three characters and one byte of padding. The next
    // four, ff ff ff ce with the highest byte first, are the execution order -50.
    std::vector<uint8_t> bytes = {0, 0, 0, 3, 'F', 'o', 'o', 0, 0xff, 0xff, 0xff, 0xce};
    for (uint8_t i = 0; i < 16; ++i)
        bytes.push_back(i);
    // "Game" fills its four bytes exactly and gets no padding, while the five characters of
    // "A.dll" are followed by three. The final 1 is the editor flag, padded to four bytes.
    const std::vector<uint8_t> rest = {0, 0, 0, 3, 'F', 'o', 'o', 0,   0,   0, 0, 4, 'G', 'a', 'm', 'e',
                                       0, 0, 0, 5, 'A', '.', 'd', 'l', 'l', 0, 0, 0, 1,   0,   0,   0};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    ScopedObject<MoxtarScript> script;
    ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, *script);
    EXPECT_STREQ(script->GetName(), "Foo");
    EXPECT_EQ(script->GetExecutionOrder(), -50);
    EXPECT_EQ(script->GetScriptFullClassName(), "Game.Foo");
    EXPECT_EQ(script->GetAssemblyName(), "A.dll");
    EXPECT_TRUE(script->IsEditorScript());

    // Written in native order after the name (8 bytes) and the order (4).
    const std::vector<uint8_t> written = WriteObjectToBytes(*script);
    // 8 bytes of name, 4 of order and 16 of hash make 28; with fewer, the iterators below would
    // run past the end.
    ASSERT_GE(written.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.begin() + 28),
              std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 28));
}

TEST(ScriptAssetSerialization, VersionOneAssemblyIdentifierBecomesTheAssemblyFileName)
{
    // An ordinary identifier is put into a file name pattern and the namespace stays "Game". The
    // two special ones stand for fixed engine assemblies and replace the stored namespace as well.
    const struct
    {
        const char* identifier;
        const char* assemblyName;
        const char* nameSpace;
    } cases[] = {
        {"X", "Assembly - X.dll", "Game"},
        {"Orvex Engine Special", "OrvexEngine.dll", "OrvexEngine"},
        {"Orvex Editor Special", "OrvexEditor.dll", "OrvexEditor"},
    };
    for (const auto& entry : cases)
    {
        VersionOneScript stored;
        stored.m_AssemblyIdentifier = entry.identifier;
        TypeTree tree;
        BuildTypeTree(stored, tree);
        ScopedObject<MoxtarScript> script;
        // The tree comes from the old struct, so the matching reader sees version 1 and a field
        // the asset no longer has.
        ReadObjectMatching(tree, WriteToBytes(stored), *script);
        EXPECT_EQ(script->GetAssemblyName(), entry.assemblyName) << entry.identifier;
        EXPECT_EQ(script->GetNamespace(), entry.nameSpace) << entry.identifier;
        // Asked through the base class, to check that the class name can be had without knowing
        // the concrete asset type.
        const TextAsset& asText = *script;
        EXPECT_EQ(asText.GetScriptClassName(), "Foo");
    }
}

TEST_F(ScriptAsset, FindsItsClassWhenAwakenedAndSharesTheClassCache)
{
    ScopedObject<MoxtarScript> first;
    Read(ScriptOf("Hiding"), *first);
    EXPECT_EQ(first->GetScriptType(), kScriptTypeNotInitialized);
    first->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(first->GetScriptClass(), TypeOf<Hiding>());
    EXPECT_EQ(first->GetScriptType(), kScriptTypeMoxtarBehaviour);

    // A threaded load finds the class on the loading thread, not again when awakened.
    ScopedObject<MoxtarScript> second;
    Read(ScriptOf("Hiding"), *second);
    second->AwakeAfterLoad(kDidLoadThreaded);
    // With this flag the awakening leaves the lookup to the loading thread, so there is no cache
    // before AwakeOnLoadingThread has run.
    EXPECT_EQ(second->GetScriptCache(), nullptr);
    second->AwakeOnLoadingThread();
    EXPECT_EQ(second->GetScriptCache(), first->GetScriptCache());

    MoxtarScriptCache* cache = second->GetScriptCache();
    DeleteObject(first.object);
    first.object = nullptr;
    // Of three references, those of the registry, the first asset and the second, the deleted
    // asset gave back one.
    EXPECT_EQ(cache->m_RefCount.load(), 2);
    EXPECT_EQ(ScriptMethodClass(cache->m_Methods[kScriptMethodUpdate].method), TypeOf<Hiding>());
}

// The old cache is given back before the class is looked up again: an asset
// that was its only user has the class built, and its errors reported, anew.
TEST_F(ScriptAsset, LookingTheClassUpAgainBuildsItAgainWhenTheAssetAloneHeldIt)
{
    // The error is logged whenever the cache of this class is built, so counting it counts the
    // builds.
    const char* const error = "Script error (Foo): Update() can not be a coroutine.";
    ScopedObject<MoxtarScript> script;
    Read(ScriptOf("Coroutines"), *script);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Console.Count(error), 1);
    // The asset gives its reference back first, which leaves the registry alone with the cache and
    // frees it. The lookup then builds a new one and logs the error again.
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Console.Count(error), 2);

    // A second user keeps the cache through the next lookup.
    ScopedObject<MoxtarScript> other;
    Read(ScriptOf("Coroutines"), *other);
    other->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // This time the other asset still holds the cache when the reference is given back, so the
    // lookup finds it and the count stays at 2.
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Console.Count(error), 2);
    EXPECT_EQ(script->GetScriptCache(), other->GetScriptCache());
}

TEST_F(ScriptAsset, AScriptWhoseClassNoLoadedAssemblyHoldsIsMissing)
{
    ScopedObject<MoxtarScript> script;
    Read(ScriptOf("Unloaded"), *script);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(script->GetScriptClass(), nullptr);
    // A failed lookup is a result of its own and differs from kScriptTypeNotInitialized, the state
    // before any lookup.
    EXPECT_EQ(script->GetScriptType(), kScriptTypeNoClass);
    EXPECT_EQ(GetScriptTypeErrorMessage(script->GetScriptType(), script->GetScriptClassName().c_str()),
              "The referenced script on this Behaviour is missing!");
}

TEST_F(ScriptAsset, AnAssetMadeForAClassNamesItAndIsFoundByClassAndByName)
{
    EXPECT_EQ(CreateMoxtarScriptForClass(nullptr), nullptr);
    MoxtarScript* script = CreateMoxtarScriptForClass(TypeOf<Hiding>());
    ASSERT_NE(script, nullptr);
    EXPECT_NE(script->GetInstanceID(), 0);
    EXPECT_EQ(script->GetScriptFullClassName(), "Hiding.Foo");
    EXPECT_EQ(script->GetAssemblyName(), "CacheTestGame.dll");
    EXPECT_FALSE(script->IsEditorScript());
    EXPECT_TRUE(script->GetScript().empty());
    EXPECT_EQ(script->GetScriptClass(), TypeOf<Hiding>());

    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.FindMoxtarScriptForClass(ToBridge(TypeOf<Hiding>())), script);
    // The search wants the exact class: an asset for Hiding does not answer for its base Hidden.
    EXPECT_EQ(bridge.FindMoxtarScriptForClass(ToBridge(TypeOf<Hidden>())), nullptr);
    EXPECT_EQ(bridge.FindMoxtarScriptByClassName("Foo"), script);
    // Only the bare class name is compared, so a name with its namespace finds nothing.
    EXPECT_EQ(bridge.FindMoxtarScriptByClassName("Hiding.Foo"), nullptr);
    EXPECT_EQ(bridge.ScriptClassOfScript(script), ToBridge(TypeOf<Hiding>()));
    EXPECT_EQ(bridge.GetMoxtarScriptStatus(script), kScriptTypeMoxtarBehaviour);
    EXPECT_FALSE(bridge.IsEditorScript(script));
    DeleteObject(script);
}

TEST_F(ScriptAsset, TheBridgeAnswersForScriptAssetsOnly)
{
    ScopedObject<MoxtarScript> abstractScript;
    Read(ScriptOf("Abstract"), *abstractScript);
    abstractScript->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.GetMoxtarScriptStatus(abstractScript.object), kScriptTypeClassIsAbstract);

    // The manager is an object, but not a script asset.
    EXPECT_EQ(bridge.ScriptClassOfScript(m_Manager), nullptr);
    // Objects of other types are accepted and get the neutral answers: no class,
    // kScriptTypeNoClass and false.
    EXPECT_EQ(bridge.GetMoxtarScriptStatus(m_Manager), kScriptTypeNoClass);
    EXPECT_FALSE(bridge.IsEditorScript(m_Manager));
}

TEST_F(ScriptAsset, SearchesDropAssetsThatNoLongerExistAndFindTheLiveOnes)
{
    MoxtarScript* hidden = CreateMoxtarScriptForClass(TypeOf<Hidden>());
    MoxtarScript* hiding = CreateMoxtarScriptForClass(TypeOf<Hiding>());
    // Both classes are named Foo: the search meets the lower instance ID first.
    const bool hiddenFirst = hidden->GetInstanceID() < hiding->GetInstanceID();
    MoxtarScript* first = hiddenFirst ? hidden : hiding;
    MoxtarScript* second = hiddenFirst ? hiding : hidden;
    // Fetched now, because the asset cannot be asked once it is deleted.
    ScriptClass* firstClass = first->GetScriptClass();
    EXPECT_EQ(FindMoxtarScriptByClassName("Foo"), first);
    EXPECT_EQ(m_Manager->GetScripts().size(), 2u);

    DeleteObject(first);
    // The search must pass over the deleted asset, which would have come first, and go on to the
    // live one.
    EXPECT_EQ(FindMoxtarScriptByClassName("Foo"), second);
    // The dead entry is gone from the manager's list, not merely skipped.
    EXPECT_EQ(m_Manager->GetScripts().size(), 1u);
    EXPECT_EQ(FindMoxtarScriptByClass(firstClass), nullptr);
    DeleteObject(second);
}

TEST_F(ScriptAsset, ComponentQueriesOfAClassAskTheEngineAttributeHelper)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.BehaviourBaseScriptClass(), ToBridge(TypeOf<CacheScripts::MoxtarBehaviour>()));
    // The result keeps its null second entry, so callers must expect gaps in the list.
    EXPECT_EQ(bridge.CallGetRequiredComponents(ToBridge(TypeOf<Hidden>())),
              (std::vector<ScriptingClassPtr>{ToBridge(TypeOf<Collider>()), nullptr}));
    // Hiding derives from Hidden, yet the components Hidden requires are not reported for it.
    EXPECT_TRUE(bridge.CallGetRequiredComponents(ToBridge(TypeOf<Hiding>())).empty());
    EXPECT_EQ(bridge.CallGetParentTypeDisallowingMultipleInclusion(ToBridge(TypeOf<Hiding>())),
              ToBridge(TypeOf<Hidden>()));
    // Hidden is the answer for its subclass but not for itself: only a parent counts.
    EXPECT_EQ(bridge.CallGetParentTypeDisallowingMultipleInclusion(ToBridge(TypeOf<Hidden>())), nullptr);
}
} // namespace
} // namespace MoxtarScriptTests
