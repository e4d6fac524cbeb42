/*
 * Turns key, mouse and joystick state into the values of named axes. Setters store the state as it
 * arrives, ProcessInput merges the joysticks and then lets each axis read the state back through
 * the manager, and InputEndFrame drops what lasts for one frame only. Several axes may share a
 * name, so lookups go through all of them. The default axes come from two tables, appended on
 * construction and on Reset.
 */
#include "Runtime/Player/Input/InputManager.h"

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Objects/ManagerContext.h"

#include <algorithm>
#include <cmath>
#include <span>

void InputAxis::SetName(const EngineString& name)
{
    m_Name = name;
    // Lookups hand both name and hash to Matches, so the hash must change together with the name.
    m_NameHash = HashStringFNV1aMixed(m_Name.c_str());
}

bool InputAxis::IsAnyKeyIn(const std::bitset<kKeyCodeCount>& keys) const
{
    for (int key : {positiveButton, negativeButton, altPositiveButton, altNegativeButton})
    {
        // Code 0 means no key, and the range check is needed because the bitset's index operator
        // does not check bounds.
        if (key > 0 && key < kKeyCodeCount && keys[size_t(key)])
            return true;
    }
    return false;
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // An inverted axis keeps its value negated: work on the plain value.
    float v = invert ? -value : value;
    switch (type)
    {
    case kJoystickAxis:
    {
        const float reading = input.GetJoystickPosition(joyNum, axis);
        rawValue = reading;
        // The dead zone applies to the scaled reading, and the rest is stretched to start from 0
        // at its edge instead of jumping. With dead 0.19 and sensitivity 1, a reading of 0.595
        // gives 0.405 / 0.81 = 0.5.
        const float scaled = sensitivity * reading;
        if (scaled > 1.0f)
            v = 1.0f;
        else if (scaled < -1.0f)
            v = -1.0f;
        else if (-dead < scaled && scaled < dead)
            v = 0.0f;
        else if (scaled > 0.0f)
            v = (scaled - dead) / (1.0f - dead);
        else
            v = -((-scaled - dead) / (1.0f - dead));
        break;
    }
    case kMouseMovement:
    {
        const Vector2f mouse = input.GetMouseDelta();
        const Vector2f scroll = input.GetScrollDelta();
        // Axis 0 and 1 are mouse movement and 3 is horizontal scroll; any other number, such as
        // the 2 of the default scroll axis, reads vertical scroll.
        const float reading = axis == 0 ? mouse.x : axis == 1 ? mouse.y : axis == 3 ? scroll.x : scroll.y;
        rawValue = reading;
        // Neither clamped nor scaled by time: the value is this frame's movement and replaces the
        // last one.
        v = sensitivity * reading;
        break;
    }
    default: v = UpdateKeys(input, v, deltaTime); break;
    }
    if (invert)
    {
        // Stored negated again, to match the plain value taken at the top on the next update; the
        // raw reading is turned as well.
        v = -v;
        rawValue = -rawValue;
    }
    value = v;
}

float InputAxis::UpdateKeys(const InputManager& input, float v, float deltaTime)
{
    const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
    const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
    rawValue = 0.0f;
    // Opposite keys cancel out: the raw reading is 0 and the value stays put, without gravity.
    if (positive && negative)
        return v;
    if (positive)
    {
        rawValue = 1.0f;
        // Snapping spends this whole update on returning to 0; the push in the new direction
        // starts with the next one.
        if (snap && v < 0.0f)
            return 0.0f;
        // With sensitivity and gravity 3 and a step of 0.1, -0.5 becomes -0.2, and gravity then
        // carries it on to 0.1.
        v += sensitivity * deltaTime;
        // Still on the negative side: gravity pulls towards 0 as well.
        if (v < 0.0f)
            v += gravity * deltaTime;
        return v >= 1.0f ? 1.0f : v;
    }
    if (negative)
    {
        rawValue = -1.0f;
        if (snap && v > 0.0f)
            return 0.0f;
        v -= sensitivity * deltaTime;
        if (v > 0.0f)
            v -= gravity * deltaTime;
        return v <= -1.0f ? -1.0f : v;
    }
    return ApplyGravity(v, deltaTime);
}

// Moves the value towards 0 without overshooting: with gravity 3 and a step of 0.1, 0.5 becomes
// 0.2 and then 0. Zero gravity leaves the value where it is.
float InputAxis::ApplyGravity(float v, float deltaTime) const
{
    if (gravity == 0.0f)
        return v;
    const float step = gravity * deltaTime;
    if (v > 0.0f)
        return v - step > 0.0f ? v - step : 0.0f;
    return v + step < 0.0f ? v + step : 0.0f;
}

