#include "Managed/OrvexEngine.UI/Tests/TestPlatform.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"

namespace UITests
{
namespace
{
int32_t gPlatform = kPlayerPlatform;

int32_t TestPlatformCode()
{
    return gPlatform;
}
} // namespace

void RegisterTestPlatform()
{
    // The engine's calls are registered first, so that this one replaces the player's.
    RegisterAllInternalCalls();
    RegisterInternalCall("OrvexEngine.Application::get_platform", reinterpret_cast<const void*>(&TestPlatformCode));
}

ScopedPlatform::ScopedPlatform(int32_t code) : m_Saved(gPlatform)
{
    gPlatform = code;
}

ScopedPlatform::~ScopedPlatform()
{
    gPlatform = m_Saved;
}
} // namespace UITests
