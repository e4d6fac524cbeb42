// The script keyboard objects: each owns a record of the options it was opened
// with, and all of them drive the host's one on-screen keyboard. A script
// object without a record reads as empty or false and changes nothing.

#include "Platform/Moxtar/Object.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/Values/OnScreenKeyboard.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// Stands in while no host keyboard is installed, so the calls below can use the pointer without
// testing it: commands have empty bodies and queries answer empty or false.
class NullOnScreenKeyboard final : public OnScreenKeyboard
{
public:
    void Open(const OnScreenKeyboardOptions&, const std::string&, const std::string&) override {}
    std::string GetText() override { return std::string(); }
    void SetText(const std::string&) override {}
    void SetInputHidden(bool) override {}
    bool IsActive() override { return false; }
    void Show() override {}
    void Hide() override {}
    bool IsDone() override { return false; }
    bool WasCanceled() override { return false; }
};

NullOnScreenKeyboard s_NullOnScreenKeyboard;
// Never null: it starts at the null keyboard, and SetOnScreenKeyboard turns a null argument back
// into that one. The pointer is borrowed and nothing here deletes it, so a host must install null
// before destroying its keyboard.
OnScreenKeyboard* s_OnScreenKeyboard = &s_NullOnScreenKeyboard;

// Heap record kept in the script object's native slot from Keyboard_Construct to Keyboard_Destroy.
// The calls in between test only that it is present; text and state come from the shared keyboard.
struct EngineKeyboard
{
    // The type and the placeholder must stay the first two members, because Keyboard_Construct
    // fills them by position.
    uint32_t keyboardType;
    std::string placeholder;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};

// The constructor's arguments as the script passes them: the flags are 0 or 1.
struct KeyboardArguments
{
    // Read in place through a reference, so the order and the 32-bit width of the five fields must
    // match what the script side passes.
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// The null test comes first so that NativeRecordOf is not called on a null object.
bool HasRecord(ScriptObject* self)
{
    return self != nullptr && NativeRecordOf<EngineKeyboard>(self) != nullptr;
}

void Keyboard_Construct(ScriptObject* self, const KeyboardArguments& arguments, ScriptString* text,
                        ScriptString* placeholder)
{
    auto* record = new EngineKeyboard{arguments.keyboardType, ScriptStringToUTF8(placeholder)};
    // Anything but zero counts as set, so the record holds plain bools.
    record->autocorrection = arguments.autocorrection != 0;
    record->multiline = arguments.multiline != 0;
    record->secure = arguments.secure != 0;
    record->alert = arguments.alert != 0;
    // The braces fill OnScreenKeyboardOptions by position. Four of the five values are bools, so
    // swapping two would still compile. The initial text goes to the keyboard only and is not kept
    // in the record.
    s_OnScreenKeyboard->Open(
        {record->keyboardType, record->autocorrection, record->multiline, record->secure, record->alert},
        ScriptStringToUTF8(text), record->placeholder);
    NativeRecordOf<EngineKeyboard>(self) = record;
}

// Frees the record only; the on-screen keyboard is neither hidden nor told.
void Keyboard_Destroy(ScriptObject* self)
{
    if (!HasRecord(self))
        return;
    delete NativeRecordOf<EngineKeyboard>(self);
    // Clearing the slot makes a second Destroy return early and the other calls treat the object
    // as having no record.
    NativeRecordOf<EngineKeyboard>(self) = nullptr;
}

// Without a record the script gets an empty string object, not null.
ScriptString* Keyboard_GetText(ScriptObject* self)
{
    const std::string text = HasRecord(self) ? s_OnScreenKeyboard->GetText() : std::string();
    return ScriptStringNewLength(text.c_str(), static_cast<int>(text.size()));
}

void Keyboard_SetText(ScriptObject* self, ScriptString* text)
{
    if (HasRecord(self))
        s_OnScreenKeyboard->SetText(ScriptStringToUTF8(text));
}

// Takes no script object, so there is no record test: it acts on the shared keyboard even before a
// script has opened one.
void Keyboard_SetHideInput(bool hidden)
{
    s_OnScreenKeyboard->SetInputHidden(hidden);
}

// The state belongs to the shared keyboard, so two script objects that both have records read the
// same answer.
bool Keyboard_GetActive(ScriptObject* self)
{
    return HasRecord(self) && s_OnScreenKeyboard->IsActive();
}

void Keyboard_SetActive(ScriptObject* self, bool active)
{
    if (!HasRecord(self))
        return;
    if (active)
        s_OnScreenKeyboard->Show();
    else
        s_OnScreenKeyboard->Hide();
}

bool Keyboard_GetDone(ScriptObject* self)
{
    return HasRecord(self) && s_OnScreenKeyboard->IsDone();
}

bool Keyboard_GetWasCanceled(ScriptObject* self)
{
    return HasRecord(self) && s_OnScreenKeyboard->WasCanceled();
}
} // namespace

void SetOnScreenKeyboard(OnScreenKeyboard* keyboard)
{
    s_OnScreenKeyboard = keyboard != nullptr ? keyboard : &s_NullOnScreenKeyboard;
}

// The casts to const void* drop the signatures, so the compiler cannot check a native against its
// script declaration; change both together.
void RegisterKeyboardCalls()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                         reinterpret_cast<const void*>(&Keyboard_Construct));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::Destroy", reinterpret_cast<const void*>(&Keyboard_Destroy));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&Keyboard_GetText));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&Keyboard_SetText));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_hideInput",
                         reinterpret_cast<const void*>(&Keyboard_SetHideInput));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_active",
                         reinterpret_cast<const void*>(&Keyboard_GetActive));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_active",
                         reinterpret_cast<const void*>(&Keyboard_SetActive));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_done", reinterpret_cast<const void*>(&Keyboard_GetDone));
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_wasCanceled",
                         reinterpret_cast<const void*>(&Keyboard_GetWasCanceled));
}
