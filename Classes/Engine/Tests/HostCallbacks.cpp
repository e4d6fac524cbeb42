#include "Classes/Engine/Tests/HostCallbacks.h"

// The host's callbacks that the entry points make; these tests run no host.
int gHostPresentCount = 0;

void HostNotifyGraphicsInited() {}

int OrvexSelectedRenderingAPI()
{
    return 3;
}

void HostPresent()
{
    ++gHostPresentCount;
}
