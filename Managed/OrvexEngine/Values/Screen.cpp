/*
 * Answers the screen's size and density by forwarding each getter to an engine native, named by
 * its full managed signature. The class keeps no state of its own.
 */
#include "Managed/OrvexEngine/Values/Screen.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
int32_t Screen::get_width()
{
    return InternalCall<"OrvexEngine.Screen::get_width()", int32_t()>()();
}

int32_t Screen::get_height()
{
    return InternalCall<"OrvexEngine.Screen::get_height()", int32_t()>()();
}

float Screen::get_dpi()
{
    return InternalCall<"OrvexEngine.Screen::get_dpi()", float()>()();
}

namespace
{
const auto s_Screen = Moxtar::ClassBuilder<Screen>("OrvexEngine.dll", "OrvexEngine", "Screen");
} // namespace
} // namespace OrvexEngine
