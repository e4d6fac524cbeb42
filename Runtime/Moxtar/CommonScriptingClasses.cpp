/*
 * Fills the shared table of script classes and methods by expanding the two lists from the header
 * into one lookup per row. Two file-local helpers wrap the lookups and log an error when a
 * required name is missing. A failed lookup never stops the pass: the null is stored and the next
 * row is tried. The class rows must run before the derived fields, which are computed from two of
 * the classes just found.
 */
#include "Runtime/Moxtar/CommonScriptingClasses.h"

#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

namespace
{
// Returns null for a missing class whether or not it was required; the flag only decides if an
// error is logged. A missing required Display row logs "Unable to find type
// [OrvexEngine.dll]OrvexEngine.Display".
ScriptClass* FindClass(bool required, const char* assembly, const char* nameSpace, const char* name)
{
    ScriptClass* klass = FindScriptClass(assembly, nameSpace, name);
    if (klass == nullptr && required)
        ErrorString(Format("Unable to find type [%s]%s.%s", assembly, nameSpace, name).c_str());
    return klass;
}

// The method counterpart of FindClass. It takes the class by name, so a method can be listed
// though its class has no field in the table. A missing required MoveNext logs "Unable to find
// method MoveNext in [mscorlib.dll]System.Collections.IEnumerator".
ScriptMethodRef FindMethod(bool required, const char* assembly, const char* nameSpace, const char* className,
                           const char* methodName)
{
    ScriptMethodRef method = FindScriptMethod(assembly, nameSpace, className, methodName);
    if (!method && required)
        ErrorString(
            Format("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className).c_str());
    return method;
}
} // namespace

void FindCommonScriptingClasses(CommonScriptingClasses& common)
{
// Turns a row such as vector2 into common.vector2 = FindClass(false, "OrvexEngine.dll",
// "OrvexEngine", "Vector2"). It relies on the parameter being called common.
#define FIND_COMMON_SCRIPTING_CLASS(Member, Required, Assembly, NameSpace, Name)                                       \
    common.Member = FindClass(Required, Assembly, NameSpace, Name);
    COMMON_SCRIPTING_CLASS_LIST(FIND_COMMON_SCRIPTING_CLASS)
#undef FIND_COMMON_SCRIPTING_CLASS

    common.serializePrivateVariables = FindEngineScriptClass("SerializePrivateVariables");
    // The optional flag is passed here, while the lookup above leaves that argument at its
    // default.
    common.formerlySerializedAsAttribute =
        FindEngineScriptClass("FormerlySerializedAsAttribute", kEngineScriptClassOptional);
    // Needs the class rows above to have run, since they set object. Without that class the image
    // is null and ScriptClassImage is not called.
    common.engineImage = common.object != nullptr ? ScriptClassImage(common.object) : nullptr;
    // The 1 is the array rank, giving the class of a one-dimensional float array. It depends on
    // systemSingle in the same way.
    common.floatSingleArray = common.systemSingle != nullptr ? ScriptArrayClass(common.systemSingle, 1) : nullptr;

#define FIND_COMMON_SCRIPTING_METHOD(Member, Required, Assembly, NameSpace, ClassName, MethodName)                     \
    common.Member = FindMethod(Required, Assembly, NameSpace, ClassName, MethodName);
    // These lookups go by name and read none of the class fields set above.
    COMMON_SCRIPTING_METHOD_LIST(FIND_COMMON_SCRIPTING_METHOD)
#undef FIND_COMMON_SCRIPTING_METHOD
}
