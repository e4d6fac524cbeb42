#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// A class that holds start-up methods. The method count, first method and
// engine flag are carried through load and save; running needs only the names.
struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    EngineString m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsOrvexClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// A start-up method of a listed class; its order number is carried through,
// the run order is that of the execution lists.
struct RuntimeInitializeMethodInfo
{
    int32_t m_ClassIndex = 0;
    EngineString m_MethodName;
    int32_t m_OrderNumber = 0;

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// The static script methods that run once when the player starts, before or
// after the first scene is loaded, already in run order. The engine's own
// methods of a phase run before the game's.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(RuntimeInitializeOnLoadManager)

    explicit RuntimeInitializeOnLoadManager(MemoryLabel label) : GlobalGameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    // The phase RunMethods runs: kBeforeFirstScene, or any other value for
    // the methods after the first scene.
    static constexpr int kBeforeFirstScene = 1;
    static constexpr int kAfterFirstScene = 0;
    // Runs the engine's list of the phase, then the game's.
    void RunMethods(int phase);
    // Runs the methods at these positions of the method list, in order. An
    // entry whose indices, class or method do not resolve is skipped.
    void RunMethodList(const dynamic_array<int32_t>& methodIndices);

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    dynamic_array<EngineString> m_AssemblyNames{kMemManager};
    dynamic_array<EngineString> m_NamespaceNames{kMemManager};
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos{kMemManager};
    dynamic_array<RuntimeInitializeMethodInfo> m_ClassMethodInfos{kMemManager};
    // Positions in m_ClassMethodInfos: engine methods, then game methods, of each phase.
    dynamic_array<int32_t> m_BeforeOrvexMethodExecutionOrders{kMemManager};
    dynamic_array<int32_t> m_AfterOrvexMethodExecutionOrders{kMemManager};
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders{kMemManager};
    dynamic_array<int32_t> m_AfterMethodExecutionOrders{kMemManager};
};

// The manager in its context slot, or null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
