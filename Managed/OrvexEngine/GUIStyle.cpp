/*
 * Wraps styles, their state looks and their side offsets, whose data lives in native memory, by
 * forwarding nearly every member to a native call found by its signature string. A style owns its
 * native memory and hands out its parts as wrappers made on first use, each holding an address
 * inside the style and a reference back to it. That back reference decides cleanup: a part with an
 * owner leaves the memory alone, while a part made on its own releases it when finalized. Styles
 * themselves come from a constructor, from the shared empty style or from the active skin by name.
 */
#include "Managed/OrvexEngine/GUIStyle.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
namespace
{
// The native style's parts by index.
constexpr int32_t kNormalStateIndex = 0;
// Margin and padding are numbered for GetRectOffsetPtr, whereas the normal state's index goes to
// GetStyleStatePtr, so the two sets of numbers must not be swapped.
constexpr int32_t kMarginIndex = 1;
constexpr int32_t kPaddingIndex = 2;

} // namespace

// RectOffset

void RectOffset::_ctor(GUIStyle* source, void* address)
{
    // A non-null owner is what marks this offset as borrowed; with a null source, Finalize would
    // release memory that belongs to a style.
    m_OwnerStyle = source;
    m_NativePtr = address;
}

// Releases the native memory only for an offset made by the parameterless constructor, which sets
// no owner. A borrowed one points into its style's memory, which GUIStyle::Finalize releases, so a
// cleanup here as well would free it twice.
void RectOffset::Finalize()
{
    System::FinalizeAfter(this, [this] {
        if (m_OwnerStyle == nullptr)
            Cleanup();
    });
}

void RectOffset::Init()
{
    // The signature string selects the native function and the template's function type says how
    // to call it. Nothing here checks one against the other, so they have to be changed together.
    InternalCall<"OrvexEngine.RectOffset::Init()", void(RectOffset*)>()(this);
}

void RectOffset::Cleanup()
{
    InternalCall<"OrvexEngine.RectOffset::Cleanup()", void(RectOffset*)>()(this);
}

int32_t RectOffset::get_left()
{
    return InternalCall<"OrvexEngine.RectOffset::get_left()", int32_t(RectOffset*)>()(this);
}

void RectOffset::set_left(int32_t value)
{
    // The value goes straight to native memory, so for a borrowed offset this changes the owning
    // style itself.
    InternalCall<"OrvexEngine.RectOffset::set_left(System.Int32)", void(RectOffset*, int32_t)>()(this, value);
}

int32_t RectOffset::get_right()
{
    return InternalCall<"OrvexEngine.RectOffset::get_right()", int32_t(RectOffset*)>()(this);
}

void RectOffset::set_right(int32_t value)
{
    InternalCall<"OrvexEngine.RectOffset::set_right(System.Int32)", void(RectOffset*, int32_t)>()(this, value);
}

int32_t RectOffset::get_top()
{
    return InternalCall<"OrvexEngine.RectOffset::get_top()", int32_t(RectOffset*)>()(this);
}

void RectOffset::set_top(int32_t value)
{
    InternalCall<"OrvexEngine.RectOffset::set_top(System.Int32)", void(RectOffset*, int32_t)>()(this, value);
}

int32_t RectOffset::get_bottom()
{
    return InternalCall<"OrvexEngine.RectOffset::get_bottom()", int32_t(RectOffset*)>()(this);
}

void RectOffset::set_bottom(int32_t value)
{
    InternalCall<"OrvexEngine.RectOffset::set_bottom(System.Int32)", void(RectOffset*, int32_t)>()(this, value);
}

int32_t RectOffset::get_horizontal()
{
    // The sum is asked of the native side instead of being added up from get_left and get_right
    // here.
    return InternalCall<"OrvexEngine.RectOffset::get_horizontal()", int32_t(RectOffset*)>()(this);
}

int32_t RectOffset::get_vertical()
{
    return InternalCall<"OrvexEngine.RectOffset::get_vertical()", int32_t(RectOffset*)>()(this);
}

System::String* RectOffset::ToString()
{
    // The arguments follow the placeholders' order, left, right, top, bottom: sides of 1, 2, 3 and
    // 4 give "RectOffset: left 1, right 2, top 3, bottom 4".
    return Moxtar::Format(u"RectOffset: left {0}, right {1}, top {2}, bottom {3}"_s, get_left(), get_right(), get_top(),
                          get_bottom());
}

