/*
 * Wraps a native input event and adds the script-side work of building events from key
 * descriptions, comparing them and printing them. The property accessors go straight to natives.
 * FromKeyDescription strips modifier prefixes, then tries a name table, a single character and
 * finally the key code names. Three static fields are shared: the current event, the master event
 * that stands in when none is given, and the name table. Both methods here that change the current
 * event also pass its native address to the engine.
 */
#include "Managed/OrvexEngine/Event.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCall.h"
#include "Managed/OrvexEngine/KeyCode.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
namespace
{
// The key and command type numbers are also positions in kEventTypeNames, where KeyDown is entry 4
// and ExecuteCommand entry 14.
constexpr int32_t kKeyDown = 4;
constexpr int32_t kKeyUp = 5;
// Types 0 to 3 are the mouse events. The value equals kKeyDown but serves as the upper bound in
// get_isMouse.
constexpr int32_t kFirstNonMouseType = 4;
constexpr int32_t kValidateCommand = 13;
constexpr int32_t kExecuteCommand = 14;
// Modifiers the equality of events does not look at.
constexpr int32_t kModifiersIgnoredByEquality = 1 << 5;
// SetNamedKey sets this bit for cursor, editing and function keys and clears it for return and
// space.
constexpr int32_t kFunctionKeyBit = 1 << 6;

// The names of key descriptions, by index: the keypad's keys, the cursor and
// editing keys, the function keys and a few named ones.
constexpr const char16_t* kKeyNames[] = {
    u"[0]",   u"[1]",    u"[2]",  u"[3]", u"[4]",    u"[5]",      u"[6]",     u"[7]",       u"[8]",       u"[9]",
    u"[.]",   u"[/]",    u"[-]",  u"[+]", u"[=]",    u"[equals]", u"[enter]", u"up",        u"down",      u"left",
    u"right", u"insert", u"home", u"end", u"pgdown", u"pgup",     u"page up", u"page down", u"backspace", u"delete",
    u"tab",   u"f1",     u"f2",   u"f3",  u"f4",     u"f5",       u"f6",      u"f7",        u"f8",        u"f9",
    u"f10",   u"f11",    u"f12",  u"f13", u"f14",    u"f15",      u"escape",  u"return",    u"space",
};
// The index constants below are positions in the array. This check catches an added or removed
// name, but not a changed order.
static_assert(std::size(kKeyNames) == 49);

// Indices 0 to 9 are the keypad digits and 10 to 16 its other keys, ending with [enter].
constexpr int32_t kLastKeypadIndex = 16;
constexpr int32_t kTabIndex = 30;
constexpr int32_t kEscapeIndex = 46;
constexpr int32_t kReturnIndex = 47;
constexpr int32_t kSpaceIndex = 48;
// The function keys follow tab without a gap, so f1 is index 31 and f15 is index 45.
constexpr int32_t kFirstFunctionKeyIndex = 31;
constexpr int32_t kFirstFunctionKeyCode = 282;
// Key codes of the cursor and editing keys, indices 17 to 29.
constexpr int32_t kEditingKeyCodes[] = {273, 274, 276, 275, 277, 278, 279, 281, 280, 280, 281, 8, 127};
// Subtracted from a name's index to reach its code: left is index 19, so entry 2, which is 276.
// Two spellings can share a code, as pgup and page up do with 280.
constexpr int32_t kFirstEditingIndex = 17;
// Characters and key codes of the keypad, indices 10 to 16.
constexpr char16_t kKeypadCharacters[] = {u'.', u'/', u'-', u'+', u'=', u'=', u'\n'};
// Runs in step with kKeypadCharacters. The names [=] and [equals], indices 14 and 15, both give
// 272.
constexpr int32_t kKeypadKeyCodes[] = {266, 267, 269, 270, 272, 272, 271};
// The code of keypad 0. The other digits follow in order, so [7] gives 263.
constexpr int32_t kKeypadDigitKeyCode = 256;

constexpr const char16_t* kEventTypeNames[] = {
    u"MouseDown",   u"MouseUp",         u"MouseMove",      u"MouseDrag",   u"KeyDown",   u"KeyUp",
    u"ScrollWheel", u"Repaint",         u"Layout",         u"PointerDown", u"PointerUp", u"Ignore",
    u"Used",        u"ValidateCommand", u"ExecuteCommand", u"PointerExit", u"Dropped",
};

} // namespace

