/*
 * Works out once per script class which kind of script it is and which of its methods answer the
 * engine's messages, and hands the result out as a shared, counted cache. Acquire turns the class
 * into a text key and looks it up in the manager under a mutex; on a miss it builds a cache
 * outside the mutex and looks again before registering it. Building decides the kind first, and
 * only for usable kinds gathers methods by name and checks their signatures into one table. Each
 * reference from Acquire has to come back through Release, which also tells the registry to look
 * at its entry.
 */
#include "Runtime/Moxtar/MoxtarScriptCache.h"

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Strings/CStringLess.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/ScriptClassIDs.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

// Position is meaning here: entry n is the name looked up for ScriptMethodIndex n, so the two
// lists must change together. "Start" and "Main" stand at 4 and 5 and again at 10 and 11, and
// CheckPlainMessage tells the pairs apart by index, not by name.
const char* const ScriptMethodNameTable[kScriptMethodNameCount] = {"Update",
                                                                   "LateUpdate",
                                                                   "FixedUpdate",
                                                                   "Awake",
                                                                   "Start",
                                                                   "Main",
                                                                   "OnRenderObject",
                                                                   "OnEnable",
                                                                   "OnDisable",
                                                                   "OnDisableINTERNAL",
                                                                   "Start",
                                                                   "Main",
                                                                   "OnRenderImage",
                                                                   "OnDrawGizmos",
                                                                   "OnGUI",
                                                                   "OnValidate",
                                                                   "OnSerializeNetworkView",
                                                                   "OnNetworkInstantiate",
                                                                   "OnDestroy",
                                                                   "OnAudioFilterRead",
                                                                   "OnDidApplyAnimationProperties",
                                                                   "OnStateEnter",
                                                                   "OnStateExit",
                                                                   "OnStateUpdate",
                                                                   "OnStateMove",
                                                                   "OnStateIK",
                                                                   "OnStateMachineEnter",
                                                                   "OnStateMachineExit"};

// The usable kinds are the range 0 to 2, both ends included, and the negative kinds fall outside
// it. A new usable kind has to be numbered inside that range to get a method table from Build.
bool IsValidScriptType(int scriptType)
{
    return scriptType >= kScriptTypeMoxtarBehaviour && scriptType <= kScriptTypeValid;
}

