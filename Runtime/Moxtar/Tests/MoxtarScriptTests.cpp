#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"
#include "Runtime/Moxtar/Tests/StoredScript.h"
#include "TestSupport/MatchingReaderTestSupport.h"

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
    EngineString m_AssemblyIdentifier;

    static const char* GetTypeString() { return "MoxtarScript"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
    }
};

StoredScript ScriptOf(const char* nameSpace)
{
    StoredScript stored;
    stored.m_Name = "Foo";
    stored.m_ClassName = "Foo";
    stored.m_Namespace = nameSpace;
    stored.m_AssemblyName = "CacheTestGame.dll";
    return stored;
}

void Read(StoredScript stored, MoxtarScript& script)
{
    ReadObjectFromBytes(WriteToBytes(stored), script);
}

using ScriptAsset = ScriptCacheTest;

TEST(ScriptAssetSerialization, WritesWhatItReads)
{
    StoredScript stored = ScriptOf("Game.Enemies");
    stored.m_ExecutionOrder = -50;
    stored.m_PropertiesHash.bytes[0] = 0xab;
    stored.m_PropertiesHash.bytes[15] = 0xcd;
    stored.m_IsEditorScript = true;
    ScopedObject<MoxtarScript> script;
    Read(stored, *script);

    EXPECT_EQ(script->GetExecutionOrder(), -50);
    EXPECT_EQ(script->GetScriptFullClassName(), "Game.Enemies.Foo");
    EXPECT_EQ(script->GetAssemblyName(), "CacheTestGame.dll");
    EXPECT_TRUE(script->IsEditorScript());
    EXPECT_EQ(WriteObjectToBytes(*script), WriteToBytes(stored));

    TypeTree tree;
    BuildObjectTypeTree(*script, sizeof(MoxtarScript), tree);
    ScopedObject<MoxtarScript> matched;
    ReadObjectMatching(tree, WriteObjectToBytes(*script), *matched);
    EXPECT_EQ(WriteObjectToBytes(*matched), WriteToBytes(stored));
}

TEST(ScriptAssetSerialization, VersionOneAssemblyIdentifierBecomesTheAssemblyFileName)
{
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
        ReadObjectMatching(tree, WriteToBytes(stored), *script);
        EXPECT_EQ(script->GetAssemblyName(), entry.assemblyName) << entry.identifier;
        EXPECT_EQ(script->GetNamespace(), entry.nameSpace) << entry.identifier;
        EXPECT_EQ(script->GetScriptClassName(), "Foo");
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
    EXPECT_EQ(second->GetScriptCache(), nullptr);
    second->AwakeOnLoadingThread();
    EXPECT_EQ(second->GetScriptCache(), first->GetScriptCache());

    MoxtarScriptCache* cache = second->GetScriptCache();
    DeleteObject(first.object);
    first.object = nullptr;
    EXPECT_EQ(cache->m_RefCount.load(), 2);
    EXPECT_EQ(ScriptMethodClass(cache->m_Methods[kScriptMethodUpdate].method), TypeOf<Hiding>());
}

TEST_F(ScriptAsset, AScriptWhoseClassNoLoadedAssemblyHoldsIsMissing)
{
    ScopedObject<MoxtarScript> script;
    Read(ScriptOf("Unloaded"), *script);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(script->GetScriptClass(), nullptr);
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
    EXPECT_EQ(bridge.FindMoxtarScriptForClass(ToBridge(TypeOf<Hidden>())), nullptr);
    EXPECT_EQ(bridge.FindMoxtarScriptByClassName("Foo"), script);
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
    ScriptClass* firstClass = first->GetScriptClass();
    EXPECT_EQ(FindMoxtarScriptByClassName("Foo"), first);
    EXPECT_EQ(m_Manager->GetScripts().size(), 2u);

    DeleteObject(first);
    EXPECT_EQ(FindMoxtarScriptByClassName("Foo"), second);
    EXPECT_EQ(m_Manager->GetScripts().size(), 1u);
    EXPECT_EQ(FindMoxtarScriptByClass(firstClass), nullptr);
    DeleteObject(second);
}

TEST_F(ScriptAsset, ComponentQueriesOfAClassAskTheEngineAttributeHelper)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.BehaviourBaseScriptClass(), ToBridge(TypeOf<CacheScripts::MoxtarBehaviour>()));
    EXPECT_EQ(bridge.CallGetRequiredComponents(ToBridge(TypeOf<Hidden>())),
              (std::vector<ScriptingClassPtr>{ToBridge(TypeOf<Collider>()), nullptr}));
    EXPECT_TRUE(bridge.CallGetRequiredComponents(ToBridge(TypeOf<Hiding>())).empty());
    EXPECT_EQ(bridge.CallGetParentTypeDisallowingMultipleInclusion(ToBridge(TypeOf<Hiding>())),
              ToBridge(TypeOf<Hidden>()));
    EXPECT_EQ(bridge.CallGetParentTypeDisallowingMultipleInclusion(ToBridge(TypeOf<Hidden>())), nullptr);
}
} // namespace
} // namespace MoxtarScriptTests