// Named types run from 0 to 16. A number outside that range is printed as digits instead of
// reading past the array.
System::String* Event::GetTypeName(int32_t type)
{
    if (type < 0 || type >= int32_t(std::size(kEventTypeNames)))
        return Moxtar::Format(u"{0}"_s, type);
    return Moxtar::NewString(kEventTypeNames[type]);
}

namespace
{

// Built on the first call and kept in a static field of Event, so later lookups reuse it. It maps
// a name to its array index, which SetNamedKey turns into a key.
System::Collections::Generic::Dictionary<System::String*, int32_t>* KeyNameTable()
{
    if (Event::s_KeyNameTable == nullptr)
    {
        auto* table = System::Collections::Generic::Dictionary<System::String*, int32_t>::New();
        for (int32_t i = 0; i < int32_t(std::size(kKeyNames)); ++i)
            table->Add(Moxtar::NewString(kKeyNames[i]), i);
        Event::s_KeyNameTable = table;
    }
    return Event::s_KeyNameTable;
}

// A table name's key; indices 17 to 29 and 31 to 45 are function keys.
void SetNamedKey(Event& event, int32_t index)
{
    // Digits must be taken out first. Index 3 would also pass the next test and read the keypad
    // arrays at 3 - 10 = -7.
    if (index <= 9)
    {
        event.set_character(char16_t(u'0' + index));
        event.set_keyCode(kKeypadDigitKeyCode + index);
    }
    else if (index <= kLastKeypadIndex)
    {
        event.set_character(kKeypadCharacters[index - 10]);
        event.set_keyCode(kKeypadKeyCodes[index - 10]);
    }
    else if (index == kTabIndex)
    {
        // Tab and escape set no character and leave the modifiers alone, unlike return and space.
        event.set_keyCode(9);
    }
    else if (index == kEscapeIndex)
    {
        event.set_keyCode(27);
    }
    else if (index == kReturnIndex)
    {
        event.set_character(u'\n');
        event.set_keyCode(13);
        // Clears the function-key bit alone, so modifiers gathered from the description's prefixes
        // stay.
        event.set_modifiers(event.get_modifiers() & ~kFunctionKeyBit);
    }
    else if (index == kSpaceIndex)
    {
        event.set_keyCode(32);
        event.set_character(u' ');
        event.set_modifiers(event.get_modifiers() & ~kFunctionKeyBit);
    }
    else
    {
        // What is left is 17 to 29 or 31 to 45. Index 18, down, reads entry 1 and gives 274. Index
        // 35, f5, gives 282 + 35 - 31 = 286.
        event.set_keyCode(index < kTabIndex ? kEditingKeyCodes[index - kFirstEditingIndex]
                                            : kFirstFunctionKeyCode + index - kFirstFunctionKeyIndex);
        event.set_modifiers(event.get_modifiers() | kFunctionKeyBit);
    }
}

// Gives one bit per prefix sign: 1, 2, 4 and 8. Zero means the character is no prefix, which ends
// the prefix loop in FromKeyDescription.
int32_t PrefixModifier(char16_t c)
{
    switch (c)
    {
    case u'#': return 1 << 0;
    case u'^': return 1 << 1;
    case u'&': return 1 << 2;
    case u'%': return 1 << 3;
    default: return 0;
    }
}
} // namespace

// A null source is refused with an argument exception before the native copy is attempted.
void Event::_ctor(Event* other)
{
    if (other == nullptr)
        Moxtar::ThrowArgument("Event to copy from is null.");
    InitCopy(other);
}

Event* Event::New()
{
    return Moxtar::New<Event>();
}

void Event::Init()
{
    InternalCall<"OrvexEngine.Event::Init()", void(Event*)>()(this);
}