// GUIStyleState

void GUIStyleState::_ctor(GUIStyle* source, void* address)
{
    // The address must be stored before the background is fetched, because GetBackgroundInternal
    // passes the native side nothing but this wrapper.
    m_NativePtr = address;
    m_OwnerStyle = source;
    // Only this constructor fills the field; a state made on its own goes through Init and does
    // not fetch a background.
    m_Background = GetBackgroundInternal();
}

// Follows the same ownership rule as RectOffset::Finalize: only a state without an owning style
// releases its native memory.
void GUIStyleState::Finalize()
{
    System::FinalizeAfter(this, [this] {
        if (m_OwnerStyle == nullptr)
            Cleanup();
    });
}

void GUIStyleState::Init()
{
    InternalCall<"OrvexEngine.GUIStyleState::Init()", void(GUIStyleState*)>()(this);
}

void GUIStyleState::Cleanup()
{
    InternalCall<"OrvexEngine.GUIStyleState::Cleanup()", void(GUIStyleState*)>()(this);
}

Texture2D* GUIStyleState::GetBackgroundInternal()
{
    return InternalCall<"OrvexEngine.GUIStyleState::GetBackgroundInternal()", Texture2D*(GUIStyleState*)>()(this);
}

void GUIStyleState::SetTextColor(Color color)
{
    // The native signature takes the colour by reference, so the address of the by-value parameter
    // is passed. It is valid only until this method returns.
    InternalCall<"OrvexEngine.GUIStyleState::INTERNAL_set_textColor(OrvexEngine.Color&)",
                 void(GUIStyleState*, Color*)>()(this, &color);
}

// GUIStyle

void GUIStyle::Finalize()
{
    // There is no owner to test here, unlike in the parts: both constructors, Init and InitCopy,
    // leave the style with native memory of its own to release.
    System::FinalizeAfter(this, [this] { Cleanup(); });
}

void GUIStyle::Init()
{
    InternalCall<"OrvexEngine.GUIStyle::Init()", void(GUIStyle*)>()(this);
}

// Used by the copying constructor in place of Init. It does not carry over the other style's
// cached part wrappers, which point into that style's memory; the copy makes its own when asked.
void GUIStyle::InitCopy(GUIStyle* other)
{
    InternalCall<"OrvexEngine.GUIStyle::InitCopy(OrvexEngine.GUIStyle)", void(GUIStyle*, GUIStyle*)>()(this, other);
}

void GUIStyle::Cleanup()
{
    InternalCall<"OrvexEngine.GUIStyle::Cleanup()", void(GUIStyle*)>()(this);
}

void* GUIStyle::GetStyleStatePtr(int32_t index)
{
    // The native call returns the address as an integer, which is turned back into the pointer
    // that the part's constructor expects. The address lies in this style's memory, so it must not
    // outlive the style.
    return reinterpret_cast<void*>(
        InternalCall<"OrvexEngine.GUIStyle::GetStyleStatePtr(System.Int32)", intptr_t(GUIStyle*, int32_t)>()(this,
                                                                                                             index));
}

void* GUIStyle::GetRectOffsetPtr(int32_t index)
{
    return reinterpret_cast<void*>(
        InternalCall<"OrvexEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", intptr_t(GUIStyle*, int32_t)>()(this,
                                                                                                             index));
}

// The first call builds the wrapper with this style as its owner and later calls return the same
// object, so callers share one wrapper and see each other's changes.
GUIStyleState* GUIStyle::GetNormalState()
{
    if (m_NormalState == nullptr)
        m_NormalState = Moxtar::New<GUIStyleState>(this, GetStyleStatePtr(kNormalStateIndex));
    return m_NormalState;
}

RectOffset* GUIStyle::GetMargin()
{
    // The wrapper is cached, but the side values are not: each getter on it reads native memory
    // again.
    if (m_Margin == nullptr)
        m_Margin = Moxtar::New<RectOffset>(this, GetRectOffsetPtr(kMarginIndex));
    return m_Margin;
}

RectOffset* GUIStyle::GetPadding()
{
    // Passing this as the source keeps the wrapper from releasing the padding, which is part of
    // the style's own memory.
    if (m_Padding == nullptr)
        m_Padding = Moxtar::New<RectOffset>(this, GetRectOffsetPtr(kPaddingIndex));
    return m_Padding;
}

