#pragma once

// The one way engine code reaches the script runtime: thin functions over the
// runtime, method lookup with filters, string conversion, raising script
// exceptions from native code, script stack traces for the log, the table of
// attached threads, and start-up and shut-down of the runtime.

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptCallArguments.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

// Classes
ScriptClass* FindScriptClass(const char* assemblyName, const char* nameSpace, const char* className);
enum FindEngineScriptClassFlags
{
    kEngineScriptClassRequired = 0,
    kEngineScriptClassOptional = 1,
};
ScriptClass* FindEngineScriptClass(const char* className, int flags = kEngineScriptClassRequired);
ScriptClass* ScriptClassFromName(ScriptImage* image, const char* nameSpace, const char* className);
ScriptClass* ScriptClassFromSystemType(ScriptObject* systemType);
const char* ScriptClassName(ScriptClass* klass);
const char* ScriptClassNamespace(ScriptClass* klass);
ScriptImage* ScriptClassImage(ScriptClass* klass);
const char* ScriptClassImageName(ScriptClass* klass);
ScriptClass* ScriptClassParent(ScriptClass* klass);
ScriptClass* ScriptClassDeclaringType(ScriptClass* klass);
ScriptType* ScriptClassType(ScriptClass* klass);
uint32_t ScriptClassFlags(ScriptClass* klass);
int32_t ScriptClassInstanceSize(ScriptClass* klass);
// The size of one element of an array class.
int32_t ScriptClassElementSize(ScriptClass* arrayClass);
// The size an instance of the class takes as an array element.
int32_t ScriptClassArrayElementSize(ScriptClass* klass);
ScriptObject* ScriptClassTypeObject(ScriptClass* klass);
bool ScriptClassIsSubclassOf(ScriptClass* klass, ScriptClass* other);
bool ScriptClassIsValueType(ScriptClass* klass);
bool ScriptClassIsEnum(ScriptClass* klass);
bool ScriptClassIsGeneric(ScriptClass* klass);
bool ScriptClassIsAbstract(ScriptClass* klass);
bool ScriptClassIsInterface(ScriptClass* klass);
bool ScriptClassHasAttribute(ScriptClass* klass, ScriptClass* attributeClass);
ScriptType* ScriptClassEnumBaseType(ScriptClass* klass);
void ScriptClassGetMethods(ScriptClass* klass, std::vector<const ScriptMethod*>& methods);
void ScriptClassGetFields(ScriptClass* klass, std::vector<const ScriptField*>& fields);
const ScriptField* ScriptClassFieldFromName(ScriptClass* klass, const char* name);
bool ScriptClassIsGenericList(ScriptClass* klass);
const ScriptField* GenericListItemsField(ScriptClass* klass);
ScriptClass* ScriptArrayClass(ScriptClass* elementClass, int rank);
ScriptImage* ScriptCorlibImage();

// Methods
enum ScriptMethodFilterFlags
{
    kFilterNone = 0,
    kFilterRejectStatic = 1,
    kFilterRejectInstance = 2,
    kFilterRejectParameters = 4,
    kFilterThisClassOnly = 8,
};
ScriptMethodRef ScriptClassFindMethod(ScriptClass* klass, const char* name, int parameterCount);
ScriptMethodRef ScriptClassFindMethodFiltered(ScriptClass* klass, const char* name, int parameterCount, int flags);
ScriptMethodRef ScriptClassFindMethodByName(ScriptClass* klass, const char* name, int flags);
ScriptMethodRef ScriptClassFindMethodBelow(const char* name, ScriptClass* klass, ScriptClass* stopClass);
ScriptClass* ScriptClassFirstNonGeneric(ScriptClass* klass, ScriptClass* stopClass);
ScriptMethodRef FindScriptMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                 const char* methodName);
const char* ScriptMethodName(const ScriptMethod* method);
ScriptClass* ScriptMethodClass(const ScriptMethod* method);
ScriptType* ScriptMethodReturnType(const ScriptMethod* method);
int ScriptMethodParameterCount(const ScriptMethod* method);
bool ScriptMethodIsInstance(const ScriptMethod* method);
ScriptType* ScriptMethodParameterType(const ScriptMethod* method, int index);
bool ScriptMethodHasAttribute(const ScriptMethod* method, ScriptClass* attributeClass);
const ScriptMethod* ScriptObjectVirtualMethod(ScriptObject* object, const ScriptMethod* method);
ScriptMethodRef ScriptMethodRefFromMethod(const ScriptMethod* method);
enum ScriptInvokeMode
{
    kInvokeAsIs = 0,
    kInvokeConvertArguments = 1,
};
// With `unboxedResult` (Moxtar::kUnboxedResultSize bytes), a small value
// result is stored there instead of coming back boxed.
ScriptObject* InvokeScriptMethod(ScriptMethodRef method, ScriptObject* target, ScriptCallArguments& arguments,
                                 ScriptException** exception, int mode, void* unboxedResult = nullptr);
// Reports a call that passes fewer arguments than the method takes; null.
[[gnu::cold]] ScriptObject* RefuseScriptCallMissingArguments(ScriptException** exception);
// Never converts. Inline: the engine's messages run through it every frame.
inline ScriptObject* InvokeScriptMethodDirect(ScriptMethodRef method, ScriptObject* target,
                                              ScriptCallArguments& arguments, ScriptException** exception,
                                              void* unboxedResult = nullptr)
{
    if (__builtin_expect(arguments.GetCount() < method.method->GetParameterCount(), 0))
        return RefuseScriptCallMissingArguments(exception);
    return Moxtar::InvokeMethod(method.method, target, arguments.GetArguments(), exception, unboxedResult);
}

