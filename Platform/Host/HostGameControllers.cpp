/*
 * Owns the connected game controllers and lets a backend change their state. Connecting appends to
 * one shared list, and the controller class object reads that list whenever it is asked. The
 * pointers handed out are borrowed: they stay valid while other controllers come and go, but end
 * when their own controller is disconnected.
 */
#include "Platform/Host/HostGameControllers.h"

#include <algorithm>
#include <cstring>

namespace
{
std::vector<std::unique_ptr<HostGameController>> gControllers;
const HostGameControllerClass gControllerClass;
} // namespace

void HostGameController::PressPause()
{
    // Calling an empty std::function would throw, so a controller without a handler ignores the
    // press.
    if (m_PausedHandler)
        m_PausedHandler(*this);
}

void HostSetControllerElement(HostGameController& controller, HostControllerElement element, float value)
{
    // The order must follow HostControllerElement, whose values are the indexes: kHostControllerA
    // is 4 and picks buttonA. A new element needs its place in both.
    HostControllerButton* const buttons[] = {
        &controller.dpad.up,      &controller.dpad.down,     &controller.dpad.left,   &controller.dpad.right,
        &controller.buttonA,      &controller.buttonB,       &controller.buttonX,     &controller.buttonY,
        &controller.leftShoulder, &controller.rightShoulder, &controller.leftTrigger, &controller.rightTrigger};
    float* const axes[] = {&controller.leftThumbstick.x, &controller.leftThumbstick.y, &controller.rightThumbstick.x,
                           &controller.rightThumbstick.y};
    // Buttons take 0 to 11 and axes 12 to 15, so kHostControllerRightY becomes axis 3. Values
    // outside both ranges change nothing.
    if (element >= kHostControllerUp && element <= kHostControllerRightTrigger)
        buttons[element]->value = std::clamp(value, 0.0f, 1.0f);
    else if (element >= kHostControllerLeftX && element < kHostControllerElementCount)
        *axes[element - kHostControllerLeftX] = std::clamp(value, -1.0f, 1.0f);
}

std::vector<HostGameController*> HostGameControllerClass::GetControllers() const
{
    std::vector<HostGameController*> controllers;
    for (const auto& controller : gControllers)
        controllers.push_back(controller.get());
    return controllers;
}

const HostGameControllerClass* HostLoadGameControllerClass(const char* bundlePath, const char* className)
{
    // The null checks come first because std::strcmp needs valid strings.
    const bool known = bundlePath != nullptr && className != nullptr &&
                       std::strcmp(bundlePath, "/System/Library/Frameworks/GameController.framework") == 0 &&
                       std::strcmp(className, "GCController") == 0;
    return known ? &gControllerClass : nullptr;
}

HostGameController* HostConnectGameController(bool extended)
{
    gControllers.push_back(std::make_unique<HostGameController>(extended));
    return gControllers.back().get();
}

void HostDisconnectGameController(HostGameController* controller)
{
    // Compares addresses without following the pointer, so null or an address not in the list
    // removes nothing.
    std::erase_if(gControllers, [controller](const auto& c) { return c.get() == controller; });
}

void HostDisconnectAllGameControllers()
{
    gControllers.clear();
}
