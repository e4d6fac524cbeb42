/*
 * Checks the cache that holds the engine-called methods of a script class: which methods it
 * stores, which it refuses and logs, how it classifies the class and how long it lives. A test
 * usually takes a cache through HeldCache, reads its method table by index and compares the text
 * the fixture's console collected. The table starts with the built-in methods and goes on with the
 * registered messages, so MessageEntry shifts a message's index past the built-in ones. Lifetime
 * tests call Acquire and Release by hand instead, and watch the reference count and the manager's
 * registry, which the Registered helpers search.
 */
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptClassIDs.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"

#include <cstring>

namespace MoxtarScriptCacheTests
{
using namespace CacheScripts;
using Moxtar::TypeOf;

namespace
{
// A cache taken for the test and given back with it.
class HeldCache
{
public:
    explicit HeldCache(ScriptClass* klass) : m_Cache(MoxtarScriptCache::Acquire(klass, nullptr)) {}
    ~HeldCache() { MoxtarScriptCache::Release(m_Cache); }
    // A copy would give the same reference back a second time.
    HeldCache(const HeldCache&) = delete;
    HeldCache& operator=(const HeldCache&) = delete;

    MoxtarScriptCache* operator->() const { return m_Cache; }
    MoxtarScriptCache* get() const { return m_Cache; }

    // Null means the entry was left empty, so a test can tell a refused or absent method from a
    // stored one. A class that is no valid script has an empty table, so ask only caches of a
    // valid type.
    const char* MethodName(int index) const
    {
        const ScriptMethodRef method = m_Cache->m_Methods[size_t(index)];
        return method ? ScriptMethodName(method.method) : nullptr;
    }
    // Tells which class of the hierarchy declared the stored method. The entry is passed on
    // without the check MethodName makes, so ask only for entries expected to be filled.
    ScriptClass* MethodClass(int index) const { return ScriptMethodClass(m_Cache->m_Methods[size_t(index)].method); }

private:
    MoxtarScriptCache* m_Cache;
};

int MessageEntry(const char* name)
{
    // A message with registry index 3, for example, has its entry at kScriptMethodNameCount + 3.
    return kScriptMethodNameCount + GetMessageHandlerRegistry().MessageNameToIndex(name);
}

// Needs a live manager, since the pointer is used unchecked. The lock covers only the search, and
// no reference is added for the caller: the result stays usable only as long as somebody else
// holds the cache.
MoxtarScriptCache* Registered(uint32_t keyHash, std::string_view key)
{
    MoxtarManager& manager = *GetMoxtarManager();
    MutexLock lock(manager.GetScriptCacheMutex());
    return manager.FindScriptCache(keyHash, key);
}

// Searches with the cache's own hash and key, so the cache must still be alive. After the last
// release use the other overload with copies of both.
MoxtarScriptCache* Registered(const MoxtarScriptCache& cache)
{
    return Registered(cache.m_ClassKeyHash, cache.m_ClassKey);
}

using ScriptCache = ScriptCacheTest;

TEST_F(ScriptCache, MessageMethodsWithParametersTheyCannotTakeAreRejectedWithAScriptError)
{
    HeldCache cache(TypeOf<ParameterChecks>());
    EXPECT_EQ(cache->m_ScriptType, kScriptTypeMoxtarBehaviour);
    // The table has its full size whatever was refused; a refused method only leaves its entry
    // null.
    ASSERT_EQ(cache->m_Methods.size(), size_t(kScriptMethodNameCount) + GetMessageHandlerRegistry().m_Messages.size());

    // Refusal has two visible halves, the empty entry and the logged error, and the test asks for
    // both.
    EXPECT_EQ(cache.MethodName(kScriptMethodUpdate), nullptr);
    EXPECT_TRUE(m_Console.Contains("Script error (Foo): Update() can not take parameters."));
    EXPECT_STREQ(cache.MethodName(kScriptMethodLateUpdate), "LateUpdate");
    EXPECT_EQ(cache.MethodName(kScriptMethodOnRenderImage), nullptr);
    // A wrong parameter count on this method is reported in three lines, not in the single line
    // Update gets.
    EXPECT_NE(m_Console.Text().find("Script error (Foo): OnRenderImage.\n"
                                    "The function must have exactly 2 parameters.\n"
                                    "The function will be ignored."),
              std::string::npos)
        << m_Console.Text();
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnAudioFilterRead), "OnAudioFilterRead");
    // A System.Object parameter takes whatever the engine passes.
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnNetworkInstantiate), "OnNetworkInstantiate");
}

