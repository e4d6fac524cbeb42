/*
 * Gives script code its way into the native GUI: plain functions that the registration table at
 * the end binds to script method names. Most work through a wrapper object that holds a pointer to
 * a native record, which an Init call sets, GetRef checks on use and a Cleanup call deletes and
 * clears. Calls that concern the current GUI pass go to the one global GUI state, so they need the
 * module to have set it. Script content objects are converted into a single shared native content
 * just before a button or style draws with it.
 */
#include "Runtime/IMGUI/IMGUIBindings.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Input/SystemCopyBuffer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Text/Font.h"

#include <string>

namespace
{
// The record of a wrapper whose native object the call works on: a null
// wrapper or one without its record raises the null-reference error "GetRef".
template<class T>
T& GetRef(ScriptObject* wrapper)
{
    // The order of the two tests matters: the record is looked up in the wrapper only once the
    // wrapper is known not to be null.
    if (wrapper == nullptr || NativeRecordOf<T>(wrapper) == nullptr) [[unlikely]]
        RaiseNullReferenceExceptionFormat("GetRef");
    // Returns a reference into the wrapper's own record, so a caller's write changes what later
    // calls on the same wrapper read.
    return *NativeRecordOf<T>(wrapper);
}

// The fields of a script GUIContent, in declaration order after the header.
struct ScriptGUIContentFields
{
    // This struct is laid over the script object's memory, so the order and the pointer type of
    // these fields must match the script class. A field added or moved on one side alone would
    // make GUIContentFromScript read the wrong reference.
    ScriptString* text;
    ScriptObject* image;
    ScriptString* tooltip;
};

// Copies the characters out of the script string, so the result does not depend on the script
// object afterwards. A null string becomes an empty one, which lets a content leave its text or
// tooltip unset.
std::u16string ToUTF16(ScriptString* string)
{
    return string != nullptr ? std::u16string(string->View()) : std::u16string();
}

// The one temporary native content that every conversion overwrites.
GUIContent& GUIContentFromScript(ScriptObject* content)
{
    // Being static, the object outlives the call and can be returned by reference. The reference
    // shows the latest conversion only: a caller that needs two contents at once must copy the
    // first before converting the second.
    static GUIContent converted;
    // Resets the leftovers of the previous conversion. Without this a content with no image would
    // keep the image of the one before, since the image is assigned only when a texture is found.
    converted = GUIContent();
    if (content == nullptr)
    {
        // A null content is reported but does not stop the call: the control goes on with the
        // empty content made above.
        WarningString("GUIContent is null. Use GUIContent.none.");
        return converted;
    }
    // The fields begin right after the object header, so the header size is added to the object's
    // address before the cast.
    const auto& fields = *reinterpret_cast<const ScriptGUIContentFields*>(reinterpret_cast<const char*>(content) +
                                                                          Moxtar::kObjectHeaderSize);
    converted.text = ToUTF16(fields.text);
    converted.tooltip = ToUTF16(fields.tooltip);
    // The image can be missing in two ways, a null script reference or a wrapper whose native
    // object is gone, and both end up as null here.
    Object* image = fields.image != nullptr ? ScriptObjectCachedPtr(fields.image) : nullptr;
    // The script field holds a plain object reference, so the class is checked before its instance
    // ID is taken. Anything that is not a texture leaves the image unset.
    if (image != nullptr && IsDerivedFrom(image->GetClassID(), ClassID::Texture))
        converted.image = image->GetInstanceID();
    return converted;
}

// Event

void Event_Init(ScriptObject* self)
{
    // The wrapper owns the new record from here on; Event_Cleanup is the call that deletes it.
    NativeRecordOf<InputEvent>(self) = new InputEvent();
}

// Clearing the pointer after the delete makes a second call harmless, because deleting null does
// nothing, and makes a later use of the wrapper raise through GetRef.
void Event_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    delete NativeRecordOf<InputEvent>(self);
    NativeRecordOf<InputEvent>(self) = nullptr;
}

// Gives self a record of its own holding the values of other, so the two events can change
// separately afterwards.
void Event_InitCopy(ScriptObject* self, ScriptObject* other)
{
    auto* copy = new InputEvent();
    if (other == nullptr || NativeRecordOf<InputEvent>(other) == nullptr)
    {
        // The new record must be freed before the error is raised, because the raise leaves the
        // function and no wrapper refers to the record yet.
        delete copy;
        RaiseNullReferenceExceptionFormat("GetRef");
    }
    *copy = *NativeRecordOf<InputEvent>(other);
    // The wrapper gets the record only when the copy is complete.
    NativeRecordOf<InputEvent>(self) = copy;
}

