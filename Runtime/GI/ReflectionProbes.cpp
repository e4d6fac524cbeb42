#include "Runtime/GI/ReflectionProbes.h"

// No reflection probe class is registered in this build, so no probe is ever
// due.
void UpdateRealtimeReflectionProbes() {}
