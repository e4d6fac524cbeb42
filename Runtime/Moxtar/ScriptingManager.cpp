/*
 * Links native classes with script classes and brings the script side up once the manager is
 * loaded. AwakeAfterLoad sets the order: assemblies are opened first because the lookups after
 * them name classes in those assemblies, and the log hooks go in last. RebuildClassTable records
 * one search in two forms, a table from class ID to nearest script class and a sorted list from
 * script class back to native class. Until it has run, lookups in them answer null and -1.
 */
#include "Runtime/Moxtar/ScriptingManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <functional>

namespace
{
const char* const kEngineAssemblyName = "OrvexEngine.dll";
const char* const kEngineNamespace = "OrvexEngine";
// Where script classes named like native classes live, in search order.
const char* const kNativeClassNamespaces[] = {"OrvexEngine", "OrvexEngine.Audio", "OrvexEngine.Experimental.Director"};

// std::less gives a total order even for unrelated pointers, which the built-in operator does not
// promise. The class ID takes no part, so a search key may carry any number there.
bool ByClassHandle(const std::pair<ScriptClass*, int>& a, const std::pair<ScriptClass*, int>& b)
{
    return std::less<ScriptClass*>()(a.first, b.first);
}

// A script class of the native class's name counts only when it is an
// engine object class.
ScriptClass* FindScriptClassForClassName(const char* name, ScriptClass* objectClass)
{
    if (objectClass == nullptr)
        return nullptr;
    for (const char* nameSpace : kNativeClassNamespaces)
    {
        ScriptClass* klass = FindScriptClass(kEngineAssemblyName, nameSpace, name);
        // A class with the right name but the wrong base does not end the search; the next
        // namespace is tried.
        if (klass != nullptr && ScriptClassIsSubclassOf(klass, objectClass))
            return klass;
    }
    return nullptr;
}

void RegisterUnhandledExceptionCatcher()
{
    ScriptMethodRef catcher =
        FindScriptMethod(kEngineAssemblyName, kEngineNamespace, "UnhandledExceptionHandler", "RegisterUECatcher");
    if (!catcher)
        return;
    ScriptingInvocation invocation(catcher);
    // An exception from the script method is not returned here, but the invocation still logs it,
    // as m_LogException starts true.
    invocation.InvokeDiscardingException();
}
} // namespace

ScriptingManager::ScriptingManager(MemoryLabel label)
    : GlobalGameManager(label), m_ClassTable(kMemScriptManager), m_ExactClasses(kMemScriptManager)
{
}

void ScriptingManager::AddScript(MoxtarScript& script)
{
    // The set compares instance IDs, so adding the same script twice keeps one entry.
    m_Scripts.insert(PPtr<MoxtarScript>(&script));
}

MoxtarScript* ScriptingManager::FindScript(const std::function<bool(const MoxtarScript&)>& accepts)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        Object* object = PPtrToObject(it->GetInstanceID());
        // An ID that now belongs to some other kind of object counts as stale too, which keeps the
        // static_cast below valid.
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), MoxtarScript::kClassID))
        {
            // erase returns the next entry, so the loop must not advance again.
            it = m_Scripts.erase(it);
            continue;
        }
        MoxtarScript& script = static_cast<MoxtarScript&>(*object);
        if (accepts(script))
            return &script;
        ++it;
    }
    return nullptr;
}

ScriptClass* ScriptingManager::ScriptClassForClassID(int classID) const
{
    // The unsigned conversion covers negative IDs as well: -1 becomes a huge number and fails the
    // size test.
    return unsigned(classID) < m_ClassTable.size() ? m_ClassTable[size_t(classID)] : nullptr;
}

int ScriptingManager::ClassIDForExactScriptClass(ScriptClass* klass) const
{
    const auto found =
        std::lower_bound(m_ExactClasses.begin(), m_ExactClasses.end(), std::make_pair(klass, 0), &ByClassHandle);
    // lower_bound stops at the first handle not less than klass, which may be a different one, so
    // equality has to be tested.
    return found != m_ExactClasses.end() && found->first == klass ? found->second : -1;
}