// Takes the record at the given address as it is, with no copy, so changes made through the
// wrapper are changes to that very record.
void Event_InitPtr(ScriptObject* self, intptr_t address)
{
    NativeRecordOf<InputEvent>(self) = reinterpret_cast<InputEvent*>(address);
}

// Answers the stored type as it is, whereas Event_get_type asks the GUI state for the type that
// applies at the moment.
int32_t Event_get_rawType(ScriptObject* self)
{
    return int32_t(GetRef<InputEvent>(self).m_Type);
}

// The result depends on the global GUI state as well as on the event, so the same event may answer
// differently as that state changes.
int32_t Event_get_type(ScriptObject* self)
{
    return GetEffectiveEventType(GetGUIState(), GetRef<InputEvent>(self));
}

void Event_set_type(ScriptObject* self, int32_t type)
{
    // The stored type is wider than the script's value, hence the explicit widening;
    // Event_get_rawType narrows it again.
    GetRef<InputEvent>(self).m_Type = int64_t(type);
}

int32_t Event_GetTypeForControl(ScriptObject* self, int32_t controlID)
{
    return GetEventTypeForControl(GetGUIState(), GetRef<InputEvent>(self), controlID);
}

// Vectors cross the script boundary by pointer; the setter reads through it and the matching
// getter writes its result through it.
void Event_SetMousePosition(ScriptObject* self, const Vector2f* value)
{
    GetRef<InputEvent>(self).m_MousePosition = *value;
}

void Event_GetMousePosition(ScriptObject* self, Vector2f* value)
{
    *value = GetRef<InputEvent>(self).m_MousePosition;
}

void Event_SetMouseDelta(ScriptObject* self, const Vector2f* value)
{
    GetRef<InputEvent>(self).m_MouseDelta = *value;
}

void Event_GetMouseDelta(ScriptObject* self, Vector2f* value)
{
    *value = GetRef<InputEvent>(self).m_MouseDelta;
}

// The plain fields of the record, read and written through the same member.
template<auto Member>
auto Event_GetField(ScriptObject* self)
{
    // The auto return type yields a copy of the member, never a reference into the record.
    return GetRef<InputEvent>(self).*Member;
}

// Value has to be named in the registration table, because the address of a function template can
// be taken only when each argument is known. It is the type the script passes; the assignment
// converts it to the member's type.
template<auto Member, class Value>
void Event_SetField(ScriptObject* self, Value value)
{
    GetRef<InputEvent>(self).*Member = value;
}

ScriptString* Event_get_commandName(ScriptObject* self)
{
    return ScriptStringNew(GetRef<InputEvent>(self).GetCommandName());
}

// Command names come only from queued events.
void Event_set_commandName(ScriptObject*, ScriptString*) {}

// The address comes as an integer and is turned back into a pointer with no check, so it has to be
// that of an InputEvent, or 0 for null.
void Event_Internal_SetNativeEvent(intptr_t address)
{
    GetGUIState().SetCurrentEvent(reinterpret_cast<InputEvent*>(address));
}

// Overwrites the type in place, so the former type is lost to later readers: after this
// Event_get_rawType answers kEventUsed.
void Event_Use(ScriptObject* self)
{
    GetRef<InputEvent>(self).m_Type = kEventUsed;
}

// The queue fills the record the wrapper already has, so the wrapper must have been initialised;
// otherwise GetRef raises before the queue is asked.
bool Event_PopEvent(ScriptObject* event)
{
    return GetGUIEventManager().GetNextEvent(GetRef<InputEvent>(event));
}

int32_t Event_GetEventCount()
{
    return int32_t(GetGUIEventManager().GetEventCount());
}

// GUI

void GUI_set_changed(bool changed)
{
    GetGUIState().m_Changed = changed ? 1 : 0;
}

// The style comes as the address of its native record instead of as a wrapper, so GetRef takes no
// part and the caller must pass the address of a live GUIStyle.
bool GUI_DoButton(const Rectf* rect, ScriptObject* content, intptr_t style)
{
    return DoButtonControl(*rect, GUIContentFromScript(content), *reinterpret_cast<GUIStyle*>(style));
}

// Windows

Rectf GUILayoutUtility_Internal_GetWindowRect(int32_t windowID)
{
    return GetWindowRect(GetGUIState(), windowID);
}

void GUILayoutUtility_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    MoveWindow(GetGUIState(), windowID, *rect);
}

// GUIStyleState

