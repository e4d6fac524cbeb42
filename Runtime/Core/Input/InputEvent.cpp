/*
 * Lets input events be copied and assigned like plain values although each owns its command name
 * on the heap. Copying and assigning both duplicate the text, so no two events share a buffer and
 * each destructor frees only its own.
 */
#include "Runtime/Core/Input/InputEvent.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstring>

namespace
{
char* DuplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // One more byte for the terminator, which the copy below takes along.
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(GlobalOperatorNewArray(size));
    memcpy(copy, text, size);
    return copy;
}
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : m_Type(other.m_Type), m_MousePosition(other.m_MousePosition), m_MouseDelta(other.m_MouseDelta),
      m_Button(other.m_Button), m_Modifiers(other.m_Modifiers), m_Pressure(other.m_Pressure),
      m_ClickCount(other.m_ClickCount), m_Character(other.m_Character), m_KeyCode(other.m_KeyCode),
      m_CommandName(DuplicateString(other.m_CommandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Skips needless work; the name would survive anyway, as SetCommandName copies before it
    // frees.
    if (this == &other)
        return *this;
    m_Type = other.m_Type;
    m_MousePosition = other.m_MousePosition;
    m_MouseDelta = other.m_MouseDelta;
    m_Button = other.m_Button;
    m_Modifiers = other.m_Modifiers;
    m_Pressure = other.m_Pressure;
    m_ClickCount = other.m_ClickCount;
    m_Character = other.m_Character;
    m_KeyCode = other.m_KeyCode;
    // Frees the old name too, which a plain pointer assignment would leak.
    SetCommandName(other.m_CommandName);
    return *this;
}

InputEvent::~InputEvent()
{
    GlobalOperatorDeleteArray(m_CommandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copy first: `name` may be this event's own text.
    char* copy = DuplicateString(name);
    GlobalOperatorDeleteArray(m_CommandName);
    m_CommandName = copy;
}
