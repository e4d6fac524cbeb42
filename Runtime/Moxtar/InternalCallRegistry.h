#pragma once

// Native functions that compiled script code calls are registered under
// "Namespace.Class::Method" (no parameter list). A wrapper asks with its full
// name, parameter list included; the lookup tries the whole name first, then
// the part before the first "(".

// Registering a name that is already present replaces its function.
void RegisterInternalCall(const char* name, const void* function);
// Runs the registration list once; later calls do nothing. Without an
// installed list it reports that and registers nothing.
void RegisterAllInternalCalls();

// The generated list of registration stubs, installed by the scripting API
// before the runtime starts; until then nothing is registered.
typedef void (*InternalCallRegistrationFunction)();
void SetInternalCallRegistrationList(InternalCallRegistrationFunction list);

// The registered function, or null.
const void* ResolveInternalCall(const char* fullName);
// What compiled wrappers call to resolve their native at first use. A name
// that nothing is registered under is a mismatch between the script side and
// the natives: it is reported as a fatal error naming the call and the
// process ends, so no wrapper ever calls through an empty slot.
const void* ResolveRequiredInternalCall(const char* fullName);