void Event::Cleanup()
{
    InternalCall<"OrvexEngine.Event::Cleanup()", void(Event*)>()(this);
}

void Event::InitCopy(Event* other)
{
    InternalCall<"OrvexEngine.Event::InitCopy(OrvexEngine.Event)", void(Event*, Event*)>()(this, other);
}

void Event::InitPtr(intptr_t address)
{
    InternalCall<"OrvexEngine.Event::InitPtr(System.IntPtr)", void(Event*, intptr_t)>()(this, address);
}

int32_t Event::get_rawType()
{
    return InternalCall<"OrvexEngine.Event::get_rawType()", int32_t(Event*)>()(this);
}

int32_t Event::get_type()
{
    return InternalCall<"OrvexEngine.Event::get_type()", int32_t(Event*)>()(this);
}

void Event::set_type(int32_t type)
{
    InternalCall<"OrvexEngine.Event::set_type(OrvexEngine.EventType)", void(Event*, int32_t)>()(this, type);
}

int32_t Event::GetTypeForControl(int32_t controlID)
{
    return InternalCall<"OrvexEngine.Event::GetTypeForControl(System.Int32)", int32_t(Event*, int32_t)>()(this,
                                                                                                          controlID);
}

Vector2 Event::get_mousePosition()
{
    // The native writes the position through the pointer, so the local has to exist before the
    // call.
    Vector2 position{};
    InternalCall<"OrvexEngine.Event::Internal_GetMousePosition(OrvexEngine.Vector2&)", void(Event*, Vector2*)>()(
        this, &position);
    return position;
}

void Event::set_mousePosition(Vector2 position)
{
    // The parameter is this method's own copy, so its address is valid for the whole call and the
    // caller's vector cannot change.
    InternalCall<"OrvexEngine.Event::INTERNAL_CALL_Internal_SetMousePosition(OrvexEngine.Event,OrvexEngine.Vector2&)",
                 void(Event*, Vector2*)>()(this, &position);
}

Vector2 Event::get_delta()
{
    Vector2 delta{};
    InternalCall<"OrvexEngine.Event::Internal_GetMouseDelta(OrvexEngine.Vector2&)", void(Event*, Vector2*)>()(this,
                                                                                                              &delta);
    return delta;
}

void Event::set_delta(Vector2 delta)
{
    InternalCall<"OrvexEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta(OrvexEngine.Event,OrvexEngine.Vector2&)",
                 void(Event*, Vector2*)>()(this, &delta);
}

int32_t Event::get_button()
{
    return InternalCall<"OrvexEngine.Event::get_button()", int32_t(Event*)>()(this);
}

void Event::set_button(int32_t button)
{
    InternalCall<"OrvexEngine.Event::set_button(System.Int32)", void(Event*, int32_t)>()(this, button);
}

int32_t Event::get_modifiers()
{
    return InternalCall<"OrvexEngine.Event::get_modifiers()", int32_t(Event*)>()(this);
}

void Event::set_modifiers(int32_t modifiers)
{
    InternalCall<"OrvexEngine.Event::set_modifiers(OrvexEngine.EventModifiers)", void(Event*, int32_t)>()(this,
                                                                                                          modifiers);
}

float Event::get_pressure()
{
    return InternalCall<"OrvexEngine.Event::get_pressure()", float(Event*)>()(this);
}

void Event::set_pressure(float pressure)
{
    InternalCall<"OrvexEngine.Event::set_pressure(System.Single)", void(Event*, float)>()(this, pressure);
}

int32_t Event::get_clickCount()
{
    return InternalCall<"OrvexEngine.Event::get_clickCount()", int32_t(Event*)>()(this);
}

void Event::set_clickCount(int32_t count)
{
    InternalCall<"OrvexEngine.Event::set_clickCount(System.Int32)", void(Event*, int32_t)>()(this, count);
}

char16_t Event::get_character()
{
    // A script character crosses as a 16-bit unsigned integer, the same width as char16_t, so no
    // bits are lost.
    return char16_t(InternalCall<"OrvexEngine.Event::get_character()", uint16_t(Event*)>()(this));
}

