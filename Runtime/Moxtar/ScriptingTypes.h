#pragma once

// The handles through which engine code reaches the script runtime. Engine
// code passes them through the access layer without looking inside.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>
#include <string>

namespace Moxtar
{
struct Domain;
struct RuntimeThread;
} // namespace Moxtar

typedef Moxtar::Class ScriptClass;
typedef Moxtar::Method ScriptMethod;
typedef Moxtar::Field ScriptField;
// The runtime keeps one description per type: a type is its class.
typedef Moxtar::Class ScriptType;
typedef Moxtar::Image ScriptImage;
typedef System::Object ScriptObject;
typedef System::String ScriptString;
typedef System::Array ScriptArray;
typedef System::Exception ScriptException;
typedef uint32_t ScriptGCHandle;
typedef Moxtar::Domain ScriptDomain;
typedef Moxtar::RuntimeThread ScriptThread;

// A method as lookups return it, with a flag byte (always 0 from lookups).
struct ScriptMethodRef
{
    const ScriptMethod* method = nullptr;
    uint8_t flags = 0;

    bool IsNull() const { return method == nullptr; }
    explicit operator bool() const { return method != nullptr; }
    bool operator==(const ScriptMethodRef& other) const = default;
};

struct ScriptExceptionInfo
{
    std::string message;
    std::string strippedStackTrace;
    std::string fullStackTrace;
    int32_t errorNumber = 0;
    std::string file;
    int32_t line = 0;
};
