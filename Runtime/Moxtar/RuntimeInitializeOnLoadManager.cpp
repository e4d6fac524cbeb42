/*
 * Loads and saves the tables of start-up methods and runs the lists of a phase. The tables refer
 * to each other by position: a run list entry picks a method, the method its class, and the class
 * its assembly and namespace names. RunMethods chooses the lists, and RunMethodList follows these
 * positions and looks the script method up by name just before calling it.
 */
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Turns a stored position into a pointer, or null when it is out of range: with 3 elements, 0 to 2
// resolve while -1 and 3 don't. The pointer is into the list itself and lasts only until the list
// changes.
template<class T>
const T* ElementAt(const dynamic_array<T>& list, int32_t index)
{
    return index >= 0 && size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
}
} // namespace

template<class TransferFunction>
void RuntimeInitializeClassInfo::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsOrvexClass, "m_IsOrvexClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeMethodInfo::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

// The order of these calls is the order in which the data is laid out, so the run lists have to
// keep their places after the tables.
template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeOrvexMethodExecutionOrders, "m_BeforeOrvexMethodExecutionOrders");
    transfer.Transfer(m_AfterOrvexMethodExecutionOrders, "m_AfterOrvexMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

void RuntimeInitializeOnLoadManager::RunMethods(int phase)
{
    const bool beforeSceneLoad = phase == kBeforeFirstScene;
    // Each list is copied before it runs: a method may change the manager's lists.
    const dynamic_array<int32_t> engineMethods =
        beforeSceneLoad ? m_BeforeOrvexMethodExecutionOrders : m_AfterOrvexMethodExecutionOrders;
    RunMethodList(engineMethods);
    // Copied only now, after the engine's methods have run, so a change they make to this list
    // takes effect in the same phase.
    const dynamic_array<int32_t> gameMethods =
        beforeSceneLoad ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders;
    RunMethodList(gameMethods);
}

void RuntimeInitializeOnLoadManager::RunMethodList(const dynamic_array<int32_t>& methodIndices)
{
    // Positions are resolved afresh for each entry and not used after the call, because a called
    // method may change the tables. The list passed in must itself stay unchanged during the loop,
    // which is why RunMethods hands over copies.
    for (int32_t index : methodIndices)
    {
        const RuntimeInitializeMethodInfo* method = ElementAt(m_ClassMethodInfos, index);
        const RuntimeInitializeClassInfo* owner = method ? ElementAt(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const EngineString* assembly = owner ? ElementAt(m_AssemblyNames, owner->m_AssemblyNameIndex) : nullptr;
        const EngineString* nameSpace = owner ? ElementAt(m_NamespaceNames, owner->m_NamespaceIndex) : nullptr;
        // A bad method or class position leaves both names null, so this one test covers the whole
        // chain, and method and owner can be used below.
        if (assembly == nullptr || nameSpace == nullptr)
            continue;
        ScriptClass* klass = FindScriptClass(assembly->c_str(), nameSpace->c_str(), owner->m_ClassName.c_str());
        const ScriptMethodRef scriptMethod =
            klass ? ScriptClassFindMethod(klass, method->m_MethodName.c_str(), -1) : ScriptMethodRef();
        if (scriptMethod)
            ScriptingInvocation(scriptMethod).InvokeDiscardingException();
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast isn't checked at run time, so the slot must hold this type or null; null stays
    // null.
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)
