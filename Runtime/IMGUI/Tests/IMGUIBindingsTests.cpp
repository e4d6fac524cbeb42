/*
 * Calls the GUI's native functions the way script code does. Each test resolves a function by its
 * script-side name, casts it to a typed pointer and passes it small script objects whose first
 * field holds the native record. Results are checked through return values, the message of a
 * raised script exception, the captured console, or the GUI state that the fixture exposes.
 * Functions that need a running GUI pass are called from a panel body, which the dispatcher
 * reaches through OnGUI.
 */
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingNatives.h"

#include <functional>

namespace IMGUITests
{
namespace
{
// A script object of a wrapper class: its native record in the first field.
class NativeWrapper : public System::Object
{
public:
    // Null until an Init call fills it or a test points it at a record of its own; natives that
    // need the record raise an exception while it is null.
    void* m_Ptr;
};
const auto s_NativeWrapper = Moxtar::ClassBuilder<NativeWrapper>("IMGUITests.dll", "IMGUITests", "NativeWrapper")
                                 .Field("m_Ptr", &NativeWrapper::m_Ptr);

// The script GUIContent's fields, in the order the natives read them.
class TestContent : public System::Object
{
public:
    System::String* text;
    System::Object* image;
    System::String* tooltip;
};
const auto s_TestContent = Moxtar::ClassBuilder<TestContent>("IMGUITests.dll", "IMGUITests", "TestContent")
                               .Field("text", &TestContent::text)
                               .Field("image", &TestContent::image)
                               .Field("tooltip", &TestContent::tooltip);

// The signature is taken on trust: nothing compares it with the registered function, so parameter
// types, their order and the return type must match the native exactly. The const_cast is there
// because reinterpret_cast may not drop the const of the resolved pointer.
template<class Signature>
Signature* Native(const char* name)
{
    return reinterpret_cast<Signature*>(const_cast<void*>(ResolveRequiredInternalCall(name)));
}

// Turns the outcome of a call into text that can be compared: the message of the script exception,
// or "no exception" when the call returns normally. Exceptions of other types pass through and
// fail the test.
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Moxtar::ManagedException& e)
    {
        return Moxtar::ToUTF8(e.Get()->get_Message());
    }
    return "no exception";
}

using IMGUIBindingsTest = IMGUITest;

TEST_F(IMGUIBindingsTest, OffsetsAndStylesMadeByScriptsStartWithTheirDefaults)
{
    auto* offset = Moxtar::New<NativeWrapper>();
    Native<void(ScriptObject*)>("OrvexEngine.RectOffset::Init")(offset);
    // Four different values let the sums tell the sides apart: left 2 and right 3 give a
    // horizontal of 5, top 4 and bottom 5 give a vertical of 9. A swap of right and top would give
    // 6 and 8.
    const int values[] = {2, 3, 4, 5};
    const char* setters[] = {"OrvexEngine.RectOffset::set_left", "OrvexEngine.RectOffset::set_right",
                             "OrvexEngine.RectOffset::set_top", "OrvexEngine.RectOffset::set_bottom"};
    for (int i = 0; i < 4; ++i)
        Native<void(ScriptObject*, int32_t)>(setters[i])(offset, values[i]);
    EXPECT_EQ(Native<int32_t(ScriptObject*)>("OrvexEngine.RectOffset::get_horizontal")(offset), 5);
    EXPECT_EQ(Native<int32_t(ScriptObject*)>("OrvexEngine.RectOffset::get_vertical")(offset), 9);
    Native<void(ScriptObject*)>("OrvexEngine.RectOffset::Cleanup")(offset);

    auto* style = Moxtar::New<NativeWrapper>();
    Native<void(ScriptObject*)>("OrvexEngine.GUIStyle::Init")(style);
    EXPECT_TRUE(Native<bool(ScriptObject*)>("OrvexEngine.GUIStyle::get_stretchWidth")(style));
    EXPECT_FALSE(Native<bool(ScriptObject*)>("OrvexEngine.GUIStyle::get_stretchHeight")(style));
    // Named before the copy is made, so that finding "box" on the copy shows that InitCopy carries
    // the contents over and does not just make a default style.
    Native<void(ScriptObject*, ScriptString*)>("OrvexEngine.GUIStyle::set_name")(style, Moxtar::NewString(u"box"));
    auto* copy = Moxtar::New<NativeWrapper>();
    Native<void(ScriptObject*, ScriptObject*)>("OrvexEngine.GUIStyle::InitCopy")(copy, style);
    EXPECT_EQ(Moxtar::ToUTF8(Native<ScriptString*(ScriptObject*)>("OrvexEngine.GUIStyle::get_name")(copy)), "box");
    // Index 2 selects the padding. The pointer leads into the copy's own record and is no separate
    // allocation, so it is good only while that style lives and has to be compared before the
    // Cleanup calls.
    const intptr_t padding =
        Native<intptr_t(ScriptObject*, int32_t)>("OrvexEngine.GUIStyle::GetRectOffsetPtr")(copy, 2);
    EXPECT_EQ(padding, reinterpret_cast<intptr_t>(&static_cast<GUIStyle*>(copy->m_Ptr)->m_Padding));
    // The style and its copy have separate records, so each needs its own Cleanup.
    Native<void(ScriptObject*)>("OrvexEngine.GUIStyle::Cleanup")(style);
    Native<void(ScriptObject*)>("OrvexEngine.GUIStyle::Cleanup")(copy);
    // Null wrappers are tolerated by the clean-ups.
    Native<void(ScriptObject*)>("OrvexEngine.GUIStyle::Cleanup")(nullptr);
}