// Here the failing check is the type, and the report lists the types wanted. The text is compared
// exactly, down to the missing space before the bracket, which the parameter count report does
// have.
TEST_F(ScriptCache, ParametersOfTheWrongTypeNameTheExpectedTypes)
{
    HeldCache cache(TypeOf<WrongTypes>());
    EXPECT_EQ(cache.MethodName(kScriptMethodOnRenderImage), nullptr);
    EXPECT_NE(m_Console.Text().find("Script error(Foo): OnRenderImage.\n"
                                    "The function parameters have to be of type: RenderTexture and RenderTexture.\n"
                                    "The function will be ignored."),
              std::string::npos)
        << m_Console.Text();
}

TEST_F(ScriptCache, CoroutinesFillOnlyTheEntriesThatRunThem)
{
    HeldCache cache(TypeOf<Coroutines>());
    EXPECT_STREQ(cache.MethodName(kScriptMethodAwake), "Awake");
    // Start and Main have two entries each. A coroutine leaves the plain one null and fills the
    // one ending in OrCoroutine, so code that reads the plain entry never gets a method it would
    // have to run as a coroutine.
    EXPECT_EQ(cache.MethodName(kScriptMethodStart), nullptr);
    EXPECT_STREQ(cache.MethodName(kScriptMethodStartOrCoroutine), "Start");
    EXPECT_EQ(cache.MethodName(kScriptMethodMain), nullptr);
    EXPECT_STREQ(cache.MethodName(kScriptMethodMainOrCoroutine), "Main");
    EXPECT_EQ(cache.MethodName(kScriptMethodUpdate), nullptr);
    // Only Update is reported. The empty plain entries of Start and Main are no error, because
    // their other entries took the method.
    EXPECT_EQ(m_Console.Lines().size(), 1u) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("Script error (Foo): Update() can not be a coroutine."));
}

// State callbacks are looked up below StateMachineBehaviour and checked
// against the parameter list of their count, with or without the playable.
TEST_F(ScriptCache, StateCallbacksAreCheckedByTheirParameterCount)
{
    HeldCache cache(TypeOf<StateCallbacks>());
    EXPECT_EQ(cache->m_ScriptType, kScriptTypeScriptableObject);
    EXPECT_TRUE(cache->m_IsStateMachineBehaviour);
    EXPECT_TRUE(cache->m_SharedBetweenAnimators);
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnStateEnter), "OnStateEnter");
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnStateExit), "OnStateExit");
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnStateUpdate), "OnStateUpdate") << "other counts go unchecked";
    EXPECT_STREQ(cache.MethodName(kScriptMethodOnStateMachineEnter), "OnStateMachineEnter");
    EXPECT_EQ(cache.MethodName(kScriptMethodOnStateIK), nullptr) << "declared by StateMachineBehaviour only";
    EXPECT_EQ(cache.MethodName(kScriptMethodOnStateMove), nullptr);
    EXPECT_EQ(cache.MethodName(kScriptMethodOnStateMachineExit), nullptr);
    // Three entries are null but only two reports are expected: OnStateIK is merely not
    // overridden, which is no mistake, while OnStateMove and OnStateMachineExit were found and
    // refused.
    EXPECT_EQ(m_Console.Lines().size(), 2u) << m_Console.Text();
    for (const char* report : {"Script error(Foo): OnStateMove.\n"
                               "The function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
                               "The function will be ignored.",
                               "Script error(Foo): OnStateMachineExit.\n"
                               "The function parameters have to be of type: Animator and Int32 and "
                               "AnimatorControllerPlayable.\n"
                               "The function will be ignored."})
        EXPECT_NE(m_Console.Text().find(report), std::string::npos) << report << "\n" << m_Console.Text();

    // An ordinary behaviour is the counterexample: both flags stay false, so they are not simply
    // set for every class.
    HeldCache plain(TypeOf<Hidden>());
    EXPECT_FALSE(plain->m_IsStateMachineBehaviour);
    EXPECT_FALSE(plain->m_SharedBetweenAnimators);
}

