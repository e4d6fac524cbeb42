#include "Managed/OrvexEngine/Values/Input.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
float Input::GetAxisRaw(System::String* axisName)
{
    ORVEX_INTERNAL_CALL(native, float (*)(System::String*), "OrvexEngine.Input::GetAxisRaw(System.String)");
    return native(axisName);
}

bool Input::GetButtonDown(System::String* buttonName)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(System::String*), "OrvexEngine.Input::GetButtonDown(System.String)");
    return native(buttonName);
}

bool Input::GetMouseButton(int32_t button)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(int32_t), "OrvexEngine.Input::GetMouseButton(System.Int32)");
    return native(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(int32_t), "OrvexEngine.Input::GetMouseButtonDown(System.Int32)");
    return native(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    ORVEX_INTERNAL_CALL(native, bool (*)(int32_t), "OrvexEngine.Input::GetMouseButtonUp(System.Int32)");
    return native(button);
}

Vector3 Input::get_mousePosition()
{
    ORVEX_INTERNAL_CALL(native, void (*)(Vector3&),
                        "OrvexEngine.Input::INTERNAL_get_mousePosition(OrvexEngine.Vector3&)");
    Vector3 position;
    native(position);
    return position;
}

Vector2 Input::get_mouseScrollDelta()
{
    ORVEX_INTERNAL_CALL(native, void (*)(Vector2&),
                        "OrvexEngine.Input::INTERNAL_get_mouseScrollDelta(OrvexEngine.Vector2&)");
    Vector2 delta;
    native(delta);
    return delta;
}

bool Input::get_mousePresent()
{
    ORVEX_INTERNAL_CALL(native, bool (*)(), "OrvexEngine.Input::get_mousePresent()");
    return native();
}

Touch Input::GetTouch(int32_t index)
{
    ORVEX_INTERNAL_CALL(native, Touch(*)(int32_t), "OrvexEngine.Input::GetTouch(System.Int32)");
    return native(index);
}

int32_t Input::get_touchCount()
{
    ORVEX_INTERNAL_CALL(native, int32_t(*)(), "OrvexEngine.Input::get_touchCount()");
    return native();
}

void Input::set_imeCompositionMode(int32_t mode)
{
    ORVEX_INTERNAL_CALL(native, void (*)(int32_t),
                        "OrvexEngine.Input::set_imeCompositionMode(OrvexEngine.IMECompositionMode)");
    native(mode);
}

System::String* Input::get_compositionString()
{
    ORVEX_INTERNAL_CALL(native, System::String * (*)(), "OrvexEngine.Input::get_compositionString()");
    return native();
}

void Input::set_compositionCursorPos(Vector2 position)
{
    ORVEX_INTERNAL_CALL(native, void (*)(const Vector2&),
                        "OrvexEngine.Input::INTERNAL_set_compositionCursorPos(OrvexEngine.Vector2&)");
    native(position);
}

float Time::get_time()
{
    ORVEX_INTERNAL_CALL(native, float (*)(), "OrvexEngine.Time::get_time()");
    return native();
}

float Time::get_deltaTime()
{
    ORVEX_INTERNAL_CALL(native, float (*)(), "OrvexEngine.Time::get_deltaTime()");
    return native();
}

float Time::get_unscaledTime()
{
    ORVEX_INTERNAL_CALL(native, float (*)(), "OrvexEngine.Time::get_unscaledTime()");
    return native();
}

float Time::get_unscaledDeltaTime()
{
    ORVEX_INTERNAL_CALL(native, float (*)(), "OrvexEngine.Time::get_unscaledDeltaTime()");
    return native();
}

void Random::set_seed(int32_t seed)
{
    ORVEX_INTERNAL_CALL(native, void (*)(int32_t), "OrvexEngine.Random::set_seed(System.Int32)");
    native(seed);
}

float Random::get_value()
{
    ORVEX_INTERNAL_CALL(native, float (*)(), "OrvexEngine.Random::get_value()");
    return native();
}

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
static const auto s_InputClass = Moxtar::ClassBuilder<Input>("OrvexEngine.dll", "OrvexEngine", "Input");
static const auto s_TimeClass = Moxtar::ClassBuilder<Time>("OrvexEngine.dll", "OrvexEngine", "Time");
static const auto s_RandomClass = Moxtar::ClassBuilder<Random>("OrvexEngine.dll", "OrvexEngine", "Random");
} // namespace OrvexEngine