TEST_F(IMGUIBindingsTest, CallsOnAMissingNativeObjectRaiseGetRef)
{
    // Never given to an Init, so this covers a wrapper without a record, while the nullptr passed
    // below covers a missing wrapper. Both must raise the same message.
    auto* empty = Moxtar::New<NativeWrapper>();
    EXPECT_EQ(Raised([&] { Native<int32_t(ScriptObject*)>("OrvexEngine.RectOffset::get_left")(empty); }), "GetRef");
    EXPECT_EQ(Raised([&] { Native<int32_t(ScriptObject*)>("OrvexEngine.Event::get_type")(nullptr); }), "GetRef");
    EXPECT_EQ(Raised([&] { Native<void(ScriptObject*, ScriptObject*)>("OrvexEngine.Event::InitCopy")(empty, empty); }),
              "GetRef");
    // The failed InitCopy must leave the destination as it was, with no half-made record behind
    // it.
    EXPECT_EQ(empty->m_Ptr, nullptr);
}

TEST_F(IMGUIBindingsTest, ScriptsReadTheLowHalfOfAWideTypeAndStoreTheirsSignExtended)
{
    InputEvent record;
    // Bit 32 is set above the key-down value, so a getter that returns the low 32 bits yields
    // exactly kEventKeyDown and the upper half is lost to the script.
    record.m_Type = (int64_t(1) << 32) | kEventKeyDown;
    auto* event = Moxtar::New<NativeWrapper>();
    // The record is a local of this test, so the wrapper only borrows it and must not be passed to
    // Cleanup.
    event->m_Ptr = &record;
    EXPECT_EQ(Native<int32_t(ScriptObject*)>("OrvexEngine.Event::get_rawType")(event), kEventKeyDown);
    Native<void(ScriptObject*, int32_t)>("OrvexEngine.Event::set_type")(event, -2);
    // Sign extension gives -2 in all 64 bits and also replaces the old upper half. Zero extension
    // would have given 4294967294.
    EXPECT_EQ(record.m_Type, int64_t(-2));
}

