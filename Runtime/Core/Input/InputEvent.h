#pragma once

#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

// The native record of one input event: filled by the host layer, queued by
// the player and consumed by the immediate-mode GUI. The record owns its
// command name.
struct InputEvent
{
    // The type of a fresh event, before anything fills it in.
    static constexpr int kDefaultType = 11;

    InputEvent() = default;
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Never null: a missing command name reads as "".
    const char* GetCommandName() const { return m_CommandName != nullptr ? m_CommandName : ""; }
    // Stores a copy of `name` (null clears it), made with the program's array new.
    void SetCommandName(const char* name);

    // 64 bits wide; scripts read the low 32 bits and store theirs
    // sign-extended.
    int64_t m_Type = kDefaultType;
    Vector2f m_MousePosition;
    Vector2f m_MouseDelta;
    int32_t m_Button = 0;
    int32_t m_Modifiers = 0;
    float m_Pressure = 0.0f;
    int32_t m_ClickCount = 0;
    uint16_t m_Character = 0;
    uint16_t m_KeyCode = 0;
    char* m_CommandName = nullptr;
};
