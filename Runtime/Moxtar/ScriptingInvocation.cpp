#include "Runtime/Moxtar/ScriptingInvocation.h"

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridge.h"

#include <cstdlib>

bool ScriptExceptionsAreFatal = true;

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs() = default;

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs(ScriptMethodRef method) : m_Method(method) {}

ScriptObject* ScriptingInvocationNoArgs::Invoke(ScriptException** exception)
{
    // Never written to, so every call can share it.
    static ScriptCallArguments s_NoArguments;
    return FinishInvoke(InvokeScriptMethodDirect(m_Method, m_Object, s_NoArguments, exception), exception);
}

bool ScriptingInvocationNoArgs::Check()
{
    return true;
}

ScriptObject* ScriptingInvocationNoArgs::InvokeDiscardingException()
{
    ScriptException* exception = nullptr;
    return Invoke(&exception);
}

ScriptObject* ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!Check())
        return nullptr;
    return InvokeDiscardingException();
}

ScriptObject* ScriptingInvocationNoArgs::FinishInvoke(ScriptObject* result, ScriptException** exception)
{
    if (*exception == nullptr)
        return result;
    m_Exception = *exception;
    if (m_LogException)
        LogScriptException(*exception, m_ContextInstanceID, "");
    if (ScriptExceptionsAreFatal)
    {
        Moxtar::HandleUnhandledException(*exception);
        std::abort();
    }
    return nullptr;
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
    return FinishInvoke(InvokeScriptMethod(m_Method, m_Object, m_Arguments, exception, kInvokeAsIs), exception);
}

bool ScriptingInvocation::Check()
{
    return m_Arguments.GetCount() == ScriptMethodParameterCount(m_Method.method);
}

bool ScriptingInvocation::InvokeReturningBool(ScriptException** exception)
{
    ScriptObject* result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return false;
    return *static_cast<bool*>(ScriptObjectUnbox(result));
}

void ScriptingInvocation::AdjustArgumentCount()
{
    int parameterCount = ScriptMethodParameterCount(m_Method.method);
    if (parameterCount < m_Arguments.GetCount())
        m_Arguments.SetCount(parameterCount);
}

ScriptObject* RunScriptMethodWithObjectArgument(ScriptMethodRef method, Object* engineObject)
{
    ScriptingInvocation invocation(method);
    ScriptObject* scriptObject =
        engineObject != nullptr
            ? reinterpret_cast<ScriptObject*>(GetScriptingBridge().GetOrCreateScriptObject(engineObject))
            : nullptr;
    invocation.m_Arguments.AddObject(scriptObject);
    ScriptException* exception = nullptr;
    return invocation.Invoke(&exception);
}
