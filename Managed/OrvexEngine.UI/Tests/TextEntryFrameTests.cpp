// Text entry and a choice through whole player frames on the software
// rasterizer, with the host's on-screen keyboard: a tap on the factory's
// input field opens the keyboard, the typed text reaches the field with its
// events and its label shows the glyphs; a tap on the factory's drop-down
// opens its list, and a tap on the second item chooses it.
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/EngineKeyboard.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Managed/OrvexEngine.UI/Controls/DefaultControls.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Tests/InputFieldTestSupport.h"
#include "Managed/OrvexEngine.UI/Tests/PlayerFrameTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Host/HostTextInput.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <string>
#include <vector>

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::TouchPhase;
using OrvexEngine::UI::DefaultControls;
using OrvexEngine::UI::Dropdown;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

// A 320 x 240 screen with the factory's input field in its upper half and
// its drop-down below, drawn with the UI material and DejaVu Sans, and the
// host's keyboard for the scripts.
class TextEntryFrame : public PlayerFrameTest
{
protected:
    TextEntryFrame() : PlayerFrameTest(kScreenWidth, kScreenHeight) {}

    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        InstallEngineKeyboard();
        OrvexEngine::Font* font = MakeDynamicFont(16);
        const DefaultControls::Resources resources{};
        m_Field =
            Place(DefaultControls::CreateInputField(resources), Vector2{0.0f, 60.0f}, font)->GetComponent<InputField>();
        m_Dropdown =
            Place(DefaultControls::CreateDropdown(resources), Vector2{0.0f, -20.0f}, font)->GetComponent<Dropdown>();
        RecordEvents(m_Field);
        m_Dropdown->get_onValueChanged()->AddListener(
            OrvexEngine::Events::ListenerAction<int32_t>::Create<[](int32_t value) {
                ScriptLog().push_back("value " + std::to_string(value));
            }>());
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            UninstallEngineKeyboard();
            KeyboardDelegate::Release();
        }
        PlayerFrameTest::TearDown();
    }

    // The control's tree under the canvas at the offset from its centre,
    // every graphic with the UI material and every text with the font.
    GameObject* Place(GameObject* root, Vector2 offset, OrvexEngine::Font* font)
    {
        DefaultControls::SetParentAndAlign(root, m_Canvas->get_gameObject());
        Moxtar::As<RectTransform>(root->get_transform())->set_anchoredPosition(offset);
        auto* graphics = root->GetComponentsInChildren<OrvexEngine::UI::Graphic>(true);
        for (int32_t i = 0; i < graphics->get_Length(); ++i)
            (*graphics)[i]->set_material(UIMaterial());
        auto* texts = root->GetComponentsInChildren<OrvexEngine::UI::Text>(true);
        for (int32_t i = 0; i < texts->get_Length(); ++i)
            (*texts)[i]->set_font(font);
        return root;
    }

    // A finger down and up again at the screen point, then the host's tick
    // shows a keyboard a script opened.
    void Tap(Vector2 at)
    {
        PlayerFrame({FingerAt(TouchPhase::Began, at)});
        PlayerFrame({FingerAt(TouchPhase::Ended, at)});
        EngineShowDeferredKeyboard();
    }

    // The pixels darker than the field's white inside the rectangle, rows
    // from the bottom.
    int DarkPixels(int left, int bottom, int right, int top)
    {
        std::vector<uint8_t> pixels(size_t(right - left) * size_t(top - bottom) * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(left, bottom, right - left, top - bottom, pixels.data()));
        int dark = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            dark += pixels[i] < 200 && pixels[i] == pixels[i + 1] && pixels[i + 1] == pixels[i + 2];
        return dark;
    }

    static Vector2 ScreenCentre(RectTransform* rect)
    {
        const Vector3 position = rect->get_position();
        return Vector2{position.x, position.y};
    }

    InputField* m_Field = nullptr;
    Dropdown* m_Dropdown = nullptr;
};

TEST_F(TextEntryFrame, TypedTextReachesTheFieldAndItsLabelAndTheSecondItemIsChosen)
{
    // The field spans x 80 to 240 and y 165 to 195, its label 10 units in.
    PlayerFrame();
    EXPECT_GT(DarkPixels(140, 171, 230, 188), 0) << "the prompt shows across the empty field";
    Tap(Vector2{160.0f, 180.0f});
    ASSERT_TRUE(m_Field->get_isFocused());
    ASSERT_NE(KeyboardDelegate::Existing(), nullptr);
    EXPECT_TRUE(KeyboardDelegate::Existing()->IsActive());

    HostTypeText("Hi");
    PlayerFrame();
    EXPECT_EQ(Moxtar::ToUTF8(m_Field->get_text()), "Hi");
    EXPECT_EQ(Moxtar::ToUTF8(m_Field->get_textComponent()->get_text()), "Hi");
    HostTypeText("\n");
    PlayerFrame();
    EXPECT_FALSE(m_Field->get_isFocused()) << "the return key finishes the keyboard";
    EXPECT_EQ(ScriptLog(), (Log{"change Hi", "end Hi"}));

    // The glyphs are dark on the field's white, at the label's upper left,
    // and the prompt is gone.
    PlayerFrame();
    EXPECT_GT(DarkPixels(90, 171, 120, 188), 30);
    EXPECT_EQ(DarkPixels(140, 171, 230, 188), 0);

    // The drop-down (x 80 to 240, y 85 to 115) opens its list below it.
    ScriptLog().clear();
    Tap(Vector2{160.0f, 100.0f});
    ASSERT_NE(m_Dropdown->m_DropdownList, nullptr);
    ASSERT_EQ(m_Dropdown->m_Items->get_Count(), 3);
    for (int i = 0; i < 6; ++i)
        PlayerFrame();
    const Vector2 second = ScreenCentre((*m_Dropdown->m_Items)[1]->get_rectTransform());
    EXPECT_LT(second.y, 85.0f);
    Tap(second);
    EXPECT_EQ(m_Dropdown->get_value(), 1);
    EXPECT_EQ(Moxtar::ToUTF8(m_Dropdown->get_captionText()->get_text()), "Second option");
    EXPECT_EQ(ScriptLog(), (Log{"value 1"}));
    for (int i = 0; i < 6; ++i)
        PlayerFrame();
    EXPECT_EQ(m_Dropdown->m_DropdownList, nullptr);
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
