// Invocation, objects, strings, arrays, handles and liveness.

#include "Platform/Moxtar/Liveness.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/UTF8.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <cstring>

namespace
{
// The class an inline value is boxed as when the parameter takes an object. A kind without a case
// of its own counts as int32_t.
ScriptClass* NaturalClassOfKind(ScriptCallArguments::ArgumentKind kind)
{
    switch (kind)
    {
    case ScriptCallArguments::kBoolean: return Moxtar::TypeOf<bool>();
    case ScriptCallArguments::kFloat: return Moxtar::TypeOf<float>();
    case ScriptCallArguments::kInt64: return Moxtar::TypeOf<int64_t>();
    case ScriptCallArguments::kIntPtr: return Moxtar::TypeOf<System::IntPtr>();
    default: return Moxtar::TypeOf<int32_t>();
    }
}

// Values handed to object parameters are boxed; boxed objects handed to
// value parameters are unboxed.
void* ConvertArgument(ScriptType* parameterType, ScriptCallArguments& arguments, int index)
{
    void* argument = arguments.GetArguments()[index];
    // With no parameter type to convert towards, the argument goes through as stored.
    if (parameterType == nullptr)
        return argument;
    if (parameterType->IsValueType())
    {
        // Only a boxed value is opened up: for a float parameter, a boxed float becomes the
        // pointer UnboxValue gives. An inline value already is what the parameter wants, and null
        // or an object of a reference class is passed on unchanged.
        bool isObject = arguments.GetKind(index) == ScriptCallArguments::kObject;
        auto* object = static_cast<ScriptObject*>(argument);
        if (isObject && object != nullptr && object->GetClass()->IsValueType())
            return Moxtar::UnboxValue(object);
        return argument;
    }
    // The parameter takes an object here, so an inline value is boxed by its kind: a kFloat
    // argument becomes a boxed float. An object argument needs no change.
    if (arguments.IsInlineValue(index))
        return Moxtar::BoxValue(NaturalClassOfKind(arguments.GetKind(index)), argument);
    return argument;
}

} // namespace

// Clears the exception as well as returning null, so the caller sees a call without a result or an
// exception; the refusal shows only as a logged error.
ScriptObject* RefuseScriptCallMissingArguments(ScriptException** exception)
{
    *exception = nullptr;
    ReportMessage("Script call refused: fewer arguments than the method takes", 0, __FILE__, __LINE__, kLogModeError);
    return nullptr;
}

// Without kInvokeConvertArguments the arguments go on to InvokeScriptMethodDirect as they are;
// with it, each one is first fitted to its parameter's type by ConvertArgument.
ScriptObject* InvokeScriptMethod(ScriptMethodRef method, ScriptObject* target, ScriptCallArguments& arguments,
                                 ScriptException** exception, int mode, void* unboxedResult)
{
    if ((mode & kInvokeConvertArguments) == 0)
        return InvokeScriptMethodDirect(method, target, arguments, exception, unboxedResult);
    // One argument for a method of two parameters is refused here; a surplus argument is not.
    if (arguments.GetCount() < method.method->GetParameterCount())
        return RefuseScriptCallMissingArguments(exception);
    // Filled with nulls, so slots past the given arguments hold no stray pointers. The argument
    // count must stay within kMaxArguments.
    void* converted[ScriptCallArguments::kMaxArguments] = {};
    for (int i = 0; i < arguments.GetCount(); ++i)
        converted[i] = ConvertArgument(method.method->GetParameterType(i), arguments, i);
    return Moxtar::InvokeMethod(method.method, target, converted, exception, unboxedResult);
}

// The class must not be null; ScriptObjectNewOrNull takes one that may be.
ScriptObject* ScriptObjectNew(ScriptClass* klass)
{
    return klass->CreateInstance();
}

ScriptObject* ScriptObjectNewOrNull(ScriptClass* klass)
{
    return klass != nullptr ? ScriptObjectNew(klass) : nullptr;
}

// A script exception thrown by the constructor passes through to the caller; the Catching and
// Logged forms below stop it.
void ScriptObjectRunConstructor(ScriptObject* object)
{
    Moxtar::RunConstructor(object);
}

void ScriptObjectRunConstructorCatching(ScriptObject* object, ScriptException** exception)
{
    *exception = nullptr;
    // Only a ManagedException is turned into the out parameter, which stays null on success; a C++
    // exception of another type still reaches the caller.
    try
    {
        Moxtar::RunConstructor(object);
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        *exception = thrown.Get();
    }
}

void ScriptObjectRunConstructorLogged(ScriptObject* object)
{
    // A null object is skipped, so the result of ScriptObjectNewOrNull can be passed in unchecked.
    if (object == nullptr)
        return;
    // The exception ends in the log: the caller gets no sign that the constructor failed.
    ScriptException* exception = nullptr;
    ScriptObjectRunConstructorCatching(object, &exception);
    if (exception != nullptr)
        LogScriptException(exception, 0, "");
}

// The object must not be null, as its class is read straight from it.
ScriptClass* ScriptObjectClass(ScriptObject* object)
{
    return object->GetClass();
}

