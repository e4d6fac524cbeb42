// Keys, mouse and text composition from the input manager, touches from the
// host's touch source. Mouse buttons are the keys "mouse 0" to "mouse 6".

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Scripting/Values/TouchSource.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// With a count of 0, Input_GetTouch rejects every index before it would reach GetTouch, so the
// false there is a second barrier only.
class NullTouchSource final : public TouchSource
{
public:
    int GetTouchCount() override { return 0; }
    bool GetTouch(int, TouchRecord&) override { return false; }
    bool IsMousePresent() override { return false; }
};

NullTouchSource s_NullTouchSource;
// Never null, as SetTouchSource puts the null source in place of a null argument; the natives rely
// on this.
TouchSource* s_TouchSource = &s_NullTouchSource;

// The seven mouse buttons occupy consecutive key codes, 323 to 329, so a button number is simply
// an offset from the first.
constexpr int kFirstMouseButtonKey = 323;
constexpr unsigned kLastMouseButton = 6;

// Checked before any lookup; compared unsigned, so negative buttons fail too.
int MouseButtonKey(int32_t button)
{
    // As unsigned, -1 becomes 4294967295 and fails the same test as 7. Button 2 passes and gives
    // key 325.
    if (static_cast<unsigned>(button) > kLastMouseButton)
        RaiseArgumentException("Invalid mouse button index.");
    return kFirstMouseButtonKey + button;
}

EngineString ToEngineString(ScriptString* text)
{
    // Only a character pointer is handed over, without a length, so the text ends at its first
    // zero byte.
    return EngineString(ScriptStringToUTF8(text).c_str());
}

float Input_GetAxisRaw(ScriptString* axisName)
{
    return GetInputManager()->GetAxisRaw(ToEngineString(axisName));
}

bool Input_GetButtonDown(ScriptString* buttonName)
{
    return GetInputManager()->GetButtonDown(ToEngineString(buttonName));
}

// Held includes the frame the button went down in.
bool Input_GetMouseButton(int32_t button)
{
    return GetInputManager()->GetKey(MouseButtonKey(button));
}

// The three button natives share MouseButtonKey and differ only in the query: GetKey for held,
// GetKeyDown for pressed, GetKeyUp for released.
bool Input_GetMouseButtonDown(int32_t button)
{
    return GetInputManager()->GetKeyDown(MouseButtonKey(button));
}

bool Input_GetMouseButtonUp(int32_t button)
{
    return GetInputManager()->GetKeyUp(MouseButtonKey(button));
}

void Input_GetMousePosition(Vector3f& position)
{
    const Vector2f mouse = GetInputManager()->GetMousePosition();
    // The script side expects three components; the manager's position has two, so z is always 0.
    position = Vector3f(mouse.x, mouse.y, 0.0f);
}

void Input_GetMouseScrollDelta(Vector2f& delta)
{
    delta = GetInputManager()->GetScrollDelta();
}

bool Input_GetMousePresent()
{
    // Mouse presence is answered by the host's touch source, although position and buttons come
    // from the input manager.
    return s_TouchSource->IsMousePresent();
}

int32_t Input_GetTouchCount()
{
    return s_TouchSource->GetTouchCount();
}

TouchRecord Input_GetTouch(int32_t index)
{
    // The count is asked anew on each call, so an index is valid only against the current touches:
    // with two touches, 0 and 1 pass.
    if (index < 0 || index >= s_TouchSource->GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    // Value-initialised before the source fills it. A source that refuses an index within the
    // count leads to the second exception, not to an empty touch returned as real.
    TouchRecord touch{};
    if (!s_TouchSource->GetTouch(index, touch))
        RaiseOrvexException("Internal error.");
    return touch;
}

void Input_SetImeCompositionMode(int32_t mode)
{
    GetInputManager()->SetIMECompositionMode(mode);
}

ScriptString* Input_GetCompositionString()
{
    // The text belongs to the input manager and is only borrowed; the script string is made from
    // it at once, with its length given explicitly.
    const EngineString& text = GetInputManager()->GetCompositionString();
    return ScriptStringNewLength(text.c_str(), static_cast<int>(text.size()));
}

void Input_SetCompositionCursorPos(const Vector2f& position)
{
    GetInputManager()->SetCompositionCursorPos(position);
}
} // namespace

// Stores the pointer without owning it, so the source must outlive its use here or be replaced
// first.
void SetTouchSource(TouchSource* source)
{
    s_TouchSource = source != nullptr ? source : &s_NullTouchSource;
}

void RegisterInputCalls()
{
    // The casts remove the function types. The reference parameters of the natives registered
    // below stand for pointers on the script side, and GetTouch returns a whole TouchRecord, so
    // its layout has to agree with the script struct.
    RegisterInternalCall("OrvexEngine.Input::GetAxisRaw", reinterpret_cast<const void*>(&Input_GetAxisRaw));
    RegisterInternalCall("OrvexEngine.Input::GetButtonDown", reinterpret_cast<const void*>(&Input_GetButtonDown));
    RegisterInternalCall("OrvexEngine.Input::GetMouseButton", reinterpret_cast<const void*>(&Input_GetMouseButton));
    RegisterInternalCall("OrvexEngine.Input::GetMouseButtonDown",
                         reinterpret_cast<const void*>(&Input_GetMouseButtonDown));
    RegisterInternalCall("OrvexEngine.Input::GetMouseButtonUp", reinterpret_cast<const void*>(&Input_GetMouseButtonUp));
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_get_mousePosition",
                         reinterpret_cast<const void*>(&Input_GetMousePosition));
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_get_mouseScrollDelta",
                         reinterpret_cast<const void*>(&Input_GetMouseScrollDelta));
    RegisterInternalCall("OrvexEngine.Input::get_mousePresent", reinterpret_cast<const void*>(&Input_GetMousePresent));
    RegisterInternalCall("OrvexEngine.Input::get_touchCount", reinterpret_cast<const void*>(&Input_GetTouchCount));
    RegisterInternalCall("OrvexEngine.Input::GetTouch", reinterpret_cast<const void*>(&Input_GetTouch));
    RegisterInternalCall("OrvexEngine.Input::set_imeCompositionMode",
                         reinterpret_cast<const void*>(&Input_SetImeCompositionMode));
    RegisterInternalCall("OrvexEngine.Input::get_compositionString",
                         reinterpret_cast<const void*>(&Input_GetCompositionString));
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_set_compositionCursorPos",
                         reinterpret_cast<const void*>(&Input_SetCompositionCursorPos));
}
