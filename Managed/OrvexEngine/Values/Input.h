#pragma once

// Static script classes over the input manager, the frame clock and the
// global random generator.

#include "Managed/OrvexEngine/Values/Vector.h"

#include <cstdint>

namespace OrvexEngine
{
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
    static bool get_touchSupported() { return true; }
    static void set_imeCompositionMode(int32_t mode);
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
