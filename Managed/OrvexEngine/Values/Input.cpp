/*
 * Forwards the script-side input, frame-time and random-number members to natives that the engine
 * implements. A member asks InternalCall for a function pointer by the call's full name, which the
 * first call resolves into a slot shared by name, and then calls it with the declared signature.
 * The two vector getters receive their result through a reference they supply, while scalars and
 * the Touch record are returned directly. No input or clock state is kept on this side. The static
 * builders at the end describe the classes to the script runtime.
 */
#include "Managed/OrvexEngine/Values/Input.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
float Input::GetAxisRaw(System::String* axisName)
{
    // The string is the lookup key, parameter list included, and the second argument is the type
    // the found pointer is cast to. The cast does not compare the two, so they must change
    // together with the native.
    const auto native = InternalCall<"OrvexEngine.Input::GetAxisRaw(System.String)", float(System::String*)>();
    return native(axisName);
}

bool Input::GetButtonDown(System::String* buttonName)
{
    const auto native = InternalCall<"OrvexEngine.Input::GetButtonDown(System.String)", bool(System::String*)>();
    return native(buttonName);
}

bool Input::GetMouseButton(int32_t button)
{
    // The button number is passed on unchecked; the ArgumentException for numbers outside 0 to 6
    // comes from the native side.
    const auto native = InternalCall<"OrvexEngine.Input::GetMouseButton(System.Int32)", bool(int32_t)>();
    return native(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    const auto native = InternalCall<"OrvexEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t)>();
    return native(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    const auto native = InternalCall<"OrvexEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t)>();
    return native(button);
}

Vector3 Input::get_mousePosition()
{
    const auto native =
        InternalCall<"OrvexEngine.Input::INTERNAL_get_mousePosition(OrvexEngine.Vector3&)", void(Vector3&)>();
    // Zeroed before the call, so that the result is defined even in a component the native does
    // not write.
    Vector3 position{};
    native(position);
    return position;
}

Vector2 Input::get_mouseScrollDelta()
{
    const auto native =
        InternalCall<"OrvexEngine.Input::INTERNAL_get_mouseScrollDelta(OrvexEngine.Vector2&)", void(Vector2&)>();
    Vector2 delta{};
    native(delta);
    return delta;
}

bool Input::get_mousePresent()
{
    const auto native = InternalCall<"OrvexEngine.Input::get_mousePresent()", bool()>();
    return native();
}

Touch Input::GetTouch(int32_t index)
{
    // The record is returned by value, so the order and types of the fields in Touch must match
    // what the native fills in.
    const auto native = InternalCall<"OrvexEngine.Input::GetTouch(System.Int32)", Touch(int32_t)>();
    return native(index);
}

int32_t Input::get_touchCount()
{
    const auto native = InternalCall<"OrvexEngine.Input::get_touchCount()", int32_t()>();
    return native();
}

void Input::set_imeCompositionMode(IMECompositionMode mode)
{
    const auto native = InternalCall<"OrvexEngine.Input::set_imeCompositionMode(OrvexEngine.IMECompositionMode)",
                                     void(IMECompositionMode)>();
    native(mode);
}

System::String* Input::get_compositionString()
{
    const auto native = InternalCall<"OrvexEngine.Input::get_compositionString()", System::String*()>();
    return native();
}

void Input::set_compositionCursorPos(Vector2 position)
{
    // The native takes an address; it is that of this call's own copy of the vector, which lives
    // until the call returns.
    const auto native = InternalCall<"OrvexEngine.Input::INTERNAL_set_compositionCursorPos(OrvexEngine.Vector2&)",
                                     void(const Vector2&)>();
    native(position);
}

float Time::get_time()
{
    const auto native = InternalCall<"OrvexEngine.Time::get_time()", float()>();
    return native();
}

float Time::get_deltaTime()
{
    const auto native = InternalCall<"OrvexEngine.Time::get_deltaTime()", float()>();
    return native();
}

float Time::get_unscaledTime()
{
    const auto native = InternalCall<"OrvexEngine.Time::get_unscaledTime()", float()>();
    return native();
}

float Time::get_unscaledDeltaTime()
{
    const auto native = InternalCall<"OrvexEngine.Time::get_unscaledDeltaTime()", float()>();
    return native();
}

void Random::set_seed(int32_t seed)
{
    // The generator is global, so a seed set here also changes the values that other callers of
    // get_value receive.
    const auto native = InternalCall<"OrvexEngine.Random::set_seed(System.Int32)", void(int32_t)>();
    native(seed);
}

float Random::get_value()
{
    const auto native = InternalCall<"OrvexEngine.Random::get_value()", float()>();
    return native();
}

// phase is registered as the int32_t it is declared as, not as a TouchPhase.
static const auto s_TouchClass = Moxtar::ClassBuilder<Touch>("OrvexEngine.dll", "OrvexEngine", "Touch")
                                     .Field("fingerId", &Touch::fingerId)
                                     .Field("position", &Touch::position)
                                     .Field("rawPosition", &Touch::rawPosition)
                                     .Field("deltaPosition", &Touch::deltaPosition)
                                     .Field("deltaTime", &Touch::deltaTime)
                                     .Field("tapCount", &Touch::tapCount)
                                     .Field("phase", &Touch::phase)
                                     .Field("pressure", &Touch::pressure)
                                     .Field("maximumPossiblePressure", &Touch::maximumPossiblePressure);
static const auto s_IMECompositionModeClass =
    Moxtar::ClassBuilder<IMECompositionMode>("OrvexEngine.dll", "OrvexEngine", "IMECompositionMode");
static const auto s_InputClass = Moxtar::ClassBuilder<Input>("OrvexEngine.dll", "OrvexEngine", "Input");
static const auto s_TimeClass = Moxtar::ClassBuilder<Time>("OrvexEngine.dll", "OrvexEngine", "Time");
static const auto s_RandomClass = Moxtar::ClassBuilder<Random>("OrvexEngine.dll", "OrvexEngine", "Random");
} // namespace OrvexEngine
