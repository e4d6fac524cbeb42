#include "Runtime/Moxtar/InternalCallRegistry.h"

#include "Platform/Moxtar/Runtime.h"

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
    s_Registered = true;
    if (s_RegistrationList != nullptr)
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
