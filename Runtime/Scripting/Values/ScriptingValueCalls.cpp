/*
 * Runs the registration function of each value-call group in turn; a new group needs its own call
 * added here.
 */
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"

#include "Runtime/Scripting/Values/ValueCallGroups.h"

void RegisterScriptingValueCalls()
{
    RegisterMathCalls();
    RegisterLayerMaskCalls();
    RegisterTimeAndRandomCalls();
    RegisterInputCalls();
    RegisterScreenAndApplicationCalls();
    RegisterPlayerPrefsCalls();
    RegisterKeyboardCalls();
    RegisterNotificationCalls();
    RegisterDisplayCalls();
    RegisterGameCenterCalls();
}