void GUIStyleState_Init(ScriptObject* self)
{
    NativeRecordOf<GUIStyleState>(self) = new GUIStyleState();
}

void GUIStyleState_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    delete NativeRecordOf<GUIStyleState>(self);
    NativeRecordOf<GUIStyleState>(self) = nullptr;
}

// The texture is looked up again by its instance ID, so a background that is unset or no longer
// alive gives null instead of a stale pointer.
ScriptObject* GUIStyleState_GetBackgroundInternal(ScriptObject* self)
{
    Object* background = FindLiveObject(GetRef<GUIStyleState>(self).background.GetInstanceID());
    return background != nullptr ? GetOrCreateScriptObject(background) : nullptr;
}

void GUIStyleState_set_textColor(ScriptObject* self, const ColorRGBAf* color)
{
    GetRef<GUIStyleState>(self).textColor = *color;
}

// RectOffset

void RectOffset_Init(ScriptObject* self)
{
    NativeRecordOf<RectOffset>(self) = new RectOffset();
}

void RectOffset_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    delete NativeRecordOf<RectOffset>(self);
    NativeRecordOf<RectOffset>(self) = nullptr;
}

// The side is a template argument, so each of the four sides has its own function whose address
// the table can hold.
template<int32_t RectOffset::*Side>
int32_t RectOffset_Get(ScriptObject* self)
{
    return GetRef<RectOffset>(self).*Side;
}

template<int32_t RectOffset::*Side>
void RectOffset_Set(ScriptObject* self, int32_t value)
{
    GetRef<RectOffset>(self).*Side = value;
}

// The total the two sides take from a width: left 3 and right 5 give 8. Nothing is stored, so it
// follows later changes of either side.
int32_t RectOffset_get_horizontal(ScriptObject* self)
{
    const RectOffset& offset = GetRef<RectOffset>(self);
    return offset.left + offset.right;
}

int32_t RectOffset_get_vertical(ScriptObject* self)
{
    const RectOffset& offset = GetRef<RectOffset>(self);
    return offset.top + offset.bottom;
}

// GUIStyle

void GUIStyle_Init(ScriptObject* self)
{
    NativeRecordOf<GUIStyle>(self) = new GUIStyle();
}

// The new style is built by copying other's record and belongs to self, to be deleted by
// GUIStyle_Cleanup like one from GUIStyle_Init.
void GUIStyle_InitCopy(ScriptObject* self, ScriptObject* other)
{
    NativeRecordOf<GUIStyle>(self) = new GUIStyle(GetRef<GUIStyle>(other));
}

void GUIStyle_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    delete NativeRecordOf<GUIStyle>(self);
    NativeRecordOf<GUIStyle>(self) = nullptr;
}

ScriptString* GUIStyle_get_name(ScriptObject* self)
{
    return ScriptStringNew(GetRef<GUIStyle>(self).m_Name.c_str());
}

void GUIStyle_set_name(ScriptObject* self, ScriptString* name)
{
    // The converted string is a temporary that lives until the end of the statement, so its
    // character pointer is still good while the name is assigned.
    GetRef<GUIStyle>(self).m_Name = ScriptStringToUTF8(name).c_str();
}

// The script wrappers pass indices 0 to 7 and 0 to 3 only.
intptr_t GUIStyle_GetStyleStatePtr(ScriptObject* self, int32_t index)
{
    // The state is a member of the style record, so the address is good only until
    // GUIStyle_Cleanup deletes that record. The index is not checked here.
    return reinterpret_cast<intptr_t>(&GetRef<GUIStyle>(self).m_States[index]);
}

intptr_t GUIStyle_GetRectOffsetPtr(ScriptObject* self, int32_t index)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    // The order of this array is the meaning of the index: 0 is the border, 1 the margin, 2 the
    // padding and 3 the overflow. Reordering it would silently hand scripts the wrong offsets.
    RectOffset* const offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return reinterpret_cast<intptr_t>(offsets[index]);
}

template<auto Member>
auto GUIStyle_Get(ScriptObject* self)
{
    return GetRef<GUIStyle>(self).*Member;
}

template<auto Member, class Value>
void GUIStyle_Set(ScriptObject* self, Value value)
{
    GetRef<GUIStyle>(self).*Member = value;
}

void GUIStyle_Internal_Draw2(intptr_t style, const Rectf* rect, ScriptObject* content, int32_t controlID, bool on)
{
    reinterpret_cast<GUIStyle*>(style)->Draw(*rect, GUIContentFromScript(content), controlID, on);
}

