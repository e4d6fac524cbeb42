// Stored fields of the UI components written under their former names, read
// by the converting reader into the fields that replaced them.
#include "Managed/OrvexEngine.UI/EventSystem/StandaloneInputModule.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::Font;
using OrvexEngine::FontStyle;
using OrvexEngine::GameObject;
using OrvexEngine::Material;
using OrvexEngine::Sprite;
using OrvexEngine::TextAnchor;
using OrvexEngine::Texture;
using namespace OrvexEngine::UI;

// The font settings as older data stored them.
class OldFontData : public System::Object
{
public:
    Font* font;
    int32_t fontSize;
    FontStyle fontStyle;
    TextAnchor alignment;
    bool richText;
};

// Every former name of the UI library's components in one stored record.
class OldNames : public OrvexEngine::MoxtarBehaviour
{
public:
    // The values end up under new names: m_Mat in m_Material, m_Frame in m_Sprite, m_Tex in
    // m_Texture, m_ShowGraphic in m_ShowMaskGraphic, m_Selected in m_FirstSelected, m_Alignment in
    // m_ChildAlignment, and the two activation flags in m_ForceModuleActive.
    Material* m_Mat;
    Sprite* m_Frame;
    Texture* m_Tex;
    bool m_ShowGraphic;
    GameObject* m_Selected;
    bool m_AllowActivationOnStandalone;
    bool m_AllowActivationOnMobileDevice;
    TextAnchor m_Alignment;
    // This field has the same name in the text component. What changed are the names inside the
    // record, such as fontSize, which is now m_FontSize.
    OldFontData* m_FontData;
};

// The strings are the names under which the data is stored, so they must stay exactly as the old
// data had them. The serializable flag is set because this is a plain class held in a field of
// OldNames, not a behaviour.
const auto s_OldFontData = Moxtar::ClassBuilder<OldFontData>(kTestImage, kTestNamespace, "OldFontData")
                               .Flags(Moxtar::kClassSerializable)
                               .Field("font", &OldFontData::font)
                               .Field("fontSize", &OldFontData::fontSize)
                               .Field("fontStyle", &OldFontData::fontStyle)
                               .Field("alignment", &OldFontData::alignment)
                               .Field("richText", &OldFontData::richText);
const auto s_OldNames = Moxtar::ClassBuilder<OldNames>(kTestImage, kTestNamespace, "OldNames")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Field("m_Mat", &OldNames::m_Mat)
                            .Field("m_Frame", &OldNames::m_Frame)
                            .Field("m_Tex", &OldNames::m_Tex)
                            .Field("m_ShowGraphic", &OldNames::m_ShowGraphic)
                            .Field("m_Selected", &OldNames::m_Selected)
                            .Field("m_AllowActivationOnStandalone", &OldNames::m_AllowActivationOnStandalone)
                            .Field("m_AllowActivationOnMobileDevice", &OldNames::m_AllowActivationOnMobileDevice)
                            .Field("m_Alignment", &OldNames::m_Alignment)
                            .Field("m_FontData", &OldNames::m_FontData);

// The script fields of one object, as its behaviour stores them.
struct ScriptFields
{
    // Borrowed from the caller, so the object has to outlive this wrapper.
    System::Object* m_Script;

    static const char* GetTypeString() { return "ScriptFields"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The class is taken from the object at run time. One wrapper can therefore write an
        // OldNames record and later read into an Image or a Text, each with its own set of fields.
        TransferScriptFields(transfer, m_Script, ScriptObjectClass(m_Script), nullptr);
    }
};

using FormerNames = GraphicTest;

TEST_F(FormerNames, DataStoredUnderFormerNamesLoadsIntoTheFieldsThatReplacedThem)
{
    // The references point to real objects, since the checks below compare the loaded pointers
    // with these.
    GameObject* selected = MakeRect("Selected")->get_gameObject();
    Material* material = UIMaterial();
    Sprite* sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector4f(0, 0, 0, 0));
    Texture* texture = MakeTexture(4, 4);
    Font* font = MakeStaticFont(12);
    auto* old = Moxtar::New<OldNames>();
    old->m_Mat = material;
    old->m_Frame = sprite;
    old->m_Tex = texture;
    old->m_ShowGraphic = false;
    old->m_Selected = selected;
    // Both activation flags are set, so each input module finds true under whichever of the two
    // names it accepts.
    old->m_AllowActivationOnStandalone = true;
    old->m_AllowActivationOnMobileDevice = true;
    old->m_Alignment = TextAnchor::LowerRight;
    old->m_FontData = Moxtar::New<OldFontData>();
    old->m_FontData->font = font;
    // The font values all differ from the defaults of a new record, which are size 14, normal
    // style, upper left alignment and rich text on. A field that failed to load would therefore
    // show.
    old->m_FontData->fontSize = 33;
    old->m_FontData->fontStyle = FontStyle::Italic;
    old->m_FontData->alignment = TextAnchor::MiddleRight;
    old->m_FontData->richText = false;
    ScriptFields stored{old};
    TypeTree tree;
    // The type tree describes the layout of the bytes written next, so both must come from the
    // same object. The reader matches fields by this description, not by the target's own layout.
    BuildTypeTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    // The same tree and bytes serve all eight targets. Each takes the fields it knows by a current
    // or former name, and the rest of the record is passed over.
    const auto read = [&](System::Object* target) {
        ScriptFields fields{target};
        ReadMatching(tree, bytes, fields);
    };

    auto* image = Moxtar::New<Image>();
    read(image);
    // One read fills a field of the base graphic and one of the image itself, so former names work
    // at both levels of the class.
    EXPECT_EQ(image->m_Material, material) << "the graphic's material";
    EXPECT_EQ(image->m_Sprite, sprite);
    auto* rawImage = Moxtar::New<RawImage>();
    read(rawImage);
    EXPECT_EQ(rawImage->m_Texture, texture);
    auto* mask = Moxtar::New<Mask>();
    read(mask);
    EXPECT_FALSE(mask->m_ShowMaskGraphic);
    auto* eventSystem = Moxtar::New<OrvexEngine::EventSystems::EventSystem>();
    read(eventSystem);
    EXPECT_EQ(eventSystem->m_FirstSelected, selected);
    auto* touchModule = Moxtar::New<OrvexEngine::EventSystems::TouchInputModule>();
    read(touchModule);
    EXPECT_TRUE(touchModule->m_ForceModuleActive);
    auto* standaloneModule = Moxtar::New<OrvexEngine::EventSystems::StandaloneInputModule>();
    read(standaloneModule);
    EXPECT_TRUE(standaloneModule->m_ForceModuleActive);
    auto* group = Moxtar::New<VerticalLayoutGroup>();
    read(group);
    EXPECT_EQ(group->m_ChildAlignment, TextAnchor::LowerRight);
    auto* text = Moxtar::New<Text>();
    read(text);
    EXPECT_EQ(text->m_FontData->m_Font, font);
    EXPECT_EQ(text->m_FontData->m_FontSize, 33);
    EXPECT_EQ(text->m_FontData->m_FontStyle, FontStyle::Italic);
    EXPECT_EQ(text->m_FontData->m_Alignment, TextAnchor::MiddleRight);
    EXPECT_FALSE(text->m_FontData->m_RichText);
    // OldFontData has no line spacing, so nothing in the data matches this field and the value set
    // when the text was made remains.
    EXPECT_EQ(text->m_FontData->m_LineSpacing, 1.0f) << "not stored: the default stays";
    // Fields that a target does not know are skipped without a message.
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
