/*
 * Builds input fields and drives them from a test without a window or a real keyboard. SetUp
 * registers the input manager and empties the event queue and the copy buffer; MakeField then
 * builds a field with its text child and hooks its events to the ScriptLog. A test focuses the
 * field, queues keys and drains them, and reads the result from the label or the log. The queue,
 * the copy buffer and the manager pointer outlive a single test, so TearDown resets them as well.
 */
#include "Managed/OrvexEngine.UI/Tests/InputFieldTestSupport.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Runtime/Core/Input/SystemCopyBuffer.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Input/GUIEventManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::Events::ListenerAction;

void RecordChange(System::String* text)
{
    ScriptLog().push_back("change " + Moxtar::ToUTF8(text));
}

void RecordEndEdit(System::String* text)
{
    ScriptLog().push_back("end " + Moxtar::ToUTF8(text));
}
} // namespace

void RecordEvents(InputField* field)
{
    // The listeners are plain functions that do not know their field, so entries from two fields
    // in one test could not be told apart.
    field->get_onValueChange()->AddListener(ListenerAction<System::String*>::Create<&RecordChange>());
    field->get_onEndEdit()->AddListener(ListenerAction<System::String*>::Create<&RecordEndEdit>());
}

void InputFieldTest::SetUp()
{
    // The manager is reset and registered before the base SetUp, so it is in place while the
    // canvas and controls are made.
    m_Input->Reset();
    SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
    ControlTest::SetUp();
    m_EventSystem = MakeEventSystem();
    m_Font = MakeDynamicFont(16);
    GetGUIEventManager().Clear();
    SetSystemCopyBuffer("");
}

void InputFieldTest::TearDown()
{
    // A test fails if it left anything on the console. This is read first, so that messages from
    // the teardown itself do not count.
    EXPECT_EQ(m_Console.Text(), "");
    ControlTest::TearDown();
    GetGUIEventManager().Clear();
    SetSystemCopyBuffer("");
    // Released after the controls are gone, so that they are torn down on the platform they ran
    // on.
    m_Platform.reset();
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}

InputField* InputFieldTest::MakeField(Vector2 size)
{
    auto* field = MakeControl<InputField>("Field", Vector2{0.0f, 0.0f}, size);
    OrvexEngine::RectTransform* fieldRect = Moxtar::As<OrvexEngine::RectTransform>(field->get_transform());
    auto* text = MakeGraphic<OrvexEngine::UI::Text>("Text", fieldRect, Vector2{0.0f, 0.0f});
    OrvexEngine::RectTransform* textRect = text->Graphic::get_rectTransform();
    // Anchors at opposite corners and a zero size delta give the text exactly the field's rect.
    textRect->set_anchorMin(Vector2{0.0f, 0.0f});
    textRect->set_anchorMax(Vector2{1.0f, 1.0f});
    textRect->set_sizeDelta(Vector2{0.0f, 0.0f});
    text->set_font(m_Font);
    text->set_fontSize(16);
    // Otherwise typed characters such as '<' could be taken for markup.
    text->set_supportRichText(false);
    field->set_textComponent(text);
    // The text is known from the next enable on, as it would be when loaded.
    field->set_enabled(false);
    field->set_enabled(true);
    // Hooked up last, so that the disabling and enabling above leaves nothing in the log.
    RecordEvents(field);
    return field;
}

void InputFieldTest::Focus(InputField* field)
{
    field->Activate();
    Frame();
}

void InputFieldTest::QueueKey(int32_t keyCode, char16_t character, int32_t modifiers)
{
    constexpr int kKeyDown = 4;
    InputEvent event;
    event.m_Type = kKeyDown;
    event.m_KeyCode = uint16_t(keyCode);
    event.m_Character = character;
    event.m_Modifiers = modifiers;
    GetGUIEventManager().QueueEvent(event);
}

void InputFieldTest::Drain(InputField* field)
{
    field->OnUpdateSelected(OrvexEngine::EventSystems::BaseEventData::New(m_EventSystem));
}

void InputFieldTest::SetComposition(const char* text)
{
    m_Input->SetCompositionString(EngineString(text));
}

std::string InputFieldTest::Label(InputField* field)
{
    return Moxtar::ToUTF8(field->get_textComponent()->get_text());
}
} // namespace UITests