ScriptObject* ScriptValueBox(ScriptClass* valueClass, const void* value)
{
    return Moxtar::BoxValue(valueClass, value);
}

void* ScriptObjectUnbox(ScriptObject* boxed)
{
    return Moxtar::UnboxValue(boxed);
}

ScriptString* ScriptStringNew(const char* utf8)
{
    return Moxtar::NewString(utf8);
}

// The length counts UTF-8 bytes, not characters: "é" counts as 2.
ScriptString* ScriptStringNewLength(const char* utf8, int byteCount)
{
    return Moxtar::NewString(utf8, byteCount);
}

std::string ScriptStringToUTF8(ScriptString* string)
{
    // A null string reads the same as an empty one; ScriptStringRefIsNull tells the two apart.
    if (string == nullptr)
        return std::string();
    // One scratch buffer of 4 bytes per unit from the thread's temporary
    // allocator: a conversion never needs more, so it never grows.
    const int units = string->get_Length();
    // A string of 5 units gets 20 bytes.
    char* buffer = static_cast<char*>(AllocateWithLabel(static_cast<size_t>(units) * 4, 16, kMemTempAlloc));
    int length = 0;
    // A failed conversion gives an empty string, not the part converted so far.
    if (!ConvertUTF16toUTF8(reinterpret_cast<const uint16_t*>(string->GetChars()), units, buffer, length))
        length = 0;
    // Copied by explicit length, so the buffer needs no terminator and zero characters inside the
    // string are kept. The copy must come before the buffer is freed.
    std::string result(buffer, static_cast<size_t>(length));
    FreeWithLabel(buffer, kMemTempAlloc);
    return result;
}

std::string ScriptStringRefToUTF8(ScriptString* const* reference)
{
    return ScriptStringToUTF8(*reference);
}

bool ScriptStringRefIsNull(ScriptString* const* reference)
{
    return *reference == nullptr;
}

// The unnamed parameter is the element size that callers pass; it goes unused, because the runtime
// is given only the class and the count.
ScriptArray* ScriptArrayNew(ScriptClass* elementClass, int, int count)
{
    return Moxtar::NewArray(elementClass, count);
}

// A null array counts as empty. ScriptListItems relies on this: a list without an items array is
// cut to a count of 0.
int32_t ScriptArrayLength(ScriptArray* array)
{
    return array ? array->get_Length() : 0;
}

// The array must not be null.
int32_t ScriptArrayLengthUnchecked(ScriptArray* array)
{
    return array->get_Length();
}

// The caller keeps the index within the array. The index is widened before the multiplication, so
// a large offset does not overflow int: 100,000,000 elements of 32 bytes are 3,200,000,000 bytes,
// more than an int holds.
void* ScriptArrayElementAddress(ScriptArray* array, int index, int elementSize)
{
    return array->GetData() + static_cast<ptrdiff_t>(index) * elementSize;
}

// The index counts references, not bytes; the pointer type does the scaling.
ScriptObject** ScriptArrayReferenceAddress(ScriptArray* array, int index)
{
    return reinterpret_cast<ScriptObject**>(array->GetData()) + index;
}

void ScriptArraySetReference(ScriptArray* array, int index, ScriptObject* object)
{
    *ScriptArrayReferenceAddress(array, index) = object;
}

ScriptObject* ScriptArrayGetReference(ScriptArray* array, int index)
{
    return *ScriptArrayReferenceAddress(array, index);
}

// The handle is strong: the object stays alive until ScriptGCHandleFree is called on it.
ScriptGCHandle ScriptGCHandleNew(ScriptObject* object)
{
    return Moxtar::NewStrongHandle(object);
}

ScriptObject* ScriptGCHandleTarget(ScriptGCHandle handle)
{
    return Moxtar::GetHandleTarget(handle);
}

void ScriptGCHandleFree(ScriptGCHandle handle)
{
    Moxtar::FreeHandle(handle);
}

void ScriptGCCollect()
{
    Moxtar::CollectGarbage();
}

// Wraps the runtime's walk so that callers need not know its type. ScriptLivenessBegin allocates
// it and ScriptLivenessEnd deletes it, after which the pointer must not be used.
struct ScriptLivenessState
{
    Moxtar::LivenessWalk* m_Walk;
};

ScriptLivenessState* ScriptLivenessBegin(ScriptClass* filter, int objectLimit, ScriptLivenessCallback callback,
                                         void* userData, ScriptLivenessWorldCallback onWorldStop,
                                         ScriptLivenessWorldCallback onWorldStart)
{
    return new ScriptLivenessState{
        Moxtar::BeginLivenessWalk(filter, objectLimit, callback, userData, onWorldStop, onWorldStart)};
}

void ScriptLivenessFromStatics(ScriptLivenessState* state)
{
    Moxtar::LivenessFromStatics(state->m_Walk);
}

void ScriptLivenessFromRoot(ScriptObject* root, ScriptLivenessState* state)
{
    Moxtar::LivenessFromRoot(root, state->m_Walk);
}

void ScriptLivenessEnd(ScriptLivenessState* state)
{
    // The walk is ended first, since its pointer is read from the state that the next line
    // deletes.
    Moxtar::EndLivenessWalk(state->m_Walk);
    delete state;
}
