#pragma once

#include "Managed/OrvexEngine/Component.h"

namespace Sample
{
// Reports what a script learns of the device: the screen's density when it
// starts, and each local notification the application receives, as soon as
// it is there, so that a run shows the host's answers reaching scripts.
class DeviceProbe : public OrvexEngine::MoxtarBehaviour
{
public:
    void Start();
    void Update();

    int32_t reported; // private int reported;
};
} // namespace Sample
