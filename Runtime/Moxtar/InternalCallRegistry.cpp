/*
 * Connects script code to native functions by passing names and lookups on to the Moxtar runtime,
 * which holds the table itself. The only state kept here is the list function and a flag that it
 * has run. The list has to be set before RegisterAllInternalCalls, which in turn has to precede
 * the first lookup.
 */
#include "Runtime/Moxtar/InternalCallRegistry.h"

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <cstdlib>

namespace
{
InternalCallRegistrationFunction s_RegistrationList = nullptr;
bool s_Registered = false;
} // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    Moxtar::AddInternalCall(name, function);
}

void RegisterAllInternalCalls()
{
    if (s_Registered)
        return;
    // Without a list every wrapper resolves to null; the flag stays clear so
    // that a list installed later still runs.
    if (s_RegistrationList == nullptr)
    {
        ErrorString("No internal-call registration list is installed: script code finds no native functions");
        return;
    }
    // Set before the list runs, so a stub that came back into this function would not start it
    // again.
    s_Registered = true;
    s_RegistrationList();
}

void SetInternalCallRegistrationList(InternalCallRegistrationFunction list)
{
    s_RegistrationList = list;
}

const void* ResolveInternalCall(const char* fullName)
{
    return Moxtar::ResolveInternalCall(fullName);
}

const void* ResolveRequiredInternalCall(const char* fullName)
{
    const void* function = Moxtar::ResolveInternalCall(fullName);
    if (function != nullptr)
        return function;
    ReportMessage(Format("Internal call not found: %s", fullName).c_str(), 0, "", 0,
                  kLogModeInternalError | kLogModeFatal | kLogModeError);
    std::abort();
}
