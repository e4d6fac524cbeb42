/*
 * Carries out script method calls and settles what happens when they throw. A call that returns
 * yields its result; one that throws goes through KeepException, which stores the exception and
 * lets ReportException log it and, while ScriptExceptionsAreFatal is set, end the process.
 * Arguments must be added before Check or Invoke, because both work on the list as it stands. The
 * two free functions at the end wrap this for static calls with one argument.
 */
#include "Runtime/Moxtar/ScriptingInvocation.h"

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"

#include <cstdlib>

bool ScriptExceptionsAreFatal = true;

bool ScriptingInvocationNoArgs::Check()
{
    return true;
}

ScriptObject* ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!Check())
        return nullptr;
    return InvokeDiscardingException();
}

ScriptObject* ScriptingInvocationNoArgs::ReportException(ScriptException* exception, InstanceID contextInstanceID,
                                                         bool log)
{
    // Logging comes before the fatal branch, so the message is dispatched before the process ends.
    if (log)
        LogScriptException(exception, contextInstanceID, "");
    if (ScriptExceptionsAreFatal)
    {
        Moxtar::HandleUnhandledException(exception);
        // Reached if the handlers return; the fatal path must not fall through to the caller.
        std::abort();
    }
    return nullptr;
}

bool ScriptingInvocationNoArgs::BoolResult(ScriptObject* boxed, const void* unboxed, ScriptException* exception)
{
    if (exception != nullptr)
    {
        KeepException(exception);
        return false;
    }
    // A boxed result takes precedence; the caller's slot is read only when no box came back.
    return *static_cast<const bool*>(boxed != nullptr ? ScriptObjectUnbox(boxed) : unboxed);
}

ScriptingInvocation::ScriptingInvocation(ScriptMethodRef method) : ScriptingInvocationNoArgs(method) {}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
    : ScriptingInvocationNoArgs(FindScriptMethod(assemblyName, nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(ScriptClass* klass, const char* methodName)
    : ScriptingInvocationNoArgs(ScriptClassFindMethod(klass, methodName, -1))
{
}

ScriptObject* ScriptingInvocation::Invoke(ScriptException** exception)
{
    ScriptObject* result = InvokeScriptMethod(m_Method, m_Object, m_Arguments, exception, kInvokeAsIs);
    // Reads *exception after the call, so the caller must pass a valid pointer, not null.
    return *exception == nullptr ? result : KeepException(*exception);
}

bool ScriptingInvocation::Check()
{
    return m_Arguments.GetCount() == ScriptMethodParameterCount(m_Method.method);
}

bool ScriptingInvocation::InvokeReturningBool(ScriptException** exception)
{
    alignas(8) unsigned char unboxed[Moxtar::kUnboxedResultSize] = {};
    ScriptObject* boxed = InvokeScriptMethod(m_Method, m_Object, m_Arguments, exception, kInvokeAsIs, unboxed);
    return BoolResult(boxed, unboxed, *exception);
}

void ScriptingInvocation::AdjustArgumentCount()
{
    int parameterCount = ScriptMethodParameterCount(m_Method.method);
    // Three arguments for a method that takes one are cut to one. One argument for a method that
    // takes three stays one, and Check then answers false.
    if (parameterCount < m_Arguments.GetCount())
        m_Arguments.SetCount(parameterCount);
}

ScriptObject* RunScriptMethodWithObjectArgument(ScriptMethodRef method, Object* engineObject)
{
    ScriptingInvocation invocation(method);
    ScriptObject* scriptObject =
        engineObject != nullptr ? FromBridge(GetScriptingBridge().GetOrCreateScriptObject(engineObject)) : nullptr;
    // A null engine object is still added, as a null argument, so the argument count stays one.
    invocation.m_Arguments.AddObject(scriptObject);
    ScriptException* exception = nullptr;
    return invocation.Invoke(&exception);
}

ScriptObject* RunScriptMethodWithTypeArgument(ScriptMethodRef method, ScriptClass* klass)
{
    // Tested before the invocation is used, because Check reads the parameter count through the
    // method.
    if (!method || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.m_Arguments.AddObject(ScriptClassTypeObject(klass));
    return invocation.InvokeChecked();
}
