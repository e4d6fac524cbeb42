/*
 * Forwards the script-side keyboard object to native functions, each looked up by its managed
 * signature. Open creates the object, and its constructor packs the options into a struct and
 * hands that, the texts and the object itself to the native constructor helper. Later calls pass
 * the object again, so state is read from and written to the native side rather than kept here.
 * Destroy ends that link, and the static registrations at the end describe the types to the
 * runtime.
 */
#include "Managed/OrvexEngine/Values/TouchScreenKeyboard.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
// Nothing here assigns m_Keyboard; the native helper receives the object and the options together.
void TouchScreenKeyboard::_ctor(System::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                bool secure, bool alert, System::String* textPlaceholder)
{
    // The initialisers go by position, so their order must follow the struct's fields. The cast is
    // required because braces reject a narrowing from int32_t, and a negative type wraps, with -1
    // becoming 0xFFFFFFFF.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{static_cast<uint32_t>(keyboardType),
                                                                     autocorrection ? 1u : 0u, multiline ? 1u : 0u,
                                                                     secure ? 1u : 0u, alert ? 1u : 0u};
    TouchScreenKeyboard_InternalConstructorHelper(arguments, text, textPlaceholder);
}

void TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(
    TouchScreenKeyboard_InternalConstructorHelperArguments& arguments, System::String* text,
    System::String* textPlaceholder)
{
    // The text names the managed signature, which omits the receiver, while the C++ function type
    // lists it first as System::Object*. The two are separate, so a change to the parameters has
    // to be made in both.
    const auto native =
        InternalCall<"OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(OrvexEngine."
                     "TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                     void(System::Object*, TouchScreenKeyboard_InternalConstructorHelperArguments&, System::String*,
                          System::String*)>();
    native(this, arguments, text, textPlaceholder);
}

void TouchScreenKeyboard::Destroy()
{
    // Reached both from explicit calls and from Finalize, so the native function has to accept an
    // object that was already released.
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::Destroy()", void(System::Object*)>();
    native(this);
}

// The platform codes whose players have an on-screen keyboard.
bool TouchScreenKeyboard::get_isSupported()
{
    // The platform is asked for on each call and not cached. The lookup has no receiver because
    // the managed method is static.
    const auto platform = InternalCall<"OrvexEngine.Application::get_platform()", int32_t()>();
    // The labels share one return: code 11 falls through to it and gives true, while a code not
    // listed, such as 9, leaves the switch and gives false.
    switch (platform())
    {
    case 8:
    case 11:
    case 21:
    case 22:
    case 23:
    case 26:
    case 30: return true;
    }
    return false;
}

// The other overloads end here. Four bools follow one another, so two swapped arguments would
// still compile; the order has to match _ctor.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, int32_t keyboardType, bool autocorrection,
                                               bool multiline, bool secure, bool alert, System::String* textPlaceholder)
{
    return Moxtar::New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert,
                                            textPlaceholder);
}

// Fills in alert as false and an empty, non-null placeholder.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, int32_t keyboardType, bool autocorrection,
                                               bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, u""_s);
}

// Calls the full overload directly, with secure and alert both false.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, int32_t keyboardType, bool autocorrection,
                                               bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, u""_s);
}

System::String* TouchScreenKeyboard::get_text()
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::get_text()", System::String*(System::Object*)>();
    return native(this);
}

void TouchScreenKeyboard::set_text(System::String* value)
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::set_text(System.String)",
                                     void(System::Object*, System::String*)>();
    native(this, value);
}

// Takes no object, so the setting belongs to no particular keyboard.
void TouchScreenKeyboard::set_hideInput(bool value)
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", void(bool)>();
    native(value);
}

// Asks the native side each time, as do get_done and get_wasCanceled, so a caller that polls sees
// changes made by the user.
bool TouchScreenKeyboard::get_active()
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::get_active()", bool(System::Object*)>();
    return native(this);
}

void TouchScreenKeyboard::set_active(bool value)
{
    const auto native =
        InternalCall<"OrvexEngine.TouchScreenKeyboard::set_active(System.Boolean)", void(System::Object*, bool)>();
    native(this, value);
}

bool TouchScreenKeyboard::get_done()
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::get_done()", bool(System::Object*)>();
    return native(this);
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    const auto native = InternalCall<"OrvexEngine.TouchScreenKeyboard::get_wasCanceled()", bool(System::Object*)>();
    return native(this);
}

// Runs during static initialisation. The field names are plain strings, so renaming a C++ member
// does not rename the registered field.
static const auto s_KeyboardArgumentsClass =
    Moxtar::ClassBuilder<TouchScreenKeyboard_InternalConstructorHelperArguments>(
        "OrvexEngine.dll", "OrvexEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments")
        .Field("keyboardType", &TouchScreenKeyboard_InternalConstructorHelperArguments::keyboardType)
        .Field("autocorrection", &TouchScreenKeyboard_InternalConstructorHelperArguments::autocorrection)
        .Field("multiline", &TouchScreenKeyboard_InternalConstructorHelperArguments::multiline)
        .Field("secure", &TouchScreenKeyboard_InternalConstructorHelperArguments::secure)
        .Field("alert", &TouchScreenKeyboard_InternalConstructorHelperArguments::alert);
// The field is registered as private although the C++ member is public.
static const auto s_TouchScreenKeyboardClass =
    Moxtar::ClassBuilder<TouchScreenKeyboard>("OrvexEngine.dll", "OrvexEngine", "TouchScreenKeyboard")
        .Field("m_Keyboard", &TouchScreenKeyboard::m_Keyboard, Moxtar::kFieldPrivate);
} // namespace OrvexEngine
