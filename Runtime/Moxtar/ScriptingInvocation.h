#pragma once

// Every call that native code makes into a script method goes through one of
// these, built on the caller's stack (so the collector sees the target and the
// arguments): it runs the method, keeps the exception the method threw and logs
// it against the engine object on whose behalf the call was made.

#include "Runtime/Moxtar/ScriptCallArguments.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

class Object;

// Set by the host layer: a script exception thrown by a method the engine
// calls ends the process after the unhandled-exception handlers ran. Starts
// true; the player's start-up clears it (EngineInitWithoutGraphics), so that a
// script exception is logged and the frame goes on. Tests clear it to observe
// the exception.
extern bool ScriptExceptionsAreFatal;

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptMethodRef method) : m_Method(method) {}

    // The result object; null for a void method or when the method threw.
    // Inline with InvokeDiscardingException: a caller holding an invocation of
    // a known class then runs the whole call without a call of its own.
    virtual ScriptObject* Invoke(ScriptException** exception)
    {
        ScriptObject* result = InvokeWithoutArguments(exception, nullptr);
        return __builtin_expect(*exception == nullptr, 1) ? result : KeepException(*exception);
    }
    virtual bool Check();

    ScriptObject* InvokeDiscardingException()
    {
        ScriptException* exception = nullptr;
        return Invoke(&exception);
    }
    // Null without a call when Check fails.
    ScriptObject* InvokeChecked();
    // False when the method threw, else the boolean it returned, taken
    // without boxing it: each step of every coroutine asks MoveNext here.
    bool InvokeReturningBool(ScriptException** exception)
    {
        alignas(8) unsigned char unboxed[Moxtar::kUnboxedResultSize] = {};
        ScriptObject* boxed = InvokeWithoutArguments(exception, unboxed);
        return BoolResult(boxed, unboxed, *exception);
    }

    ScriptMethodRef m_Method;
    ScriptObject* m_Object = nullptr;
    InstanceID m_ContextInstanceID = 0;
    bool m_LogException = true;
    ScriptException* m_Exception = nullptr;

protected:
    // Steps after a call that threw: keep, log and (when fatal) escalate the
    // exception; null.
    ScriptObject* KeepException(ScriptException* exception)
    {
        m_Exception = exception;
        return ReportException(exception, m_ContextInstanceID, m_LogException);
    }
    // Out of line and without the invocation, so that an invocation built on
    // the caller's stack can live in registers on the path that throws nothing.
    [[gnu::cold]] static ScriptObject* ReportException(ScriptException* exception, InstanceID contextInstanceID,
                                                       bool log);
    // After a call made with an unboxed-result slot: false when it threw
    // (kept as above), else the first byte of the result, from the box when
    // the value was too large for the slot.
    bool BoolResult(ScriptObject* boxed, const void* unboxed, ScriptException* exception);

private:
    // InvokeScriptMethodDirect with no arguments, where the count check is
    // whether the method takes any.
    ScriptObject* InvokeWithoutArguments(ScriptException** exception, void* unboxedResult)
    {
        if (__builtin_expect(!m_Method.method->m_Parameters.empty(), 0))
            return RefuseScriptCallMissingArguments(exception);
        return Moxtar::InvokeMethod(m_Method.method, m_Object, s_NoArguments.GetArguments(), exception, unboxedResult);
    }

    // Never written to, so every call can share it.
    static inline ScriptCallArguments s_NoArguments;
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptMethodRef method);
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(ScriptClass* klass, const char* methodName);

    ScriptObject* Invoke(ScriptException** exception) override;
    // True when the argument count equals the method's parameter count.
    bool Check() override;

    // As the invocation without arguments, with this invocation's arguments.
    bool InvokeReturningBool(ScriptException** exception);
    // Drops trailing arguments the method does not take; never adds any.
    void AdjustArgumentCount();

    ScriptCallArguments m_Arguments;
};

// A static call with one argument: the script object of `engineObject`, as
// the installed script bridge answers it (GetOrCreateScriptObject).
ScriptObject* RunScriptMethodWithObjectArgument(ScriptMethodRef method, Object* engineObject);
// A static call with one argument, the type object of `klass`: null for a
// missing method or class, a method that does not take one argument, or a
// method that threw.
ScriptObject* RunScriptMethodWithTypeArgument(ScriptMethodRef method, ScriptClass* klass);