EngineString GetScriptTypeErrorMessage(int scriptType, const char* className)
{
    // Null is tested before the first character is read, so a missing name and an empty one both
    // end up as "Unknown".
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (scriptType)
    {
    case kScriptTypeNotInitialized: return Format("The class named '%s' is not yet initialized!", name);
    case kScriptTypeClassIsNotDerived:
        return Format("The class named '%s' is not derived from MoxtarBehaviour or ScriptableObject!", name);
    case kScriptTypeClassNotFound: return Format("The class named '%s' does not exist!", name);
    case kScriptTypeClassIsAbstract:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassIsInterface:
        return Format("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeClassIsGeneric:
        return Format("The class named '%s' is generic. Generic MoxtarBehaviours are not supported!", name);
    case kScriptTypeNoClass: return "The referenced script on this Behaviour is missing!";
    default: return EngineString();
    }
}

namespace
{
constexpr uint32_t kClassKeySeed = 0xd00dd00du;
constexpr int kScriptErrorMode = kLogModeScriptCompileError | kLogModeLog;
constexpr const char kFunctionIgnored[] = "The function will be ignored.";
constexpr const char kMessageIgnored[] = "The message will be ignored.";

// A parameter type a message method must take: its entry in the scripting
// manager's common classes, and its name in reports.
struct ParameterType
{
    // A pointer to member rather than a class pointer: the constants below can then be fixed at
    // compile time, while the class itself is read from the manager's common classes when a method
    // is checked.
    ScriptClass* CommonScriptingClasses::*entry;
    const char* name;
};

constexpr ParameterType kRenderTexture{&CommonScriptingClasses::renderTexture, "RenderTexture"};
constexpr ParameterType kBitStream{&CommonScriptingClasses::bitStream, "BitStream"};
constexpr ParameterType kNetworkMessageInfo{&CommonScriptingClasses::networkMessageInfo, "NetworkMessageInfo"};
constexpr ParameterType kAnimator{&CommonScriptingClasses::animator, "Animator"};
constexpr ParameterType kAnimatorStateInfo{&CommonScriptingClasses::animatorStateInfo, "AnimatorStateInfo"};
constexpr ParameterType kControllerPlayable{&CommonScriptingClasses::animatorControllerPlayable,
                                            "AnimatorControllerPlayable"};
constexpr ParameterType kSingleArray{&CommonScriptingClasses::floatSingleArray, "Single[]"};
constexpr ParameterType kInt32{&CommonScriptingClasses::systemInt32, "Int32"};

// Without a scripting manager no engine class is known.
const CommonScriptingClasses& CommonClassesOf(const ScriptingManager* manager)
{
    // Static because a reference to it is returned, and MethodTableBuilder keeps that reference
    // for the whole build.
    static const CommonScriptingClasses kNone;
    return manager != nullptr ? manager->GetCommonScriptingClasses() : kNone;
}

// Walks outwards through the declaring classes and puts each in front: Inner, declared in Middle,
// declared in Outer, grows from "Inner" to "Middle+Inner" to "Outer+Middle+Inner". Without the
// outer names, two nested classes with the same short name could end up with one key.
EngineString NestedClassName(ScriptClass* klass)
{
    EngineString name = ScriptClassName(klass);
    for (ScriptClass* outer = ScriptClassDeclaringType(klass); outer != nullptr;
         outer = ScriptClassDeclaringType(outer))
        name = EngineString(ScriptClassName(outer)) + "+" + name;
    return name;
}

// The text that decides whether two requests share a cache. An empty namespace still leaves both
// colons, as in "Game::Player" for image "Game". The key for no class has no colon, so it can't
// equal the key of a real class, and all requests without a class share one entry.
EngineString ClassKey(ScriptClass* klass)
{
    if (klass == nullptr)
        return "ClassNotFound";
    return EngineString(ScriptClassImageName(klass)) + ":" + ScriptClassNamespace(klass) + ":" + NestedClassName(klass);
}

// The first test that matches wins, so the order decides what is reported: an abstract class
// derived from MoxtarBehaviour gets the abstract kind, not the behaviour kind. The null test has
// to stay first, as the later ones query the class.
int DecideScriptType(ScriptClass* klass, const CommonScriptingClasses& common)
{
    if (klass == nullptr)
        return kScriptTypeNoClass;
    if (ScriptClassIsAbstract(klass))
        return kScriptTypeClassIsAbstract;
    if (ScriptClassIsGeneric(klass))
        return kScriptTypeClassIsGeneric;
    if (ScriptClassIsSubclassOf(klass, common.moxtarBehaviour))
        return kScriptTypeMoxtarBehaviour;
    if (ScriptClassIsSubclassOf(klass, common.scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeClassIsNotDerived;
}

// Looks up and checks the message methods of one class, reporting what it
// rejects against the context object.
class MethodTableBuilder
{
public:
    // Reads the name of the cache's class at once, so m_Class must be set and not null; Build
    // makes sure of that by returning early for unusable kinds. The context and manager are kept
    // as instance IDs, with 0 standing for none.
    MethodTableBuilder(MoxtarScriptCache& cache, const ScriptingManager* manager, Object* context)
        : m_Cache(cache), m_Common(CommonClassesOf(manager)), m_ClassName(ScriptClassName(cache.m_Class)),
          m_ContextInstanceID(context != nullptr ? context->GetInstanceID() : 0),
          m_ManagerInstanceID(manager != nullptr ? manager->GetInstanceID() : 0)
    {
    }

    void Build()
    {
        const MessageHandlerRegistry& messages = GetMessageHandlerRegistry();
        // One slot for each fixed message and one for each registered message, even those that
        // scripts don't receive. With 28 fixed names, registered message 3 sits at 28 + 3 = 31,
        // whatever the messages before it are.
        m_Cache.m_Methods.resize(kScriptMethodNameCount + messages.m_Messages.size());
        // Must come before the two loops, since MethodNamed looks only in the map filled here.
        GatherMethods();
        for (int index = 0; index < kScriptMethodNameCount; ++index)
        {
            // A rejected method comes back as an empty reference, so its slot reads the same as
            // that of a message the class doesn't have.
            if (const ScriptMethod* method = MethodNamed(ScriptMethodNameTable[index]))
                m_Cache.m_Methods[index] = CheckTableMethod(index, method);
        }
        for (size_t i = 0; i < messages.m_Messages.size(); ++i)
        {
            const MessageIdentifier& message = messages.m_Messages[i];
            // Skipped without moving later messages up: the slot stays empty and the index still
            // follows the registry's order.
            if ((message.options & MessageIdentifier::kSendToScripts) == 0)
                continue;
            const ScriptMethod* method = MethodNamed(message.messageName);
            if (method != nullptr && CheckMessageMethod(message, method))
                m_Cache.m_Methods[kScriptMethodNameCount + i] = ScriptMethodRefFromMethod(method);
        }
    }

private:
    // The instance methods of the class and its bases up to OrvexEngine.Object
    // by name: the most derived class wins, and within a class the first
    // declared.
    void GatherMethods()
    {
        // Filled from the most derived class towards the base, one class after the other, which is
        // the order the reversed loop below depends on.
        std::vector<const ScriptMethod*> gathered;
        ScriptClass* objectClass = m_Common.object;
        for (ScriptClass* klass = m_Cache.m_Class; klass != nullptr; klass = ScriptClassParent(klass))
        {
            ScriptClassGetMethods(klass, gathered);
            // Tested after the methods are taken, so those of the object class itself still count
            // while those of its parents don't. If the object class is not met, the walk ends at
            // the class without a parent.
            if (klass == objectClass)
                break;
        }
        // Going backwards lets later writes replace earlier ones. If Derived and Base both declare
        // Update, the list holds Derived's first; the loop stores Base's, then overwrites it with
        // Derived's. The same happens with overloads inside one class, leaving the first declared.
        for (auto it = gathered.rbegin(); it != gathered.rend(); ++it)
        {
            if (ScriptMethodIsInstance(*it))
                m_Methods[ScriptMethodName(*it)] = *it;
        }
    }

    const ScriptMethod* MethodNamed(const char* name) const
    {
        const auto found = m_Methods.find(name);
        return found != m_Methods.end() ? found->second : nullptr;
    }

    // Chooses the signature check by table index, since names occur twice in the table. Messages
    // without a case of their own must take no parameters and go to CheckPlainMessage.
    ScriptMethodRef CheckTableMethod(int index, const ScriptMethod* method)
    {
        switch (index)
        {
        case kScriptMethodOnRenderImage: return Checked(method, {kRenderTexture, kRenderTexture});
        case kScriptMethodOnSerializeNetworkView:
            // Both the short and the long form are allowed. Any count other than 1 is measured
            // against the two-parameter form, so a method with none or three is reported as
            // needing exactly 2.
            if (ScriptMethodParameterCount(method) == 1)
                return Checked(method, {kBitStream});
            return Checked(method, {kBitStream, kNetworkMessageInfo});
        case kScriptMethodOnNetworkInstantiate: return Checked(method, {kNetworkMessageInfo});
        case kScriptMethodOnAudioFilterRead: return Checked(method, {kSingleArray, kInt32});
        case kScriptMethodOnStateEnter:
        case kScriptMethodOnStateExit:
        case kScriptMethodOnStateUpdate:
        case kScriptMethodOnStateMove:
        case kScriptMethodOnStateIK:
            // The method found by name only shows that some class in the chain has one.
            // CheckStateCallback searches again by index, because the map may hold the method of
            // StateMachineBehaviour itself.
            return CheckStateCallback(index, {kAnimator, kAnimatorStateInfo, kInt32, kControllerPlayable});
        case kScriptMethodOnStateMachineEnter:
        case kScriptMethodOnStateMachineExit:
            return CheckStateCallback(index, {kAnimator, kInt32, kControllerPlayable});
        default: return CheckPlainMessage(index, method);
        }
    }

    // Found below StateMachineBehaviour; checked against the full parameter
    // list or the list without its last type, kept unchecked at other counts.
    ScriptMethodRef CheckStateCallback(int index, std::initializer_list<ParameterType> full)
    {
        const ScriptMethodRef method =
            ScriptClassFindMethodBelow(ScriptMethodNameTable[index], m_Cache.m_Class, m_Common.stateMachineBehaviour);
        if (!method)
            return method;
        // For OnStateEnter the full list has 4 types: a method with 4 parameters is checked
        // against all of them, one with 3 against Animator, AnimatorStateInfo and Int32, and one
        // with 2 is returned as found.
        const size_t count = size_t(ScriptMethodParameterCount(method.method));
        if (count != full.size() && count + 1 != full.size())
            return method;
        // Cutting the list to the method's own count means the count test in Checked passes here,
        // leaving just the types to be compared.
        return Checked(method.method, std::vector<ParameterType>(full.begin(), full.begin() + count));
    }

    // Accepts a method without parameters, and a coroutine only in the two entries meant for it. A
    // Start that returns the enumerator type is empty at index 4 and present at index 10; a plain
    // Start is present at both.
    ScriptMethodRef CheckPlainMessage(int index, const ScriptMethod* method)
    {
        const char* name = ScriptMethodNameTable[index];
        if (ScriptMethodParameterCount(method) != 0)
        {
            Report(Format("Script error (%s): %s() can not take parameters.", m_ClassName, name));
            return ScriptMethodRef();
        }
        const bool isCoroutine = ScriptMethodReturnType(method) == m_Common.iEnumerator;
        if (!isCoroutine || index == kScriptMethodStartOrCoroutine || index == kScriptMethodMainOrCoroutine)
            return ScriptMethodRefFromMethod(method);
        // Start and Main are left out of the report because their coroutine form is legal and is
        // picked up by the later entry. For other messages, such as Update, a coroutine is an
        // error.
        if (index != kScriptMethodStart && index != kScriptMethodMain)
            Report(Format("Script error (%s): %s() can not be a coroutine.", m_ClassName, name));
        return ScriptMethodRef();
    }

    // The method when its parameters are exactly the expected types (each the
    // parameter's class or derived from it, or the parameter is System.Object).
    ScriptMethodRef Checked(const ScriptMethod* method, const std::vector<ParameterType>& expected)
    {
        const char* name = ScriptMethodName(method);
        const int count = int(expected.size());
        // Compared before the loop, so that the loop can ask for parameter k without running past
        // the method's own list.
        if (ScriptMethodParameterCount(method) != count)
        {
            const EngineString prefix = Format("Script error (%s): %s.\n", m_ClassName, name);
            Report(
                Format("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), count, kFunctionIgnored));
            return ScriptMethodRef();
        }
        for (int k = 0; k < count; ++k)
        {
            ScriptClass* parameter = ScriptTypeToClass(ScriptMethodParameterType(method, k));
            ScriptClass* wanted = m_Common.*expected[size_t(k)].entry;
            // The test asks whether the wanted class fits into the parameter, not the reverse, so
            // a parameter declared as a base class is accepted. A wanted class that isn't known
            // matches only a System.Object parameter.
            if (parameter == m_Common.systemObject || (wanted != nullptr && ScriptClassIsSubclassOf(wanted, parameter)))
                continue;
            // The first mismatch ends the check, so there is one report for each call. It lists
            // all expected types and not just the failing one, for example "BitStream and
            // NetworkMessageInfo".
            EngineString types;
            for (const ParameterType& type : expected)
                types += EngineString(types.empty() ? "" : " and ") + type.name;
            Report(Format("Script error(%s): %s.\nThe function parameters have to be of type: %s.\n%s", m_ClassName,
                          name, types.c_str(), kFunctionIgnored));
            return ScriptMethodRef();
        }
        return ScriptMethodRefFromMethod(method);
    }

    ScriptMethodRef Checked(const ScriptMethod* method, std::initializer_list<ParameterType> expected)
    {
        // The vector is built explicitly to reach the other overload; passing the list on as it is
        // would call this one again without end.
        return Checked(method, std::vector<ParameterType>(expected));
    }

    // Registered messages take at most one parameter, and a method without any is accepted even if
    // the message carries one. The tests run from count to type, so AcceptsParameter is reached
    // only with exactly one parameter and a message that has something to pass.
    bool CheckMessageMethod(const MessageIdentifier& message, const ScriptMethod* method)
    {
        const EngineString prefix = Format("Script error: %s\n", message.messageName);
        const int count = ScriptMethodParameterCount(method);
        if (count >= 2)
        {
            Report(prefix + "The message must have 0 or 1 parameters.\n" + kMessageIgnored);
            return false;
        }
        if (count == 0)
            return true;
        if (message.parameterClassID == kMessageParameterNone)
        {
            Report(prefix + "The message may not have any parameters.\n" + kMessageIgnored);
            return false;
        }
        if (AcceptsParameter(message, ScriptTypeToClass(ScriptMethodParameterType(method, 0))))
            return true;
        Report(prefix + "This message parameter has to be of type: " + ParameterTypeName(message) + "\n" +
               kMessageIgnored);
        return false;
    }

    // A match by script class name or a System.Object parameter is enough on its own; only then
    // does the kind decide. The kinds listed by name compare for the exact class, except the
    // script object kind, which takes whatever the method declares.
    bool AcceptsParameter(const MessageIdentifier& message, ScriptClass* parameter) const
    {
        const int kind = message.parameterClassID;
        if (message.scriptParameterName != nullptr &&
            parameter == FindEngineScriptClass(message.scriptParameterName, kEngineScriptClassOptional))
            return true;
        if (parameter == m_Common.systemObject)
            return true;
        switch (kind)
        {
        case kMessageParameterCollision2D: return parameter == m_Common.collision2D;
        case kMessageParameterCollision: return parameter == m_Common.collision;
        case kMessageParameterScriptObject: return true;
        case kMessageParameterBool: return parameter == m_Common.systemBoolean;
        case kMessageParameterInt: return parameter == m_Common.systemInt32;
        case kMessageParameterFloat: return parameter == m_Common.systemSingle;
        // What is left is treated as a class ID. The bound is tested first so that values from
        // kClassCount upwards are refused without reaching IsDerivedFrom.
        default: return kind < kClassCount && IsDerivedFrom(ClassIDForScriptClass(parameter), kind);
        }
    }

    // Names the type for the error text only. The two collision kinds are answered before the
    // class ID range is tried, and the script name is the last resort, with an empty text if there
    // is none.
    static EngineString ParameterTypeName(const MessageIdentifier& message)
    {
        if (message.parameterClassID == kMessageParameterCollision2D)
            return "Collision2D";
        if (message.parameterClassID == kMessageParameterCollision)
            return "Collision";
        if (message.parameterClassID < kClassCount)
            return ClassIDToName(message.parameterClassID);
        return message.scriptParameterName != nullptr ? message.scriptParameterName : "";
    }

    void Report(const EngineString& message) const
    {
        // The file and line are taken here, so reports from all checks carry the same place; the
        // message text and the instance IDs tell them apart.
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kScriptErrorMode, m_ContextInstanceID,
                      m_ManagerInstanceID);
    }

    MoxtarScriptCache& m_Cache;
    const CommonScriptingClasses& m_Common;
    const char* m_ClassName;
    InstanceID m_ContextInstanceID;
    InstanceID m_ManagerInstanceID;
    // Lives for one build only: temporary memory.
    std::map<const char*, const ScriptMethod*, CStringLess,
             LabelledStringAllocator<std::pair<const char* const, const ScriptMethod*>, kMemTempAlloc>>
        m_Methods;
};

// Returns a cache that no one else knows yet, with its count at the initial 1. Acquire decides
// whether that 1 becomes the registry's reference or the caller's.
MoxtarScriptCache* Build(ScriptClass* klass, const EngineString& key, uint32_t keyHash, const ScriptingManager* manager,
                         Object* context)
{
    const CommonScriptingClasses& common = CommonClassesOf(manager);
    MoxtarScriptCache* cache = NewWithLabel<MoxtarScriptCache>(kMemScriptManager);
    cache->m_Class = klass;
    cache->m_ClassKey = key;
    cache->m_ClassKeyHash = keyHash;
    cache->m_ScriptType = DecideScriptType(klass, common);
    // For an unusable kind the method table stays empty, not filled with null entries, so check
    // the kind or the size before indexing m_Methods.
    if (!IsValidScriptType(cache->m_ScriptType))
        return cache;
    MethodTableBuilder(*cache, manager, context).Build();
    cache->m_IsStateMachineBehaviour = ScriptClassIsSubclassOf(klass, common.stateMachineBehaviour);
    cache->m_SharedBetweenAnimators = common.sharedBetweenAnimatorsAttribute != nullptr &&
                                      ScriptClassHasAttribute(klass, common.sharedBetweenAnimatorsAttribute);
    return cache;
}

// The caller's reference, and the registry's entry for a cache it has not
// seen yet.
MoxtarScriptCache* Retain(ScriptingManager& manager, MoxtarScriptCache* cache)
{
    cache->m_RefCount.fetch_add(1);
    manager.RegisterScriptCache(cache);
    return cache;
}
} // namespace

MoxtarScriptCache* MoxtarScriptCache::Acquire(ScriptClass* klass, Object* context)
{
    const EngineString key = ClassKey(klass);
    // Key and hash are worked out before the mutex is taken and depend only on the class, so both
    // lookups below use the same pair.
    const uint32_t keyHash = MurmurHash2A(key.data(), key.size(), kClassKeySeed);
    MoxtarManager* manager = GetMoxtarManager();
    // Without a manager there is no registry to share in: the cache belongs
    // to the caller alone.
    if (manager == nullptr)
    {
        MoxtarScriptCache* own = Build(klass, key, keyHash, nullptr, context);
        own->m_RefCount.store(1);
        return own;
    }
    {
        // Held for this block only, so the mutex is free again before the build starts.
        MutexLock lock(manager->GetScriptCacheMutex());
        if (MoxtarScriptCache* shared = manager->FindScriptCache(keyHash, key))
            return Retain(*manager, shared);
    }
    // Built outside the lock: building reports script errors, and whatever
    // listens to the log must not wait for another thread's cache.
    MoxtarScriptCache* built = Build(klass, key, keyHash, manager, context);
    // Taken for the rest of the function, so that the second lookup and the registration are one
    // step for other threads.
    MutexLock lock(manager->GetScriptCacheMutex());
    // Another thread may have registered the same class during the build. Its cache wins and this
    // one is deleted directly: it was never registered or handed out, so its count of 1 stands for
    // no holder.
    if (MoxtarScriptCache* shared = manager->FindScriptCache(keyHash, key))
    {
        DeleteWithLabel(built, kMemScriptManager);
        return Retain(*manager, shared);
    }
    return Retain(*manager, built);
}

// With two users the count is 3, the registry's included. The first Release leaves 2 and the
// second leaves 1, and each then asks the registry to look at the entry, which it can give up once
// it is the last holder.
void MoxtarScriptCache::Release(MoxtarScriptCache* cache)
{
    if (cache == nullptr)
        return;
    MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
    {
        DropReference(cache);
        return;
    }
    MutexLock lock(manager->GetScriptCacheMutex());
    // The hash and key are read only when DropReference says the cache still exists; after true
    // the memory is gone. The drop and the registry call share one lock, so no Acquire can come
    // between them.
    if (!DropReference(cache))
        manager->ReleaseScriptCacheEntry(cache->m_ClassKeyHash, cache->m_ClassKey);
}

MoxtarScriptCache::~MoxtarScriptCache()
{
    // The plans are freed together with the cache, so code that uses them has to hold a reference
    // for as long as it does.
    DeleteScriptTransferCache(m_TransferCache.load());
}

bool MoxtarScriptCache::DropReference(MoxtarScriptCache* cache)
{
    // fetch_sub gives the count before the subtraction: 2 means one holder is left, 1 means this
    // was the last. Exactly one caller can see the 1, so the cache is deleted once.
    if (cache->m_RefCount.fetch_sub(1) != 1)
        return false;
    // The label has to be the one Build allocates with.
    DeleteWithLabel(cache, kMemScriptManager);
    return true;
}