void Event::set_character(char16_t character)
{
    InternalCall<"OrvexEngine.Event::set_character(System.Char)", void(Event*, uint16_t)>()(this, uint16_t(character));
}

System::String* Event::get_commandName()
{
    return InternalCall<"OrvexEngine.Event::get_commandName()", System::String*(Event*)>()(this);
}

void Event::set_commandName(System::String* name)
{
    InternalCall<"OrvexEngine.Event::set_commandName(System.String)", void(Event*, System::String*)>()(this, name);
}

int32_t Event::get_keyCode()
{
    // The native returns 16 unsigned bits, so the widened result lies between 0 and 65535.
    return InternalCall<"OrvexEngine.Event::get_keyCode()", uint16_t(Event*)>()(this);
}

// The code is cut to its low 16 bits on the way to the native: 65537 would arrive as 1.
void Event::set_keyCode(int32_t keyCode)
{
    InternalCall<"OrvexEngine.Event::set_keyCode(OrvexEngine.KeyCode)", void(Event*, uint16_t)>()(this,
                                                                                                  uint16_t(keyCode));
}

bool Event::get_isKey()
{
    const int32_t type = get_type();
    return type == kKeyDown || type == kKeyUp;
}

bool Event::get_isMouse()
{
    // The unsigned comparison checks both ends at once. A negative type becomes a very large
    // number and fails, so just 0 to 3 pass.
    return uint32_t(get_type()) < uint32_t(kFirstNonMouseType);
}

void Event::Use()
{
    InternalCall<"OrvexEngine.Event::Use()", void(Event*)>()(this);
}

void Event::Internal_SetNativeEvent(void* address)
{
    InternalCall<"OrvexEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(void*)>()(address);
}

// Null selects the master event instead. If there is none either, a null reference is thrown
// before the native is told anything, and s_Current is left null.
void Event::set_current(Event* event)
{
    s_Current = event != nullptr ? event : s_MasterEvent;
    if (s_Current == nullptr)
        Moxtar::ThrowNullReference();
    Internal_SetNativeEvent(s_Current->m_Ptr);
}