InputManager::InputManager(MemoryLabel label) : GlobalGameManager(label)
{
    MakeDefaultAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    // MakeDefaultAxes appends, so without this the defaults would be there twice.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::SetKeyState(int key, bool down)
{
    // Code 0 is no key: held, it would drive every axis that lacks one of its keys.
    if (key <= 0 || key >= kKeyCodeCount)
        return;
    const size_t bit = size_t(key);
    if (down)
    {
        // Only a change from up to down counts as a press, so repeated reports of a held key raise
        // nothing new.
        if (!m_KeysHeld[bit])
            m_KeysDown[bit] = true;
        m_KeysHeld[bit] = true;
    }
    else
    {
        // The press bit is left alone, so a key pressed and released within one frame shows both.
        if (m_KeysHeld[bit])
            m_KeysUp[bit] = true;
        m_KeysHeld[bit] = false;
    }
}

void InputManager::SetJoystickPosition(int row, int axis, float value)
{
    // Row 0 holds the combined joysticks, so a value written there lasts only until the next
    // ProcessInput.
    if (row >= 0 && row < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
        m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickPosition(int row, int axis) const
{
    if (row >= 0 && row < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
        return m_JoystickAxes[row][axis];
    return 0.0f;
}

float InputManager::GetAxisRaw(const EngineString& name) const
{
    const uint32_t hash = HashStringFNV1aMixed(name.c_str());
    float strongest = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        // Compares magnitudes but keeps the sign. The earlier axis wins a tie, and an unknown name
        // gives 0.
        if (axis.Matches(name, hash) && std::fabs(axis.GetRawReading()) > std::fabs(strongest))
            strongest = axis.GetRawReading();
    }
    return strongest;
}

bool InputManager::GetButtonDown(const EngineString& name) const
{
    const uint32_t hash = HashStringFNV1aMixed(name.c_str());
    for (const InputAxis& axis : m_Axes)
    {
        // Only key axes can be buttons; a press stays visible until InputEndFrame clears it.
        if (axis.type == InputAxis::kKeyOrMouseButton && axis.Matches(name, hash) && axis.IsAnyKeyIn(m_KeysDown))
            return true;
    }
    return false;
}

void InputManager::CombineJoysticks()
{
    // Per axis, the reading of largest magnitude; the earlier joystick wins ties.
    float* combined = m_JoystickAxes[0];
    // Cleared first, or an old large reading would outlast the stick's return. Readings of 0.3 and
    // -0.8 combine to -0.8.
    std::fill(combined, combined + kJoystickAxes, 0.0f);
    for (int row = 1; row < kJoystickRows; ++row)
    {
        for (int axis = 0; axis < kJoystickAxes; ++axis)
        {
            if (std::fabs(m_JoystickAxes[row][axis]) > std::fabs(combined[axis]))
                combined[axis] = m_JoystickAxes[row][axis];
        }
    }
}

void InputManager::ProcessInput(float deltaTime)
{
    // Must come before the axes update, as those with joystick number 0 read the combined row.
    CombineJoysticks();
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::InputEndFrame()
{
    // Held keys and joystick positions stay, since they last until reported otherwise. Run before
    // ProcessInput, this would hide the frame's mouse movement from the axes.
    m_KeysDown.reset();
    m_KeysUp.reset();
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValue();
    // Held keys are forgotten too, so a key still down has no effect until it is reported again,
    // which then counts as a new press.
    m_KeysHeld.reset();
    m_KeysDown.reset();
    m_KeysUp.reset();
    for (float(&row)[kJoystickAxes] : m_JoystickAxes)
        std::fill(row, row + kJoystickAxes, 0.0f);
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
}

namespace
{
// One row of the default axes; keys by name, "" for none.
struct DefaultAxis
{
    // The tables fill these fields by position, so a change of order here must be made in each row
    // as well.
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

// clang-format off
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 0, 3, 0.001f, 3, true, false},
    {"Vertical", 0, "up", "down", "w", "s", 0, 3, 0.001f, 3, true, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, "space", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0, 0.1f, false, false},
    {"Mouse Y", 1, "", "", "", "", 1, 0, 0, 0.1f, false, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 2, 0, 0, 0.1f, false, false},
    {"Horizontal", 2, "", "", "", "", 0, 0, 0.19f, 1, false, false},
    {"Vertical", 2, "", "", "", "", 1, 0, 0.19f, 1, false, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, "joystick button 3", "", "", "", 0, 1000, 0.001f, 1000, false, false},
};
// Kept apart so that AddDefaultSubmitCancelAxes can append it alone. Submit takes two rows because
// one row has room for only two positive keys.
constexpr DefaultAxis kSubmitCancelAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 0, 1000, 0.001f, 1000, false, false},
    {"Submit", 0, "enter", "", "space", "", 0, 1000, 0.001f, 1000, false, false},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 0, 1000, 0.001f, 1000, false, false},
};
// clang-format on

void AppendAxes(std::vector<InputAxis>& axes, std::span<const DefaultAxis> rows)
{
    for (const DefaultAxis& row : rows)
    {
        // The reference is good only until the next append, which may move the vector's elements.
        InputAxis& axis = axes.emplace_back(EngineString(row.name));
        axis.type = row.type;
        axis.positiveButton = StringToKey(row.positive);
        axis.negativeButton = StringToKey(row.negative);
        axis.altPositiveButton = StringToKey(row.altPositive);
        axis.altNegativeButton = StringToKey(row.altNegative);
        axis.axis = row.axis;
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
    }
}
} // namespace

void InputManager::MakeDefaultAxes()
{
    AppendAxes(m_Axes, kDefaultAxes);
    AddDefaultSubmitCancelAxes();
}

void InputManager::AddDefaultSubmitCancelAxes()
{
    // Does not look for existing axes, so a second call adds the rows again.
    AppendAxes(m_Axes, kSubmitCancelAxes);
}

InputManager* GetInputManager()
{
    return static_cast<InputManager*>(GetManagerFromContext(ManagerContext::kInputManager));
}
