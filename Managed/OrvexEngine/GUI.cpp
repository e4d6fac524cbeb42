/*
 * Runs the managed side of an immediate-mode GUI pass and draws labels and buttons through native
 * calls. BeginGUI sets the skin and selects the pass's layout record, GUI code then draws, and
 * EndGUI performs the layout on a layout event, clears the shared temporary contents and leaves
 * the pass. A window callback runs inside a pass with its own layout record and skin. The skin,
 * the pass's instance ID and the temporaries are static, so they serve one pass at a time.
 */
#include "Managed/OrvexEngine/GUI.h"

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUILayout.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
namespace
{
constexpr int32_t kFocusPassive = 2;
constexpr int32_t kNormalLayout = 1;
constexpr int32_t kScreenLayout = 2;

int32_t CurrentEventType()
{
    return Moxtar::NotNull(Event::get_current())->get_type();
}

bool IsExitRequest(System::Exception* exception)
{
    // Classes are compared for identity, so an exception class derived from GUIExitRequest does
    // not count as an exit request.
    return exception != nullptr && exception->GetClass() == Moxtar::TypeOf<GUIExitRequest>();
}

// The hint of a name: h = 31 h + c over its UTF-16 code units, wrapping.
int32_t HashName(std::u16string_view name)
{
    // The sum is unsigned because it may wrap, which signed arithmetic must not do. For "ab" it
    // goes 0, 97, then 97 * 31 + 98 = 3105.
    uint32_t hash = 0;
    for (char16_t c : name)
        hash = hash * 31u + uint32_t(c);
    return int32_t(hash);
}
} // namespace

// GUIContent

void GUIContent::_ctor()
{
    m_Text = u""_s;
    m_Tooltip = u""_s;
}

void GUIContent::_ctor(System::String* text)
{
    _ctor();
    m_Text = text;
}

void GUIContent::MakeStatics()
{
    // s_None is made last, so it tells that all four objects exist. If an earlier allocation
    // throws, it stays null and the next call starts over.
    if (s_None != nullptr)
        return;
    s_TempText = Moxtar::New<GUIContent>();
    s_TempImage = Moxtar::New<GUIContent>();
    s_TempTextImage = Moxtar::New<GUIContent>();
    s_None = Moxtar::New<GUIContent>(u""_s);
}

GUIContent* GUIContent::TempText(System::String* text)
{
    // The same object comes back from each call, so a second TempText replaces the text of the
    // first. Use the content before asking for another.
    MakeStatics();
    s_TempText->m_Text = text;
    s_TempText->m_Tooltip = u""_s;
    return s_TempText;
}

void GUIContent::ClearTempContents()
{
    // Dropping the references keeps the static temporaries from holding a caller's strings and
    // textures alive between passes.
    MakeStatics();
    s_TempText->m_Text = nullptr;
    s_TempText->m_Tooltip = u""_s;
    s_TempImage->m_Image = nullptr;
    s_TempImage->m_Tooltip = u""_s;
    s_TempTextImage->m_Text = nullptr;
    s_TempTextImage->m_Image = nullptr;
}

Moxtar::Class* GUIWindowCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<GUIWindowCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "GUIWindowCallback", 0));
}

// GUIUtility

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    // The mode must be stored before SetSkin(nullptr), which reads it through GetDefaultSkin.
    // SetSkin also raises an argument error unless the native GUI depth is already above zero.
    s_DefaultSkinMode = skinMode;
    s_PassInstanceID = instanceID;
    GUI::SetSkin(nullptr);
    if (useGUILayout != 0)
    {
        GUILayoutUtility::SelectLayoutRecord(instanceID, false);
        GUILayoutUtility::BeginLayout(instanceID);
    }
    GUI::set_changed(false);
}

