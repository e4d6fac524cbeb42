#pragma once

#include "Managed/OrvexEngine/Values/Bounds.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Object.h"

namespace OrvexEngine
{
// A GUI event as script code reads and changes it: a handle to a native
// event record. The master event's record is the GUI state's current event,
// so GUI code and the engine see the same record.
class Event : public System::Object
{
public:
    // The event types the script side of the GUI tests for.
    static constexpr int32_t kRepaintType = 7;
    static constexpr int32_t kLayoutType = 8;

    void _ctor() { Init(); }
    // A null other raises an argument error.
    void _ctor(Event* other);
    void _ctor(intptr_t address) { InitPtr(address); }
    // Frees the record in every case, also one given by address.
    void Finalize() override { Cleanup(); }

    int32_t get_rawType();
    int32_t get_type();
    void set_type(int32_t type);
    int32_t GetTypeForControl(int32_t controlID);
    Vector2 get_mousePosition();
    void set_mousePosition(Vector2 position);
    Vector2 get_delta();
    void set_delta(Vector2 delta);
    Ray get_mouseRay() { return Ray{{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}; }
    void set_mouseRay(Ray) {}
    int32_t get_button();
    void set_button(int32_t button);
    int32_t get_modifiers();
    void set_modifiers(int32_t modifiers);
    float get_pressure();
    void set_pressure(float pressure);
    int32_t get_clickCount();
    void set_clickCount(int32_t count);
    char16_t get_character();
    void set_character(char16_t character);
    System::String* get_commandName();
    void set_commandName(System::String* name);
    int32_t get_keyCode();
    void set_keyCode(int32_t keyCode);

    // One modifier bit each; the function-key bit is set by key descriptions only.
    bool get_shift() { return GetModifierFlag(kShift); }
    void set_shift(bool on) { SetModifierFlag(kShift, on); }
    bool get_control() { return GetModifierFlag(kControl); }
    void set_control(bool on) { SetModifierFlag(kControl, on); }
    bool get_alt() { return GetModifierFlag(kAlt); }
    void set_alt(bool on) { SetModifierFlag(kAlt, on); }
    bool get_command() { return GetModifierFlag(kCommand); }
    void set_command(bool on) { SetModifierFlag(kCommand, on); }
    bool get_capsLock() { return GetModifierFlag(kCapsLock); }
    void set_capsLock(bool on) { SetModifierFlag(kCapsLock, on); }
    bool get_numeric() { return GetModifierFlag(kNumeric); }
    void set_numeric(bool on) { SetModifierFlag(kNumeric, on); }
    bool get_functionKey() { return GetModifierFlag(kFunctionKey); }

    bool get_isKey();
    bool get_isMouse();
    void Use();

    static Event* get_current() { return s_Current; }
    // Null makes the master event current again.
    static void set_current(Event* event);
    // Called by the engine at the start of every GUI dispatch.
    static void Internal_MakeMasterEventCurrent();
    // A key-down event from a description such as "#a" (shift and a) or
    // "^up": prefix characters set modifiers, the rest names the key.
    static Event* FromKeyDescription(System::String* key);
    // Moves the front of the GUI event queue into the event; false when empty.
    static bool PopEvent(Event* outEvent);
    static int32_t GetEventCount();

    // The name of an event type; other numbers as they are.
    static System::String* GetTypeName(int32_t type);
    System::String* ToString() override;
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override;

    void* m_Ptr;

    static inline Event* s_Current = nullptr;
    static inline Event* s_MasterEvent = nullptr;
    static inline System::Collections::Generic::Dictionary<System::String*, int32_t>* s_KeyNameTable = nullptr;

private:
    enum ModifierBit
    {
        kShift = 1 << 0,
        kControl = 1 << 1,
        kAlt = 1 << 2,
        kCommand = 1 << 3,
        kNumeric = 1 << 4,
        kCapsLock = 1 << 5,
        kFunctionKey = 1 << 6,
    };

    bool GetModifierFlag(int bit) { return (get_modifiers() & bit) != 0; }
    void SetModifierFlag(int bit, bool on) { set_modifiers(on ? get_modifiers() | bit : get_modifiers() & ~bit); }
    static Event* New();

    void Init();
    void Cleanup();
    void InitCopy(Event* other);
    void InitPtr(intptr_t address);
    static void Internal_SetNativeEvent(void* address);
};
} // namespace OrvexEngine