// Fields and types
const char* ScriptFieldName(const ScriptField* field);
uint32_t ScriptFieldFlags(const ScriptField* field);
ScriptClass* ScriptFieldParent(const ScriptField* field);
// The byte offset inside an instance, header included; -1 for a static field.
int32_t ScriptFieldOffset(const ScriptField* field);
ScriptType* ScriptFieldType(const ScriptField* field);
bool ScriptFieldHasAttribute(const ScriptField* field, ScriptClass* attributeClass);
// New instances of the attributes of exactly that class placed on the field, in
// placing order, each handed to visit.
void ScriptFieldVisitAttributes(const ScriptField* field, ScriptClass* attributeClass,
                                const std::function<void(ScriptObject*)>& visit);
bool ScriptFieldIsPublic(uint32_t fieldFlags);
std::string FormatUnsupportedEnumFieldMessage(const ScriptField* field);
int32_t ScriptTypeCode(ScriptType* type);
ScriptClass* ScriptTypeToClass(ScriptType* type);
ScriptClass* ScriptTypeClassOrElementClass(ScriptType* type);
std::string ScriptTypeName(ScriptType* type);

// Objects, strings and arrays
ScriptObject* ScriptObjectNew(ScriptClass* klass);
// Null for a class that was not found.
ScriptObject* ScriptObjectNewOrNull(ScriptClass* klass);
void ScriptObjectRunConstructor(ScriptObject* object);
void ScriptObjectRunConstructorCatching(ScriptObject* object, ScriptException** exception);
void ScriptObjectRunConstructorLogged(ScriptObject* object);
ScriptClass* ScriptObjectClass(ScriptObject* object);
ScriptObject* ScriptValueBox(ScriptClass* valueClass, const void* value);
void* ScriptObjectUnbox(ScriptObject* boxed);
ScriptString* ScriptStringNew(const char* utf8);
ScriptString* ScriptStringNewLength(const char* utf8, int byteCount);
std::string ScriptStringToUTF8(ScriptString* string);
std::string ScriptStringRefToUTF8(ScriptString* const* reference);
bool ScriptStringRefIsNull(ScriptString* const* reference);
ScriptArray* ScriptArrayNew(ScriptClass* elementClass, int elementSize, int count);
int32_t ScriptArrayLength(ScriptArray* array);
int32_t ScriptArrayLengthUnchecked(ScriptArray* array);
void* ScriptArrayElementAddress(ScriptArray* array, int index, int elementSize);
ScriptObject** ScriptArrayReferenceAddress(ScriptArray* array, int index);
void ScriptArraySetReference(ScriptArray* array, int index, ScriptObject* object);
ScriptObject* ScriptArrayGetReference(ScriptArray* array, int index);

// Handles, collection and liveness
ScriptGCHandle ScriptGCHandleNew(ScriptObject* object);
ScriptObject* ScriptGCHandleTarget(ScriptGCHandle handle);
void ScriptGCHandleFree(ScriptGCHandle handle);
void ScriptGCCollect();
struct ScriptLivenessState;
typedef void (*ScriptLivenessCallback)(ScriptObject** objects, int count, void* userData);
typedef void (*ScriptLivenessWorldCallback)();
ScriptLivenessState* ScriptLivenessBegin(ScriptClass* filter, int objectLimit, ScriptLivenessCallback callback,
                                         void* userData, ScriptLivenessWorldCallback onWorldStop,
                                         ScriptLivenessWorldCallback onWorldStart);
void ScriptLivenessFromStatics(ScriptLivenessState* state);
void ScriptLivenessFromRoot(ScriptObject* root, ScriptLivenessState* state);
void ScriptLivenessEnd(ScriptLivenessState* state);

// Exceptions: the raise operations never return; the exception unwinds to
// the nearest handler in script code.
enum
{
    kScriptExceptionTextSize = 5120
};
[[noreturn]] void RaiseScriptExceptionV(const char* nameSpace, const char* className, const char* format,
                                        va_list arguments);
[[noreturn]] void RaiseNullReferenceExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(ScriptObject* object);
[[noreturn]] void RaiseOrvexException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* ScriptCheckNotNull(void* pointer);

// Stack traces and logging of exceptions
void ScriptStackTraceLogHook(const char* message, std::string& strippedStackTrace, std::string& fullStackTrace,
                             int errorNumber, std::string& file, int& line, int mode, InstanceID instanceID);
// Hands a log message to the script handlers (Application.CallLogCallback,
// found by the scripting manager), attaching a thread the runtime does not
// know for the call. Reports nothing: an exception of a handler is dropped.
void ScriptLogCallbackHook(const char* message, const char* stackTrace, LogType type, bool onMainThread);
// Sets the stripped trace from the full one; on failure the stripped trace keeps
// its contents.
void PostprocessScriptStackTrace(const std::string& fullStackTrace, std::string& strippedStackTrace);
void ExtractScriptExceptionInfo(ScriptException* exception, ScriptExceptionInfo& info);
void LogScriptException(ScriptException* exception, InstanceID contextInstanceID, const char* prefix);

// Runtime, domain and threads
bool InitializeScriptRuntime(const char* configurationFolder, const char* dataFolder, int argumentCount,
                             const char* const* arguments);
void CleanupScriptRuntime();
ScriptDomain* ScriptDomainGet();
// The image of the named assembly, or null when it cannot be opened.
ScriptImage* OpenScriptAssembly(ScriptDomain* domain, const char* name);
ScriptThread* ScriptThreadCurrent();
ScriptThread* ScriptThreadAttach(ScriptDomain* domain);
void ScriptThreadDetach(ScriptThread* thread);
// A non-null token while the calling thread is attached through the table.
void* AttachScriptThread(ScriptDomain* domain);
bool DetachScriptThread();