void ScriptingManager::RebuildClassTable()
{
    std::vector<int> classIDs;
    FindAllDerivedClasses(Object::kClassID, classIDs, false);
    const int highest = classIDs.empty() ? 0 : *std::max_element(classIDs.begin(), classIDs.end());
    m_ClassTable.clear();
    // The table is indexed by class ID directly. IDs 1, 4 and 20 give 21 slots, and the unused
    // ones stay null.
    m_ClassTable.resize(size_t(highest) + 1, nullptr);
    m_ExactClasses.clear();

    ScriptClass* objectClass = FindScriptClass(kEngineAssemblyName, kEngineNamespace, "Object");
    for (int classID : classIDs)
    {
        ScriptClass* found = nullptr;
        // Climbs from the class itself towards Object and stops at the first script class. If B
        // has none but its base A does, B's slot gets A's script class, while only A enters
        // m_ExactClasses, because there the hit came on the first step.
        for (int walk = classID;; walk = GetBaseClassID(walk))
        {
            found = FindScriptClassForClassName(ClassIDToName(walk), objectClass);
            if (found != nullptr && walk == classID)
                m_ExactClasses.push_back({found, classID});
            if (found != nullptr || walk == Object::kClassID)
                break;
        }
        m_ClassTable[size_t(classID)] = found;
    }

    // ClassIDForExactScriptClass searches by bisection, so the list must be sorted. If several
    // class IDs share a handle, the stable sort keeps them in classIDs order and unique then keeps
    // the first.
    std::stable_sort(m_ExactClasses.begin(), m_ExactClasses.end(), &ByClassHandle);
    const auto last = std::unique(m_ExactClasses.begin(), m_ExactClasses.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    m_ExactClasses.resize(size_t(last - m_ExactClasses.begin()));
}

MoxtarManager::MoxtarManager(MemoryLabel label) : ScriptingManager(label)
{
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, this);
}

MoxtarManager::~MoxtarManager()
{
    // The hooks are cleared here so that the log no longer calls into the script side once the
    // manager goes.
    SetLogStackTraceHook(nullptr);
    SetLogCallbackHook(nullptr);
}

void MoxtarManager::AwakeAfterLoad(int)
{
    // Programs without scripting (tools, the data builder) have no runtime to
    // load assemblies into.
    if (ScriptDomainGet() == nullptr)
        return;
    LoadAssemblies();
    RegisterUnhandledExceptionCatcher();
    FindCommonScriptingClasses(m_CommonClasses);
    RebuildClassTable();
    // Installed after the common classes are filled, since the log callback takes its script
    // method from them.
    SetLogStackTraceHook(&ScriptStackTraceLogHook);
    SetLogCallbackHook(&ScriptLogCallbackHook);
}

void MoxtarManager::LoadAssemblies()
{
    // Sized before opening, so each image keeps the position of its name; FindEngineClass relies
    // on this for position 0.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (!m_AssemblyNames[i].empty())
            m_AssemblyImages[i] = OpenScriptAssembly(ScriptDomainGet(), m_AssemblyNames[i].c_str());
    }
}

ScriptImage* MoxtarManager::AssemblyImage(int position) const
{
    return unsigned(position) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(position)] : nullptr;
}

int MoxtarManager::AssemblyIndexOfImage(ScriptImage* image) const
{
    // Searching for null finds the first position that has no image.
    const auto found = std::find(m_AssemblyImages.begin(), m_AssemblyImages.end(), image);
    return found != m_AssemblyImages.end() ? int(found - m_AssemblyImages.begin()) : -1;
}

ScriptClass* MoxtarManager::FindClassInAssemblies(const char* nameSpace, const char* className) const
{
    for (ScriptImage* image : m_AssemblyImages)
    {
        if (ScriptClass* klass = ScriptClassFromName(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

ScriptClass* MoxtarManager::FindEngineClass(const char* className) const
{
    return ScriptClassFromName(AssemblyImage(0), kEngineNamespace, className);
}

// Only the script references and assembly names are transferred. Images, common classes and class
// tables are rebuilt by AwakeAfterLoad.
template<class TransferFunction>
void MoxtarManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

IMPLEMENT_OBJECT_SERIALIZE(MoxtarManager)
