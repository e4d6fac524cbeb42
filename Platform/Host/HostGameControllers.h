#pragma once

#include <functional>
#include <memory>
#include <vector>

// A button or trigger of a game controller: pressed while its value is above 0.
struct HostControllerButton
{
    float value = 0.0f;
    bool IsPressed() const { return value > 0.0f; }
};

// Its x and y run from -1 to 1, y up.
struct HostControllerStick
{
    float x = 0.0f;
    float y = 0.0f;
};

// The direction pad: four buttons and the axes they make.
struct HostDirectionPad
{
    HostControllerButton up;
    HostControllerButton down;
    HostControllerButton left;
    HostControllerButton right;
    float GetX() const { return right.value - left.value; }
    float GetY() const { return up.value - down.value; }
};

// A connected game controller. Every controller has the basic gamepad's
// elements (pad, four face buttons, two shoulders); one with the extended
// profile also has triggers and two thumbsticks.
class HostGameController
{
public:
    using PausedHandler = std::function<void(HostGameController&)>;

    explicit HostGameController(bool extended) : m_Extended(extended) {}

    bool HasExtendedGamepad() const { return m_Extended; }
    const PausedHandler& GetControllerPausedHandler() const { return m_PausedHandler; }
    void SetControllerPausedHandler(PausedHandler handler) { m_PausedHandler = std::move(handler); }
    // The pause button was pressed: its handler runs.
    void PressPause();

    HostDirectionPad dpad;
    HostControllerButton buttonA;
    HostControllerButton buttonB;
    HostControllerButton buttonX;
    HostControllerButton buttonY;
    HostControllerButton leftShoulder;
    HostControllerButton rightShoulder;
    // Extended profile only.
    HostControllerButton leftTrigger;
    HostControllerButton rightTrigger;
    HostControllerStick leftThumbstick;
    HostControllerStick rightThumbstick;

private:
    bool m_Extended;
    PausedHandler m_PausedHandler;
};

// The elements a backend sets, by name.
enum HostControllerElement
{
    kHostControllerUp,
    kHostControllerDown,
    kHostControllerLeft,
    kHostControllerRight,
    kHostControllerA,
    kHostControllerB,
    kHostControllerX,
    kHostControllerY,
    kHostControllerLeftShoulder,
    kHostControllerRightShoulder,
    kHostControllerLeftTrigger,
    kHostControllerRightTrigger,
    kHostControllerLeftX,
    kHostControllerLeftY,
    kHostControllerRightX,
    kHostControllerRightY,
    kHostControllerElementCount
};
// Buttons and triggers take 0 to 1, stick axes -1 to 1; values beyond are clamped.
void HostSetControllerElement(HostGameController& controller, HostControllerElement element, float value);

// The controller class of the game-controller framework: lists the connected
// controllers, in the order they connected.
class HostGameControllerClass
{
public:
    bool RespondsToControllers() const { return true; }
    std::vector<HostGameController*> GetControllers() const;
};

// Loads the framework bundle at the path and looks the class up by name; null
// when the system has no such bundle or class.
const HostGameControllerClass* HostLoadGameControllerClass(const char* bundlePath, const char* className);

// The backend's side: controllers connect and go.
HostGameController* HostConnectGameController(bool extended);
void HostDisconnectGameController(HostGameController* controller);
void HostDisconnectAllGameControllers();
