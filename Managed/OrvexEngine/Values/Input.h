#pragma once

// Static script classes over the input manager, the frame clock and the
// global random generator.

#include "Managed/OrvexEngine/Values/Vector.h"

#include <cstdint>

namespace OrvexEngine
{
// The phase of a touch, as the host reports it.
enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

// Whether the input method composes text: left to itself, or switched on
// while a text field edits.
enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
};

// A touch of this frame, in the host's record layout.
struct Touch
{
    int32_t fingerId;
    Vector2 position;
    Vector2 rawPosition;
    Vector2 deltaPosition;
    float deltaTime;
    int32_t tapCount;
    // A TouchPhase.
    int32_t phase;
    float pressure;
    float maximumPossiblePressure;

    int32_t get_fingerId() const { return fingerId; }
    Vector2 get_position() const { return position; }
    int32_t get_phase() const { return phase; }
};

class Input : public System::Object
{
public:
    static float GetAxisRaw(System::String* axisName);
    static bool GetButtonDown(System::String* buttonName);
    // Buttons 0 to 6; others raise ArgumentException.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    // Indices outside this frame's touches raise ArgumentException.
    static Touch GetTouch(int32_t index);
    static int32_t get_touchCount();
    static bool get_touchSupported() { return true; }
    static void set_imeCompositionMode(IMECompositionMode mode);
    static System::String* get_compositionString();
    static void set_compositionCursorPos(Vector2 position);
};

class Time : public System::Object
{
public:
    static float get_time();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
};

class Random : public System::Object
{
public:
    static void set_seed(int32_t seed);
    // In [0, 1], both ends included.
    static float get_value();
};
} // namespace OrvexEngine
