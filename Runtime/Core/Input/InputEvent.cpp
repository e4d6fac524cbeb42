#include "Runtime/Core/Input/InputEvent.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstring>

namespace
{
char* DuplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(size, 1, kMemDefault));
    memcpy(copy, text, size);
    return copy;
}
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : m_Type(other.m_Type), m_MousePosition(other.m_MousePosition), m_Delta(other.m_Delta), m_Button(other.m_Button),
      m_Modifiers(other.m_Modifiers), m_Pressure(other.m_Pressure), m_ClickCount(other.m_ClickCount),
      m_Character(other.m_Character), m_KeyCode(other.m_KeyCode),
      m_CommandString(DuplicateString(other.m_CommandString))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    m_Type = other.m_Type;
    m_MousePosition = other.m_MousePosition;
    m_Delta = other.m_Delta;
    m_Button = other.m_Button;
    m_Modifiers = other.m_Modifiers;
    m_Pressure = other.m_Pressure;
    m_ClickCount = other.m_ClickCount;
    m_Character = other.m_Character;
    m_KeyCode = other.m_KeyCode;
    SetCommandName(other.m_CommandString);
    return *this;
}

InputEvent::~InputEvent()
{
    FreeWithLabel(m_CommandString, kMemDefault);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copy first: `name` may be this event's own text.
    char* copy = DuplicateString(name);
    FreeWithLabel(m_CommandString, kMemDefault);
    m_CommandString = copy;
}