// Sets a static member, so the change reaches beyond any one style. A null font, or a wrapper with
// no native object behind it, stores the instance ID 0.
void GUIStyle_SetDefaultFont(ScriptObject* font)
{
    Object* native = font != nullptr ? ScriptObjectCachedPtr(font) : nullptr;
    GUIStyle::s_DefaultFont = PPtr<Font>(native != nullptr ? native->GetInstanceID() : 0);
}

// GUIUtility

float GUIUtility_Internal_GetPixelsPerPoint()
{
    return GetGUIState().m_PixelsPerPoint;
}

int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType)
{
    return GetGUIState().GetControlID(hint, focusType);
}

ScriptString* GUIUtility_get_systemCopyBuffer()
{
    return ScriptStringNew(GetSystemCopyBuffer().c_str());
}

void GUIUtility_set_systemCopyBuffer(ScriptString* text)
{
    SetSystemCopyBuffer(ScriptStringToUTF8(text).c_str());
}

// The argument does not affect the result: the default skin is returned for each value, or null
// when there is none.
ScriptObject* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = GetDefaultGUISkin();
    return skin != nullptr ? GetOrCreateScriptObject(skin) : nullptr;
}

// The exit request unwinds the script side on its own.
void GUIUtility_Internal_ExitGUI() {}

int32_t GUIUtility_Internal_GetGUIDepth()
{
    return GetGUIState().m_GUINesting;
}
} // namespace