void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        // The event is read whatever the layout type: a pass that ends without
        // a current event fails also when it did no layout.
        const int32_t eventType = CurrentEventType();
        if (layoutType != 0 && eventType == Event::kLayoutType)
        {
            if (layoutType == kScreenLayout)
                GUILayoutUtility::PerformScreenLayout();
            else if (layoutType == kNormalLayout)
                GUILayoutUtility::PerformLayout();
        }
        // A window callback leaves the active record pointing at the window's containers, so the
        // pass's own record is selected again, whether or not a layout was done.
        GUILayoutUtility::SelectLayoutRecord(s_PassInstanceID, false);
        GUIContent::ClearTempContents();
    }
    catch (...)
    {
        // Both ways out leave the native pass once: here before the exception goes on, or below
        // after a normal end.
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

bool GUIUtility::EndGUIFromException(System::Exception* exception)
{
    if (exception == nullptr)
        return false;
    // One level of nesting is looked at, and a null inner exception counts as no request. For
    // other exceptions the pass is not left here and the caller gets false.
    if (!IsExitRequest(exception) && !IsExitRequest(exception->get_InnerException()))
        return false;
    Internal_ExitGUI();
    return true;
}

void GUIUtility::RequireGUIDepth()
{
    if (Internal_GetGUIDepth() <= 0)
        Moxtar::ThrowArgument("GUI calls are valid only during a GUI pass: call them from OnGUI or a window callback.");
}

int32_t GUIUtility::GetControlID(int32_t hint, int32_t focus)
{
    return InternalCall<"OrvexEngine.GUIUtility::GetControlID(System.Int32,OrvexEngine.FocusType)",
                        int32_t(int32_t, int32_t)>()(hint, focus);
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    return Internal_GetDefaultSkin(s_DefaultSkinMode);
}

float GUIUtility::GetPixelsPerPoint()
{
    return Internal_GetPixelsPerPoint();
}

System::String* GUIUtility::get_systemCopyBuffer()
{
    return InternalCall<"OrvexEngine.GUIUtility::get_systemCopyBuffer()", System::String*()>()();
}

void GUIUtility::set_systemCopyBuffer(System::String* text)
{
    InternalCall<"OrvexEngine.GUIUtility::set_systemCopyBuffer(System.String)", void(System::String*)>()(text);
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    return InternalCall<"OrvexEngine.GUIUtility::Internal_GetGUIDepth()", int32_t()>()();
}

GUISkin* GUIUtility::Internal_GetDefaultSkin(int32_t skinMode)
{
    System::Object* skin =
        InternalCall<"OrvexEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", System::Object*(int32_t)>()(
            skinMode);
    return CastTo<GUISkin>(skin);
}

float GUIUtility::Internal_GetPixelsPerPoint()
{
    return InternalCall<"OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint()", float()>()();
}

void GUIUtility::Internal_ExitGUI()
{
    InternalCall<"OrvexEngine.GUIUtility::Internal_ExitGUI()", void()>()();
}

// GUI

int32_t GUI::LabelHint()
{
    static const int32_t hint = HashName(u"OrvexLabel");
    return hint;
}

GUISkin* GUI::GetSkin()
{
    GUIUtility::RequireGUIDepth();
    return s_Skin;
}

void GUI::SetSkin(GUISkin* skin)
{
    GUIUtility::RequireGUIDepth();
    ApplySkin(skin);
}

void GUI::ApplySkin(GUISkin* skin)
{
    // The test goes through op_Implicit instead of a plain null compare, so an object that it
    // turns into false also gives way to the default skin.
    if (!OrvexEngine::Object::op_Implicit(skin))
        skin = GUIUtility::GetDefaultSkin();
    s_Skin = skin;
    Moxtar::NotNull(skin)->Activate();
}

void GUI::DrawTextLabel(Rect position, System::String* text, GUIStyle* style)
{
    DrawLabel(position, GUIContent::TempText(text), style);
}

void GUI::DrawLabel(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIDepth();
    // The ID is requested before the repaint test, so the sequence of ID requests does not depend
    // on the event type. A null style raises an error on repaint only.
    const int32_t id = GUIUtility::GetControlID(LabelHint(), kFocusPassive);
    if (CurrentEventType() == Event::kRepaintType)
        Moxtar::NotNull(style)->DrawContent(position, content, id, false);
}

bool GUI::TextButton(Rect position, System::String* text)
{
    // The depth is checked before TempText, so a call outside a pass leaves the shared content
    // untouched.
    GUIUtility::RequireGUIDepth();
    GUIContent* content = GUIContent::TempText(text);
    GUIStyle* style = Moxtar::NotNull(s_Skin)->get_button();
    return DoButton(position, content, Moxtar::NotNull(style)->m_NativePtr);
}

bool GUI::TextButton(Rect position, System::String* text, GUIStyle* style)
{
    GUIUtility::RequireGUIDepth();
    GUIContent* content = GUIContent::TempText(text);
    return DoButton(position, content, Moxtar::NotNull(style)->m_NativePtr);
}

bool GUI::DoButton(Rect position, GUIContent* content, void* style)
{
    // The native function takes the rectangle by reference, hence the address of the local copy.
    // The style goes as its raw native pointer, so both TextButton overloads check it for null
    // before reading that pointer.
    return InternalCall<"OrvexEngine.GUI::INTERNAL_CALL_DoButton(OrvexEngine.Rect&,OrvexEngine.GUIContent,System."
                        "IntPtr)",
                        bool(Rect*, GUIContent*, void*)>()(&position, content, style);
}

void GUI::set_changed(bool changed)
{
    InternalCall<"OrvexEngine.GUI::set_changed(System.Boolean)", void(bool)>()(changed);
}

void GUI::CallWindowDelegate(GUIWindowCallback* callback, int32_t id, GUISkin* skin, int32_t forceSize, float width,
                             float height, GUIStyle* style)
{
    GUILayoutUtility::SelectLayoutRecord(id, true);
    GUISkin* saved = GetSkin();
    if (CurrentEventType() == Event::kLayoutType)
    {
        // With forceSize two constraints pin the size: 200 by 100 sets minimum and maximum to 200
        // across and 100 down. Otherwise null is passed and no constraint applies.
        Moxtar::Array<GUILayoutConstraint*>* constraints = nullptr;
        if (forceSize != 0)
        {
            constraints = Moxtar::Array<GUILayoutConstraint*>::New(2);
            (*constraints)[0] = GUILayoutSizes::ExactWidth(width);
            (*constraints)[1] = GUILayoutSizes::ExactHeight(height);
        }
        GUILayoutUtility::BeginWindowLayout(id, style, constraints);
    }
    SetSkin(skin);
    Moxtar::NotNull(callback)->Invoke(id);
    // The type is read again, so a change made to the event during the callback counts. The root
    // carries the window's ID, which, unless it is -1, sends PerformLayout to LayoutContainer
    // instead of LayoutScreen.
    if (CurrentEventType() == Event::kLayoutType)
        GUILayoutUtility::PerformLayout();
    // Going through SetSkin also activates the caller's skin again; assigning s_Skin alone would
    // skip that.
    SetSkin(saved);
}

namespace
{
// The constants from here on exist for their initialisers, which describe the C++ classes to the
// runtime. The string is the managed name and need not match the C++ one: m_Text is known as text.
const auto s_GUIContent = Moxtar::ClassBuilder<GUIContent>("OrvexEngine.dll", "OrvexEngine", "GUIContent")
                              .Field("text", &GUIContent::m_Text, Moxtar::kFieldPrivate)
                              .Field("image", &GUIContent::m_Image, Moxtar::kFieldPrivate)
                              .Field("tooltip", &GUIContent::m_Tooltip, Moxtar::kFieldPrivate)
                              .StaticField("tempText", &GUIContent::s_TempText, Moxtar::kFieldPrivate)
                              .StaticField("tempImage", &GUIContent::s_TempImage, Moxtar::kFieldPrivate)
                              .StaticField("tempTextImage", &GUIContent::s_TempTextImage, Moxtar::kFieldPrivate)
                              .StaticField("none", &GUIContent::s_None)
                              .Constructor<static_cast<void (GUIContent::*)()>(&GUIContent::_ctor)>()
                              .Method<&GUIContent::TempText>("TempText");
const auto s_GUIExitRequest = Moxtar::ClassBuilder<GUIExitRequest>("OrvexEngine.dll", "OrvexEngine", "GUIExitRequest")
                                  .Parent<System::Exception>();
const auto s_GUIUtility = Moxtar::ClassBuilder<GUIUtility>("OrvexEngine.dll", "OrvexEngine", "GUIUtility")
                              .StaticField("defaultSkinMode", &GUIUtility::s_DefaultSkinMode, Moxtar::kFieldPrivate)
                              .StaticField("passInstanceID", &GUIUtility::s_PassInstanceID, Moxtar::kFieldPrivate)
                              .Method<&GUIUtility::BeginGUI>("BeginGUI")
                              .Method<&GUIUtility::EndGUI>("EndGUI")
                              .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException")
                              .Method<&GUIUtility::GetControlID>("GetControlID")
                              .Method<&GUIUtility::GetDefaultSkin>("GetDefaultSkin")
                              .Method<&GUIUtility::get_systemCopyBuffer>("get_systemCopyBuffer")
                              .Method<&GUIUtility::set_systemCopyBuffer>("set_systemCopyBuffer");
// The casts pick one TextButton overload each, since the bare name would be ambiguous. Both share
// a managed name and differ in their parameters.
const auto s_GUI = Moxtar::ClassBuilder<GUI>("OrvexEngine.dll", "OrvexEngine", "GUI")
                       .StaticField("skin", &GUI::s_Skin, Moxtar::kFieldPrivate)
                       .Method<&GUI::GetSkin>("GetSkin")
                       .Method<&GUI::SetSkin>("SetSkin")
                       .Method<&GUI::DrawTextLabel>("DrawTextLabel")
                       .Method<static_cast<bool (*)(Rect, System::String*)>(&GUI::TextButton)>("TextButton")
                       .Method<static_cast<bool (*)(Rect, System::String*, GUIStyle*)>(&GUI::TextButton)>("TextButton")
                       .Method<&GUI::CallWindowDelegate>("CallWindowDelegate");
} // namespace
} // namespace OrvexEngine
