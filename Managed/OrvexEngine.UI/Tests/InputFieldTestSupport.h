#pragma once

// Input fields on the controls' overlay canvas: each over an image, with a
// text child of DejaVu Sans stretched over it; the input manager (whose
// composition string a test may set), the GUI's event queue and copy
// buffer, an event system and the platform code a test chooses. The field's
// value-changed and end-edit events are recorded in the ScriptLog as
// "change <text>" and "end <text>".

#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine.UI/Tests/TestPlatform.h"
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <optional>
#include <string>

namespace UITests
{
using OrvexEngine::UI::InputField;

// Records the field's value changes and ends of editing in the ScriptLog.
void RecordEvents(InputField* field);

class InputFieldTest : public ControlTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A field of `size` at the canvas's centre, its text at 16 units and
    // its events recorded.
    InputField* MakeField(Vector2 size = {300.0f, 30.0f});
    // Asks for focus and runs the frame whose LateUpdate takes it.
    void Focus(InputField* field);
    // A key-down event for the GUI's queue.
    static void QueueKey(int32_t keyCode, char16_t character = 0, int32_t modifiers = 0);
    // The field drains the queue as the event system's update-selected event has it do.
    void Drain(InputField* field);
    void SetComposition(const char* text);
    static std::string Utf8(System::String* text) { return Moxtar::ToUTF8(text); }
    // What the text component shows.
    static std::string Label(InputField* field);

    ScopedObject<InputManager> m_Input;
    OrvexEngine::EventSystems::EventSystem* m_EventSystem = nullptr;
    OrvexEngine::Font* m_Font = nullptr;
    std::optional<ScopedPlatform> m_Platform;
};
} // namespace UITests