TEST_F(IMGUIBindingsTest, UtilitiesAnswerTheGUIStateTheCopyBufferAndNoWindows)
{
    Native<void(ScriptString*)>("OrvexEngine.GUIUtility::set_systemCopyBuffer")(Moxtar::NewString(u"abc"));
    EXPECT_EQ(Moxtar::ToUTF8(Native<ScriptString*()>("OrvexEngine.GUIUtility::get_systemCopyBuffer")()), "abc");
    Native<void(ScriptString*)>("OrvexEngine.GUIUtility::set_systemCopyBuffer")(Moxtar::NewString(u""));

    EXPECT_EQ(Native<Rectf(int32_t)>("OrvexEngine.GUILayoutUtility::Internal_GetWindowRect")(3), Rectf());
    EXPECT_EQ(Native<float()>("OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint")(), 1.0f);
    EXPECT_EQ(Native<int32_t()>("OrvexEngine.GUIUtility::Internal_GetGUIDepth")(), 0);
    // The same arguments asked twice give successive numbers, so the first answer serves as the
    // base and no fixed ID is assumed.
    const int first = Native<int32_t(int32_t, int32_t)>("OrvexEngine.GUIUtility::GetControlID")(7, 0);
    EXPECT_EQ(Native<int32_t(int32_t, int32_t)>("OrvexEngine.GUIUtility::GetControlID")(7, 0), first + 1);
    Native<void(bool)>("OrvexEngine.GUI::set_changed")(true);
    EXPECT_EQ(State().m_Changed, 1);
    // Without the built-in file there is no skin, for either mode; with it
    // both modes give the one skin.
    Object* skin = Builtins()[kDefaultSkinName];
    Builtins().erase(kDefaultSkinName);
    auto* defaultSkin = Native<ScriptObject*(int32_t)>("OrvexEngine.GUIUtility::Internal_GetDefaultSkin");
    EXPECT_EQ(defaultSkin(0), nullptr);
    EXPECT_EQ(defaultSkin(1), nullptr);
    // Put back before the next two checks, which expect both modes to answer the script object of
    // this same skin.
    Builtins()[kDefaultSkinName] = skin;
    EXPECT_EQ(defaultSkin(0), GetOrCreateScriptObject(skin));
    EXPECT_EQ(defaultSkin(1), GetOrCreateScriptObject(skin));
}

TEST_F(IMGUIBindingsTest, ANullContentIsReportedAndDrawnEmpty)
{
    // The panel bodies capture these locals by reference, yet the panels live until TearDown, so
    // no GUI pass may run once the test body has returned.
    GUIStyle style;
    const Rectf rect(0.0f, 0.0f, 10.0f, 10.0f);
    auto* button = Native<bool(const Rectf*, ScriptObject*, intptr_t)>("OrvexEngine.GUI::INTERNAL_CALL_DoButton");
    AddPanel([&] { button(&rect, nullptr, reinterpret_cast<intptr_t>(&style)); });
    GetGUIDispatcher().Repaint();
    // Two reports from one repaint, because OnGUI runs once for the layout event and once for the
    // repaint event and the button complains each time.
    EXPECT_EQ(m_Console.Count("GUIContent is null. Use GUIContent.none."), 2);

    m_Console.Clear();
    auto* content = Moxtar::New<TestContent>();
    content->text = Moxtar::NewString(u"OK");
    content->tooltip = Moxtar::NewString(u"press");
    auto* draw = Native<void(intptr_t, const Rectf*, ScriptObject*, int32_t, bool)>(
        "OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2");
    AddPanel([&] {
        if (Current().m_Type == kEventRepaint)
        {
            // Inside the 10 by 10 rect, so the draw call takes the content's tooltip as the one
            // under the mouse.
            Current().m_MousePosition = Vector2f(5.0f, 5.0f);
            draw(reinterpret_cast<intptr_t>(&style), &rect, content, 1, false);
            EXPECT_EQ(State().m_MouseTooltip, u"press");
        }
    });
    GetGUIDispatcher().Repaint();
    // The first panel is still alive and adds its two reports again; a total of 2 therefore means
    // that the filled content caused none.
    EXPECT_EQ(m_Console.Count("GUIContent is null"), 2);
    EXPECT_EQ(State().m_MouseTooltip, u"");
}
} // namespace
} // namespace IMGUITests