void GUIStyle::DrawContent(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // The null case is stopped here, before the native draw call, and ends in a logged error
    // instead of an exception, so the caller carries on.
    if (content == nullptr)
    {
        Debug::LogError(Moxtar::NewString(u"GUIStyle.DrawContent was given no content: pass GUIContent.none instead."));
        return;
    }
    Internal_Draw2(position, content, controlID, on);
}

void GUIStyle::Internal_Draw2(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // Unlike the other calls on a style, this one passes the raw native pointer rather than the
    // wrapper, as the System.IntPtr in its signature shows. The rectangle goes by address to match
    // Rect&. The two string pieces join into one signature, so no space may slip in at the break.
    InternalCall<"OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvexEngine.Rect&,OrvexEngine."
                 "GUIContent,System.Int32,System.Boolean)",
                 void(void*, Rect*, GUIContent*, int32_t, bool)>()(m_NativePtr, &position, content, controlID, on);
}

System::String* GUIStyle::get_name()
{
    return InternalCall<"OrvexEngine.GUIStyle::get_name()", System::String*(GUIStyle*)>()(this);
}

void GUIStyle::set_name(System::String* name)
{
    InternalCall<"OrvexEngine.GUIStyle::set_name(System.String)", void(GUIStyle*, System::String*)>()(this, name);
}

void GUIStyle::set_alignment(int32_t alignment)
{
    // The signature names the TextAnchor enumeration while the C++ side passes its number as a
    // plain int32_t, handed on as it is.
    InternalCall<"OrvexEngine.GUIStyle::set_alignment(OrvexEngine.TextAnchor)", void(GUIStyle*, int32_t)>()(this,
                                                                                                            alignment);
}

void GUIStyle::set_wordWrap(bool wordWrap)
{
    InternalCall<"OrvexEngine.GUIStyle::set_wordWrap(System.Boolean)", void(GUIStyle*, bool)>()(this, wordWrap);
}

void GUIStyle::set_fontSize(int32_t size)
{
    InternalCall<"OrvexEngine.GUIStyle::set_fontSize(System.Int32)", void(GUIStyle*, int32_t)>()(this, size);
}

float GUIStyle::get_fixedWidth()
{
    // Read from the native style on each call, so no copy on this side has to be kept in step with
    // it.
    return InternalCall<"OrvexEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*)>()(this);
}

float GUIStyle::get_fixedHeight()
{
    return InternalCall<"OrvexEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*)>()(this);
}

bool GUIStyle::get_stretchWidth()
{
    return InternalCall<"OrvexEngine.GUIStyle::get_stretchWidth()", bool(GUIStyle*)>()(this);
}

void GUIStyle::set_stretchWidth(bool stretch)
{
    InternalCall<"OrvexEngine.GUIStyle::set_stretchWidth(System.Boolean)", void(GUIStyle*, bool)>()(this, stretch);
}

bool GUIStyle::get_stretchHeight()
{
    return InternalCall<"OrvexEngine.GUIStyle::get_stretchHeight()", bool(GUIStyle*)>()(this);
}

void GUIStyle::set_stretchHeight(bool stretch)
{
    InternalCall<"OrvexEngine.GUIStyle::set_stretchHeight(System.Boolean)", void(GUIStyle*, bool)>()(this, stretch);
}

// Makes the style on the first call and returns that same object afterwards. Callers should treat
// it as read-only, since GUITextEditState starts out with it too and would show any change.
GUIStyle* GUIStyle::GetEmptyStyle()
{
    if (s_EmptyStyle == nullptr)
        s_EmptyStyle = Moxtar::New<GUIStyle>();
    return s_EmptyStyle;
}

GUIStyle* GUIStyle::FromName(System::String* name)
{
    // This test guards the dereference of s_ActiveSkin below. When it fails, the caller still gets
    // a style object from GUISkin, so a lookup made at the wrong time shows up as a logged error.
    if (!OrvexEngine::Object::op_Implicit(GUISkin::s_ActiveSkin))
    {
        Debug::LogError(Moxtar::NewString(u"GUIStyle.FromName has no active GUI skin to look the name up in: "
                                          u"name styles from OnGUI."));
        return GUISkin::GetErrorStyle();
    }
    return GUISkin::s_ActiveSkin->GetStyleOrError(name);
}

