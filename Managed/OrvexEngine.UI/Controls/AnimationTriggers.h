#pragma once

// The names of the animator triggers a selectable control fires for each of
// its states.

#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

namespace OrvexEngine::UI
{
class AnimationTriggers : public System::Object
{
public:
    // Each state's trigger is named after the state.
    void _ctor();

    System::String* get_normalTrigger() { return m_NormalTrigger; }
    void set_normalTrigger(System::String* value) { m_NormalTrigger = value; }
    System::String* get_highlightedTrigger() { return m_HighlightedTrigger; }
    void set_highlightedTrigger(System::String* value) { m_HighlightedTrigger = value; }
    System::String* get_pressedTrigger() { return m_PressedTrigger; }
    void set_pressedTrigger(System::String* value) { m_PressedTrigger = value; }
    System::String* get_disabledTrigger() { return m_DisabledTrigger; }
    void set_disabledTrigger(System::String* value) { m_DisabledTrigger = value; }

    System::String* m_NormalTrigger;
    System::String* m_HighlightedTrigger;
    System::String* m_PressedTrigger;
    System::String* m_DisabledTrigger;
};
} // namespace OrvexEngine::UI