// The master event is made on first use and kept, so later calls make the same object current
// again.
void Event::Internal_MakeMasterEventCurrent()
{
    if (s_MasterEvent == nullptr)
        s_MasterEvent = New();
    s_Current = s_MasterEvent;
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

bool Event::PopEvent(Event* outEvent)
{
    return InternalCall<"OrvexEngine.Event::PopEvent(OrvexEngine.Event)", bool(Event*)>()(outEvent);
}

int32_t Event::GetEventCount()
{
    return InternalCall<"OrvexEngine.Event::GetEventCount()", int32_t()>()();
}

// Turns text such as ^f5 into a key-down event: ^ adds modifier 2, and f5 is found at index 35,
// which gives key code 286 and the function-key bit. Null or empty text gives a key-down event
// with nothing more set.
Event* Event::FromKeyDescription(System::String* key)
{
    Event* event = New();
    event->set_type(kKeyDown);
    if (key == nullptr || key->get_Length() == 0)
        return event;
    const std::u16string_view text = key->View();
    size_t prefix = 0;
    // Prefixes can come in any order, and a repeated one changes nothing, because their bits are
    // or-ed in.
    for (; prefix < text.size(); ++prefix)
    {
        const int32_t modifier = PrefixModifier(text[prefix]);
        if (modifier == 0)
            break;
        event->set_modifiers(event->get_modifiers() | modifier);
    }
    // The table's names are lower case, so F5 has to be lowered to match f5. A single letter loses
    // its case as well: A is treated as a.
    System::String* rest = Moxtar::NewString(text.substr(prefix))->ToLowerInvariant();
    int32_t index = 0;
    if (KeyNameTable()->TryGetValue(rest, index))
    {
        SetNamedKey(*event, index);
        return event;
    }
    // A lone character serves as its own key code, so a gives character a and code 97.
    if (rest->get_Length() == 1)
    {
        const char16_t character = rest->View()[0];
        event->set_character(character);
        event->set_keyCode(int32_t(character));
        // With any modifier set, the character is cleared and the key code alone tells the key: ^a
        // keeps code 97 but has no character.
        if (event->get_modifiers() != 0)
            event->set_character(u'\0');
        return event;
    }
    int32_t keyCode = 0;
    // The last attempt, for names outside the table. A failure is logged and the event is still
    // returned, without a key code from this description.
    if (TryParseKeyCode(rest->View(), keyCode))
        event->set_keyCode(keyCode);
    else
        Debug::LogError(Moxtar::Format(u"Unable to find key name that matches '{0}'"_s, rest));
    return event;
}

System::String* Event::ToString()
{
    const int32_t type = get_type();
    if (type == kKeyDown || type == kKeyUp)
    {
        // The character is printed as its number, so a shows as 97. The other format prints a
        // backslash and a zero as text, hence the doubled backslash.
        if (get_character() != u'\0')
            return Moxtar::Format(u"Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}"_s, GetTypeName(type),
                                  int32_t(get_character()), get_modifiers(), get_keyCode());
        return Moxtar::Format(u"Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}"_s, GetTypeName(type),
                              get_modifiers(), get_keyCode());
    }
    if (get_isMouse())
        return Moxtar::Format(u"Event: {0}   Position: {1} Modifiers: {2}"_s, GetTypeName(type),
                              get_mousePosition().ToString(), get_modifiers());
    if (type == kValidateCommand || type == kExecuteCommand)
        return Moxtar::Format(u"Event: {0}  \"{1}\""_s, GetTypeName(type), get_commandName());
    return GetTypeName(type);
}

int32_t Event::GetHashCode()
{
    // Stays 1 for events that are neither key nor mouse, so with modifiers 2 their hash is 37 | 2
    // = 39.
    int32_t hash = 1;
    if (get_isKey())
        hash = get_keyCode();
    if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    // Script arithmetic wraps on overflow.
    return int32_t(uint32_t(hash) * 37u) | get_modifiers();
}

// Type and modifiers have to agree first. Key events then match on key code and mouse events on
// position; the character is not compared.
bool Event::Equals(System::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // Requiring the same class is what makes the cast below valid.
    if (other->GetClass() != GetClass())
        return false;
    auto* event = static_cast<Event*>(other);
    if (get_type() != event->get_type())
        return false;
    // The xor leaves the bits that differ and the mask drops the ignored one. Modifiers 34 and 2
    // count as equal, while 1 and 2 do not.
    if (((get_modifiers() ^ event->get_modifiers()) & ~kModifiersIgnoredByEquality) != 0)
        return false;
    if (get_isKey())
        return get_keyCode() == event->get_keyCode();
    if (get_isMouse())
        return Vector2::op_Equality(get_mousePosition(), event->get_mousePosition());
    // Other types never match between two objects, so two separate Repaint events are unequal. The
    // same object was accepted above.
    return false;
}

namespace
{
// These are the members the runtime is told of by name. Accessors such as get_button are not
// registered here.
const auto s_Event = Moxtar::ClassBuilder<Event>("OrvexEngine.dll", "OrvexEngine", "Event")
                         .Field("m_Ptr", &Event::m_Ptr, Moxtar::kFieldPrivate)
                         .StaticField("s_Current", &Event::s_Current, Moxtar::kFieldPrivate)
                         .StaticField("s_MasterEvent", &Event::s_MasterEvent, Moxtar::kFieldPrivate)
                         .StaticField("s_KeyNameTable", &Event::s_KeyNameTable, Moxtar::kFieldPrivate)
                         .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent")
                         .Method<&Event::get_current>("get_current")
                         .Method<&Event::set_current>("set_current")
                         .Method<&Event::FromKeyDescription>("FromKeyDescription")
                         .Method<&Event::PopEvent>("PopEvent")
                         .Method<&Event::GetEventCount>("GetEventCount")
                         .Method<&Event::Use>("Use");
} // namespace
} // namespace OrvexEngine