void GUIStyle::SetDefaultFont(Font* font)
{
    // No style is passed along, so the font is set for styles in general and not for one object.
    InternalCall<"OrvexEngine.GUIStyle::SetDefaultFont(OrvexEngine.Font)", void(Font*)>()(font);
}

System::String* GUIStyle::ToString()
{
    return Moxtar::Format(u"GUIStyle named {0}"_s, get_name());
}

namespace
{
// The cast picks the parameterless constructor, since _ctor is overloaded and its bare address
// would be ambiguous. The registered field names differ from the C++ ones, so renaming a member
// here does not change its managed name.
const auto s_RectOffset = Moxtar::ClassBuilder<RectOffset>("OrvexEngine.dll", "OrvexEngine", "RectOffset")
                              .Field("nativePtr", &RectOffset::m_NativePtr, Moxtar::kFieldPrivate)
                              .Field("ownerStyle", &RectOffset::m_OwnerStyle, Moxtar::kFieldPrivate)
                              .Constructor<static_cast<void (RectOffset::*)()>(&RectOffset::_ctor)>()
                              .Method<&RectOffset::get_left>("get_left")
                              .Method<&RectOffset::set_left>("set_left")
                              .Method<&RectOffset::get_right>("get_right")
                              .Method<&RectOffset::set_right>("set_right")
                              .Method<&RectOffset::get_top>("get_top")
                              .Method<&RectOffset::set_top>("set_top")
                              .Method<&RectOffset::get_bottom>("get_bottom")
                              .Method<&RectOffset::set_bottom>("set_bottom")
                              .Method<&RectOffset::get_horizontal>("get_horizontal")
                              .Method<&RectOffset::get_vertical>("get_vertical");
// SetTextColor is registered under its own name, not under that of the native setter it calls.
const auto s_GUIStyleState = Moxtar::ClassBuilder<GUIStyleState>("OrvexEngine.dll", "OrvexEngine", "GUIStyleState")
                                 .Field("nativePtr", &GUIStyleState::m_NativePtr, Moxtar::kFieldPrivate)
                                 .Field("ownerStyle", &GUIStyleState::m_OwnerStyle, Moxtar::kFieldPrivate)
                                 .Field("background", &GUIStyleState::m_Background, Moxtar::kFieldPrivate)
                                 .Constructor<static_cast<void (GUIStyleState::*)()>(&GUIStyleState::_ctor)>()
                                 .Method<&GUIStyleState::SetTextColor>("SetTextColor");
// The three cached wrappers are marked as not serialized: they hold addresses into this style's
// native memory, which mean nothing once saved, and the getters can make them again.
const auto s_GUIStyle =
    Moxtar::ClassBuilder<GUIStyle>("OrvexEngine.dll", "OrvexEngine", "GUIStyle")
        .Field("nativePtr", &GUIStyle::m_NativePtr, Moxtar::kFieldPrivate)
        .Field("normalState", &GUIStyle::m_NormalState, Moxtar::kFieldPrivate | Moxtar::kFieldNotSerialized)
        .Field("margin", &GUIStyle::m_Margin, Moxtar::kFieldPrivate | Moxtar::kFieldNotSerialized)
        .Field("padding", &GUIStyle::m_Padding, Moxtar::kFieldPrivate | Moxtar::kFieldNotSerialized)
        .StaticField("emptyStyle", &GUIStyle::s_EmptyStyle, Moxtar::kFieldPrivate)
        .Constructor<static_cast<void (GUIStyle::*)()>(&GUIStyle::_ctor)>()
        .Method<&GUIStyle::GetNormalState>("GetNormalState")
        .Method<&GUIStyle::GetMargin>("GetMargin")
        .Method<&GUIStyle::GetPadding>("GetPadding")
        .Method<&GUIStyle::get_name>("get_name")
        .Method<&GUIStyle::set_name>("set_name")
        .Method<&GUIStyle::GetEmptyStyle>("GetEmptyStyle")
        .Method<&GUIStyle::FromName>("FromName")
        .Method<&GUIStyle::SetDefaultFont>("SetDefaultFont");
} // namespace
} // namespace OrvexEngine
