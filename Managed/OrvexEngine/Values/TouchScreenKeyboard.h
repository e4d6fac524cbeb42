/*
 * Declares the script object for the on-screen keyboard and the option block its constructor sends
 * to native code. Callers obtain an object from one of the Open overloads, poll or change it
 * through the accessors, and release it with Destroy or leave that to finalisation.
 */
#pragma once

// The device's on-screen keyboard, opened by text input fields. Every open
// keyboard object drives the one keyboard the application shows.

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine
{
// Passed by reference to the native helper, so field order and width are part of that call. The
// switches are 32-bit values holding 0 or 1, not bools.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

class TouchScreenKeyboard : public System::Object
{
public:
    void _ctor(System::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
               System::String* textPlaceholder);
    // Releases the native record of an object that was never destroyed explicitly; after an
    // explicit Destroy this is a harmless second call.
    void Finalize() override { Destroy(); }
    void Destroy();
    static bool get_isSupported();
    static TouchScreenKeyboard* Open(System::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                     bool secure, bool alert, System::String* textPlaceholder);
    static TouchScreenKeyboard* Open(System::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                     bool secure);
    static TouchScreenKeyboard* Open(System::String* text, int32_t keyboardType, bool autocorrection, bool multiline);
    System::String* get_text();
    void set_text(System::String* value);
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();

    // The native keyboard record; null when there is none.
    void* m_Keyboard;

private:
    void
    TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboard_InternalConstructorHelperArguments& arguments,
                                                  System::String* text, System::String* textPlaceholder);
};
} // namespace OrvexEngine
