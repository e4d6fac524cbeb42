/*
 * Holds the one shared callback table, constructed on first use.
 */
#include "Runtime/Core/Modules/GlobalCallbacks.h"

GlobalCallbacks& GetGlobalCallbacks()
{
    static GlobalCallbacks callbacks;
    return callbacks;
}