TEST_F(ScriptCache, TheMostDerivedMethodOfANameWins)
{
    HeldCache cache(TypeOf<Hiding>());
    EXPECT_EQ(cache.MethodClass(kScriptMethodUpdate), TypeOf<Hiding>());
    // Hiding takes this method from its base Hidden, so the search must go on to the base for a
    // name the derived class does not supply.
    EXPECT_EQ(cache.MethodClass(kScriptMethodOnDestroy), TypeOf<Hidden>());
    // Hiding a base method is legal and must not be logged.
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(ScriptCache, RegisteredMessagesAcceptOnlyTheParameterTheEngineSends)
{
    HeldCache cache(TypeOf<Messages>());
    for (const char* accepted :
         {"OnTriggerEnter", "OnCollisionStay", "OnApplicationPause", "OnApplicationFocus", "OnApplicationQuit"})
        EXPECT_STREQ(cache.MethodName(MessageEntry(accepted)), accepted);
    // Not delivered to scripts.
    EXPECT_EQ(cache.MethodName(MessageEntry("OnTransformChanged")), nullptr);

    // Each row holds only the middle line of its report; the loop adds the first and last lines,
    // which are alike for all messages.
    const struct
    {
        const char* message;
        const char* report;
    } rejected[] = {
        {"OnTriggerExit", "This message parameter has to be of type: Collider\n"},
        {"OnCollisionEnter", "This message parameter has to be of type: Collision\n"},
        {"OnBecameVisible", "The message may not have any parameters.\n"},
        {"OnLevelWasLoaded", "The message must have 0 or 1 parameters.\n"},
    };
    for (const auto& entry : rejected)
    {
        // For OnBecameVisible the loop expects "Script error: OnBecameVisible", then "The message
        // may not have any parameters." and then "The message will be ignored." Unlike the reports
        // for built-in methods, this one does not name the class.
        EXPECT_EQ(cache.MethodName(MessageEntry(entry.message)), nullptr) << entry.message;
        const std::string report =
            std::string("Script error: ") + entry.message + "\n" + entry.report + "The message will be ignored.";
        EXPECT_NE(m_Console.Text().find(report), std::string::npos) << report << "\n" << m_Console.Text();
    }
}

TEST_F(ScriptCache, KindOfScriptAndItsMessage)
{
    const struct
    {
        ScriptClass* klass;
        int scriptType;
    } cases[] = {
        {TypeOf<Hidden>(), kScriptTypeMoxtarBehaviour},
        {TypeOf<Asset>(), kScriptTypeScriptableObject},
        {TypeOf<Abstract>(), kScriptTypeClassIsAbstract},
        {TypeOf<Plain>(), kScriptTypeClassIsNotDerived},
        {nullptr, kScriptTypeNoClass},
    };
    for (const auto& entry : cases)
    {
        HeldCache cache(entry.klass);
        EXPECT_EQ(cache->m_ScriptType, entry.scriptType);
        // The sign carries the meaning: zero and above are usable scripts, negative values are
        // reasons why a class is not one.
        EXPECT_EQ(IsValidScriptType(cache->m_ScriptType), entry.scriptType >= 0);
        if (entry.scriptType < 0)
        {
            EXPECT_TRUE(cache->m_Methods.empty());
        }
    }
    HeldCache missing(nullptr);
    EXPECT_EQ(missing->m_ClassKey, "ClassNotFound");
    // The unnamed cache lives until the end of the whole expression, so its type is read before
    // the reference is given back.
    EXPECT_EQ(GetScriptTypeErrorMessage(HeldCache(TypeOf<Abstract>())->m_ScriptType, "Foo"),
              "The class named 'Foo' is abstract. The script class can't be abstract!");
}

TEST_F(ScriptCache, ErrorMessageOfEachScriptType)
{
    // The types are written as plain numbers, so a renumbered constant shows up here as a wrong
    // message.
    const struct
    {
        int scriptType;
        const char* className;
        const char* message;
    } cases[] = {
        {0, "Foo", ""},
        {1, "Foo", ""},
        {2, "Foo", ""},
        {-1, "Foo", "The class named 'Foo' is not yet initialized!"},
        {-2, "Foo", "The class named 'Foo' is not derived from MoxtarBehaviour or ScriptableObject!"},
        {-3, "Foo", "The class named 'Foo' does not exist!"},
        {-4, "", "The class named 'Unknown' is abstract. The script class can't be abstract!"},
        {-5, "Foo", "The class named 'Foo' is an interface. The script can't be an interface!"},
        {-6, "Foo", "The class named 'Foo' is generic. Generic MoxtarBehaviours are not supported!"},
        {-7, "Foo", "The referenced script on this Behaviour is missing!"},
        {-8, "Foo", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(GetScriptTypeErrorMessage(entry.scriptType, entry.className), entry.message) << entry.scriptType;
}

TEST_F(ScriptCache, OneCachePerClassFreedWhenTheRegistryAloneHoldsIt)
{
    MoxtarScriptCache* first = MoxtarScriptCache::Acquire(TypeOf<Hiding>(), nullptr);
    MoxtarScriptCache* second = MoxtarScriptCache::Acquire(TypeOf<Hiding>(), nullptr);
    ASSERT_EQ(first, second);
    // The registry's reference and one per user.
    EXPECT_EQ(first->m_RefCount.load(), 3);
    EXPECT_EQ(Registered(*first), first);

    // Copied before the releases, because the cache and the strings in it are gone once the last
    // user lets go.
    const EngineString key = first->m_ClassKey;
    const uint32_t keyHash = first->m_ClassKeyHash;
    MoxtarScriptCache::Release(first);
    // The two left are the registry's reference and that of the second user.
    EXPECT_EQ(second->m_RefCount.load(), 2);
    EXPECT_EQ(Registered(*second), second);
    EXPECT_EQ(ScriptMethodClass(second->m_Methods[kScriptMethodUpdate].method), TypeOf<Hiding>());

    // This takes the count from 2 to 1. With only the registry's reference left, the cache leaves
    // the registry, and a lookup by the saved key finds nothing.
    MoxtarScriptCache::Release(second);
    EXPECT_EQ(Registered(keyHash, key), nullptr);
}

TEST_F(ScriptCache, ACacheHeldWhenTheManagerGoesOutlivesItUntilItsLastUser)
{
    MoxtarScriptCache* cache = MoxtarScriptCache::Acquire(TypeOf<Hiding>(), nullptr);
    DeleteObject(m_Manager);
    // The fixture's pointer must not go on naming the deleted manager.
    m_Manager = nullptr;
    // Before the deletion the count was 2, one for the registry and one for this user.
    EXPECT_EQ(cache->m_RefCount.load(), 1) << "the registry gave up its reference";
    MoxtarScriptCache::Release(cache);
}

// Programs without a scripting manager (tools, tests of other parts) have no
// registry to share in: every user gets a cache of its own.
TEST(ScriptCacheWithoutManager, EachUserHasItsOwnCache)
{
    ASSERT_EQ(GetMoxtarManager(), nullptr);
    MoxtarScriptCache* first = MoxtarScriptCache::Acquire(nullptr, nullptr);
    MoxtarScriptCache* second = MoxtarScriptCache::Acquire(nullptr, nullptr);
    EXPECT_NE(first, second);
    // One, not two: without a registry there is no second reference, so the single release below
    // is the last.
    EXPECT_EQ(first->m_RefCount.load(), 1);
    EXPECT_EQ(first->m_ScriptType, kScriptTypeNoClass);
    MoxtarScriptCache::Release(first);
    MoxtarScriptCache::Release(second);
}

TEST_F(ScriptCache, ClassesWhoseKeysHashAlikeKeepTheirOwnCaches)
{
    HeldCache a(FindScriptClass("Game.dll", "Tests", kCollidingNameA));
    HeldCache b(FindScriptClass("Game.dll", "Tests", kCollidingNameB));
    // Without equal hashes the checks below would pass without testing the collision at all.
    ASSERT_EQ(a->m_ClassKeyHash, b->m_ClassKeyHash) << "the two names were chosen for hashing alike";
    ASSERT_NE(a.get(), b.get());
    // A search by hash alone would give the same cache for both classes; the full key has to be
    // compared as well.
    EXPECT_EQ(Registered(*a.get()), a.get());
    EXPECT_EQ(Registered(*b.get()), b.get());
    // Each cache holds the method of its own class and lacks the other's, so neither was filled
    // from the wrong class.
    EXPECT_STREQ(a.MethodName(kScriptMethodUpdate), "Update");
    EXPECT_EQ(a.MethodName(kScriptMethodAwake), nullptr);
    EXPECT_STREQ(b.MethodName(kScriptMethodAwake), "Awake");
    EXPECT_EQ(b.MethodName(kScriptMethodUpdate), nullptr);
}

TEST_F(ScriptCache, NativeClassOfAScriptClass)
{
    const struct
    {
        ScriptClass* klass;
        // The value -1 means that the script class has no native counterpart.
        int classID;
    } cases[] = {
        {TypeOf<Collider>(), ClassID::Collider},
        {TypeOf<Hidden>(), ClassID::MoxtarBehaviour},
        {TypeOf<Asset>(), ClassID::MoxtarBehaviour},
        {TypeOf<ScriptableObject>(), ClassID::MoxtarBehaviour},
        // Named like a native class: a behaviour or scriptable object is
        // refused the native class and maps through its base.
        {TypeOf<ColliderBehaviour>(), ClassID::MoxtarBehaviour},
        {TypeOf<ColliderAsset>(), ClassID::MoxtarBehaviour},
        // The name decides on the other side of the divide.
        {TypeOf<ColliderObject>(), ClassID::Collider},
        {TypeOf<Plain>(), -1},
        {TypeOf<Collision>(), -1},
    };
    // The namespace is printed too, because the bare names of the test classes do not tell them
    // apart.
    for (const auto& test : cases)
        EXPECT_EQ(ClassIDForScriptClass(test.klass), test.classID)
            << ScriptClassNamespace(test.klass) << "." << ScriptClassName(test.klass);
}
} // namespace
} // namespace MoxtarScriptCacheTests
