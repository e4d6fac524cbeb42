#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

class AsyncOperation;
class MoxtarBehaviour;
class Object;

// The native record of one running script enumerator, linked into its
// behaviour's list. Everything that will resume it holds a reference: the
// step being run and each wait (a delayed call, another coroutine's end or an
// asynchronous operation's completion).
// When the last reference goes the record leaves its behaviour, and it is
// deleted unless a script Coroutine object still points at it.
struct Coroutine : ListElement
{
    ScriptObject* m_Enumerator = nullptr;
    ScriptGCHandle m_Handle = 0;
    ScriptMethodRef m_Method;
    const ScriptMethod* m_MoveNext = nullptr;
    const ScriptMethod* m_Current = nullptr;
    // Null once stopped.
    MoxtarBehaviour* m_Behaviour = nullptr;
    int32_t m_RefCount = 0;
    int32_t m_IsReferencedByScript = 0;
    bool m_DoneRunning = false;
    Coroutine* m_ContinueWhenFinished = nullptr;
    Coroutine* m_WaitingFor = nullptr;
    // The operation last yielded, referenced until the record is released.
    AsyncOperation* m_AsyncOperation = nullptr;

    // One step: MoveNext, then the wait for what it yielded.
    static void Run(Coroutine* coroutine);
    static void ProcessYield(Coroutine* coroutine);
    // The callback and the clean-up of every wait.
    static void ContinueCallback(Object* object, void* userData);
    static void Release(void* userData);
    // The script Coroutine object pointing at the record was finalized.
    static void ReleaseFromScript(Coroutine* coroutine);
    // Unlinks the record from its behaviour and ends the wait it is in.
    static void Stop(Coroutine* coroutine);
};

// The script Coroutine object of a record (null for null).
ScriptObject* CreateScriptCoroutine(Coroutine* coroutine);
