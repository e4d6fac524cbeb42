#pragma once

#include "Managed/OrvexEngine/Component.h"

namespace Sample
{
// Reports what a script learns of the device: the screen's density when it
// starts, and each local notification the application receives, as soon as
// it is there, so that a run shows the host's answers reaching scripts. It
// counts the application's quits in a player preference, raised when the
// application quits and reported when it starts, so that a second launch
// shows what the first kept.
class DeviceProbe : public OrvexEngine::MoxtarBehaviour
{
public:
    void Start();
    void Update();
    void OnApplicationQuit();

    int32_t reported; // private int reported;
};
} // namespace Sample