// Binds each script method name to its native function. A function here must keep the parameters
// its script declaration has; the INTERNAL_CALL_ entries, for instance, take their structs by
// pointer.
void RegisterIMGUIBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Event::Init", &Event_Init},
        {"OrvexEngine.Event::Cleanup", &Event_Cleanup},
        {"OrvexEngine.Event::InitCopy", &Event_InitCopy},
        {"OrvexEngine.Event::InitPtr", &Event_InitPtr},
        {"OrvexEngine.Event::get_rawType", &Event_get_rawType},
        {"OrvexEngine.Event::get_type", &Event_get_type},
        {"OrvexEngine.Event::set_type", &Event_set_type},
        {"OrvexEngine.Event::GetTypeForControl", &Event_GetTypeForControl},
        {"OrvexEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", &Event_SetMousePosition},
        {"OrvexEngine.Event::Internal_GetMousePosition", &Event_GetMousePosition},
        {"OrvexEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", &Event_SetMouseDelta},
        {"OrvexEngine.Event::Internal_GetMouseDelta", &Event_GetMouseDelta},
        {"OrvexEngine.Event::get_button", &Event_GetField<&InputEvent::m_Button>},
        {"OrvexEngine.Event::set_button", &Event_SetField<&InputEvent::m_Button, int32_t>},
        {"OrvexEngine.Event::get_modifiers", &Event_GetField<&InputEvent::m_Modifiers>},
        {"OrvexEngine.Event::set_modifiers", &Event_SetField<&InputEvent::m_Modifiers, int32_t>},
        {"OrvexEngine.Event::get_pressure", &Event_GetField<&InputEvent::m_Pressure>},
        {"OrvexEngine.Event::set_pressure", &Event_SetField<&InputEvent::m_Pressure, float>},
        {"OrvexEngine.Event::get_clickCount", &Event_GetField<&InputEvent::m_ClickCount>},
        {"OrvexEngine.Event::set_clickCount", &Event_SetField<&InputEvent::m_ClickCount, int32_t>},
        {"OrvexEngine.Event::get_character", &Event_GetField<&InputEvent::m_Character>},
        {"OrvexEngine.Event::set_character", &Event_SetField<&InputEvent::m_Character, uint16_t>},
        {"OrvexEngine.Event::get_commandName", &Event_get_commandName},
        {"OrvexEngine.Event::set_commandName", &Event_set_commandName},
        {"OrvexEngine.Event::get_keyCode", &Event_GetField<&InputEvent::m_KeyCode>},
        {"OrvexEngine.Event::set_keyCode", &Event_SetField<&InputEvent::m_KeyCode, uint16_t>},
        {"OrvexEngine.Event::Internal_SetNativeEvent", &Event_Internal_SetNativeEvent},
        {"OrvexEngine.Event::Use", &Event_Use},
        {"OrvexEngine.Event::PopEvent", &Event_PopEvent},
        {"OrvexEngine.Event::GetEventCount", &Event_GetEventCount},
        {"OrvexEngine.GUI::set_changed", &GUI_set_changed},
        {"OrvexEngine.GUI::INTERNAL_CALL_DoButton", &GUI_DoButton},
        {"OrvexEngine.GUILayoutUtility::Internal_GetWindowRect", &GUILayoutUtility_Internal_GetWindowRect},
        {"OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", &GUILayoutUtility_Internal_MoveWindow},
        {"OrvexEngine.GUIStyleState::Init", &GUIStyleState_Init},
        {"OrvexEngine.GUIStyleState::Cleanup", &GUIStyleState_Cleanup},
        {"OrvexEngine.GUIStyleState::GetBackgroundInternal", &GUIStyleState_GetBackgroundInternal},
        {"OrvexEngine.GUIStyleState::INTERNAL_set_textColor", &GUIStyleState_set_textColor},
        {"OrvexEngine.RectOffset::Init", &RectOffset_Init},
        {"OrvexEngine.RectOffset::Cleanup", &RectOffset_Cleanup},
        {"OrvexEngine.RectOffset::get_left", &RectOffset_Get<&RectOffset::left>},
        {"OrvexEngine.RectOffset::set_left", &RectOffset_Set<&RectOffset::left>},
        {"OrvexEngine.RectOffset::get_right", &RectOffset_Get<&RectOffset::right>},
        {"OrvexEngine.RectOffset::set_right", &RectOffset_Set<&RectOffset::right>},
        {"OrvexEngine.RectOffset::get_top", &RectOffset_Get<&RectOffset::top>},
        {"OrvexEngine.RectOffset::set_top", &RectOffset_Set<&RectOffset::top>},
        {"OrvexEngine.RectOffset::get_bottom", &RectOffset_Get<&RectOffset::bottom>},
        {"OrvexEngine.RectOffset::set_bottom", &RectOffset_Set<&RectOffset::bottom>},
        {"OrvexEngine.RectOffset::get_horizontal", &RectOffset_get_horizontal},
        {"OrvexEngine.RectOffset::get_vertical", &RectOffset_get_vertical},
        {"OrvexEngine.GUIStyle::Init", &GUIStyle_Init},
        {"OrvexEngine.GUIStyle::InitCopy", &GUIStyle_InitCopy},
        {"OrvexEngine.GUIStyle::Cleanup", &GUIStyle_Cleanup},
        {"OrvexEngine.GUIStyle::get_name", &GUIStyle_get_name},
        {"OrvexEngine.GUIStyle::set_name", &GUIStyle_set_name},
        {"OrvexEngine.GUIStyle::GetStyleStatePtr", &GUIStyle_GetStyleStatePtr},
        {"OrvexEngine.GUIStyle::GetRectOffsetPtr", &GUIStyle_GetRectOffsetPtr},
        {"OrvexEngine.GUIStyle::set_alignment", &GUIStyle_Set<&GUIStyle::m_Alignment, int32_t>},
        {"OrvexEngine.GUIStyle::set_wordWrap", &GUIStyle_Set<&GUIStyle::m_WordWrap, bool>},
        {"OrvexEngine.GUIStyle::get_fixedWidth", &GUIStyle_Get<&GUIStyle::m_FixedWidth>},
        {"OrvexEngine.GUIStyle::get_fixedHeight", &GUIStyle_Get<&GUIStyle::m_FixedHeight>},
        {"OrvexEngine.GUIStyle::get_stretchWidth", &GUIStyle_Get<&GUIStyle::m_StretchWidth>},
        {"OrvexEngine.GUIStyle::set_stretchWidth", &GUIStyle_Set<&GUIStyle::m_StretchWidth, bool>},
        {"OrvexEngine.GUIStyle::get_stretchHeight", &GUIStyle_Get<&GUIStyle::m_StretchHeight>},
        {"OrvexEngine.GUIStyle::set_stretchHeight", &GUIStyle_Set<&GUIStyle::m_StretchHeight, bool>},
        {"OrvexEngine.GUIStyle::set_fontSize", &GUIStyle_Set<&GUIStyle::m_FontSize, int32_t>},
        {"OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", &GUIStyle_Internal_Draw2},
        {"OrvexEngine.GUIStyle::SetDefaultFont", &GUIStyle_SetDefaultFont},
        {"OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint", &GUIUtility_Internal_GetPixelsPerPoint},
        {"OrvexEngine.GUIUtility::GetControlID", &GUIUtility_GetControlID},
        {"OrvexEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer},
        {"OrvexEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer},
        {"OrvexEngine.GUIUtility::Internal_GetDefaultSkin", &GUIUtility_Internal_GetDefaultSkin},
        {"OrvexEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_Internal_ExitGUI},
        {"OrvexEngine.GUIUtility::Internal_GetGUIDepth", &GUIUtility_Internal_GetGUIDepth},
    });
}
