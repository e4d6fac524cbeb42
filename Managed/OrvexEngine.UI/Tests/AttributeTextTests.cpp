// The texts the UI library's components carry in their metadata: component
// menu paths on the classes and field descriptions on the serialized fields,
// as the script side reads them back.
#include "Managed/OrvexEngine.UI/Controls/ColorBlock.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Platform/Moxtar/Metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace UITests
{
namespace
{
using namespace OrvexEngine::UI;
using OrvexEngine::ComponentMenuAttribute;
using OrvexEngine::FieldRangeAttribute;
using OrvexEngine::FieldTooltipAttribute;

// The menu paths the class carries, in order.
template<class T>
std::vector<std::string> MenuPaths()
{
    // Asks through the reflection call the script side uses. The false leaves out attributes
    // inherited from base classes, so only paths placed on T itself count.
    Moxtar::Array<System::Object*>* placed = Moxtar::TypeOf<T>()->GetTypeObject()->GetCustomAttributes(
        Moxtar::TypeOf<ComponentMenuAttribute>()->GetTypeObject(), false);
    std::vector<std::string> paths;
    // The cast needs no check, since the query returned only attributes of the requested type.
    for (int32_t i = 0; i < placed->get_Length(); ++i)
        paths.push_back(Moxtar::ToUTF8(static_cast<ComponentMenuAttribute*>((*placed)[i])->m_AddComponentMenu));
    return paths;
}

// The descriptions the named field of the class carries, in order.
template<class T>
std::vector<std::string> FieldTooltips(const char* field)
{
    // Reads the native field metadata directly instead of going through reflection as MenuPaths
    // does.
    const Moxtar::Field* found = Moxtar::TypeOf<T>()->FindField(field);
    std::vector<std::string> texts;
    // An unknown field yields one telling entry rather than an empty list. A misspelled or renamed
    // field therefore fails the checks for a text and also those that expect no description at
    // all.
    if (found == nullptr)
        return {"no field " + std::string(field)};
    // Creates an attribute object only for entries of the tooltip class; other attributes on the
    // field are passed over.
    for (const Moxtar::CustomAttribute& placed : found->m_CustomAttributes)
        if (placed.m_Class() == Moxtar::TypeOf<FieldTooltipAttribute>())
            texts.push_back(Moxtar::ToUTF8(static_cast<FieldTooltipAttribute*>(placed.m_Create())->tooltip));
    return texts;
}

// The authoring ranges the named field of the class carries, as "min..max".
template<class T>
std::vector<std::string> FieldRanges(const char* field)
{
    const Moxtar::Field* found = Moxtar::TypeOf<T>()->FindField(field);
    // The same marker as in FieldTooltips, so that an expectation of no range cannot pass on a
    // field that does not exist.
    if (found == nullptr)
        return {"no field " + std::string(field)};
    std::vector<std::string> ranges;
    for (const Moxtar::CustomAttribute& placed : found->m_CustomAttributes)
        if (placed.m_Class() == Moxtar::TypeOf<FieldRangeAttribute>())
        {
            auto* range = static_cast<FieldRangeAttribute*>(placed.m_Create());
            // std::to_string writes floating-point numbers with six decimals, so a range from 0 to
            // 1 reads "0.000000..1.000000". The expected strings below must be spelled that way.
            ranges.push_back(std::to_string(range->min) + ".." + std::to_string(range->max));
        }
    return ranges;
}

// Adds nothing to UITest; it gives these tests a suite name of their own.
class UIAttributeTexts : public UITest
{
};

// Comparing whole vectors demands exactly one path per class, so a second menu attribute fails as
// surely as a missing or changed one.
TEST_F(UIAttributeTexts, TheFittersAreOfferedUnderTheLayoutMenu)
{
    EXPECT_EQ(MenuPaths<ContentSizeFitter>(), std::vector<std::string>{"Layout/Content Size Fitter"});
    EXPECT_EQ(MenuPaths<AspectRatioFitter>(), std::vector<std::string>{"Layout/Aspect Ratio Fitter"});
    EXPECT_EQ(MenuPaths<CanvasScaler>(), std::vector<std::string>{"Layout/Canvas Scaler"});
}

TEST_F(UIAttributeTexts, EachStoredFieldOfTheCanvasScalerCarriesItsDescription)
{
    // Pairs of field name and full text. The comparison is exact, down to quotes and punctuation,
    // so a reworded description must be changed here as well. Adjacent literals join into one
    // string, which is why the broken lines end in a space.
    const std::pair<const char*, const char*> descriptions[] = {
        {"m_UiScaleMode", "Determines how UI elements in the Canvas are scaled."},
        {"m_ReferencePixelsPerUnit",
         "If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI."},
        {"m_ScaleFactor", "Scales all UI elements in the Canvas by this factor."},
        {"m_ReferenceResolution",
         "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, "
         "and if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode."},
        {"m_ScreenMatchMode", "A mode used to scale the canvas area if the aspect ratio of the current resolution "
                              "doesn't fit the reference resolution."},
        {"m_MatchWidthOrHeight",
         "Determines if the scaling is using the width or height as reference, or a mix in between."},
        {"m_PhysicalUnit", "The physical unit to specify positions and sizes in."},
        {"m_FallbackScreenDPI", "The DPI to assume if the screen DPI is not known."},
        {"m_DefaultSpriteDPI", "The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that "
                               "matches the 'Reference Pixels Per Unit' setting."},
        {"m_DynamicPixelsPerUnit",
         "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text."},
    };
    // Each description must be the field's only one. The streamed field name tells which row
    // failed, as the loop shares one expectation line.
    for (const auto& [field, text] : descriptions)
        EXPECT_EQ(FieldTooltips<CanvasScaler>(field), std::vector<std::string>{text}) << field;
    // The canvas it fetches and the values it last wrote are not stored and carry none.
    for (const char* field : {"m_Canvas", "m_LastScaleFactor", "m_LastReferencePixelsPerUnit"})
        EXPECT_TRUE(FieldTooltips<CanvasScaler>(field).empty()) << field;
}

// Covers both sides: the fields that carry a range and neighbouring numeric fields that must stay
// without one.
TEST_F(UIAttributeTexts, TheMatchAndTheColourMultiplierCarryTheirAuthoringRanges)
{
    // Both ends are part of the text, so a change to either limit fails. The match runs from 0 to
    // 1 because it blends between width and height.
    EXPECT_EQ(FieldRanges<CanvasScaler>("m_MatchWidthOrHeight"), std::vector<std::string>{"0.000000..1.000000"});
    EXPECT_EQ(FieldRanges<ColorBlock>("m_ColorMultiplier"), std::vector<std::string>{"1.000000..5.000000"});
    for (const char* field : {"m_ScaleFactor", "m_ReferencePixelsPerUnit", "m_DynamicPixelsPerUnit"})
        EXPECT_TRUE(FieldRanges<CanvasScaler>(field).empty()) << field;
    // Shows that the range on the multiplier is not spread to another field of the same class.
    EXPECT_TRUE(FieldRanges<ColorBlock>("m_FadeDuration").empty());
}

// Only the declared metadata is checked here; no scrollbar or input field is created, and nothing
// is said about how values outside a range are treated at run time.
TEST_F(UIAttributeTexts, TheScrollbarAndTheInputFieldCarryTheirAuthoringRanges)
{
    EXPECT_EQ(FieldRanges<Scrollbar>("m_Value"), std::vector<std::string>{"0.000000..1.000000"});
    EXPECT_EQ(FieldRanges<Scrollbar>("m_Size"), std::vector<std::string>{"0.000000..1.000000"});
    // A count of steps, yet its limits are printed with decimals like the others, because the text
    // comes from the attribute's values and not from the field's type.
    EXPECT_EQ(FieldRanges<Scrollbar>("m_NumberOfSteps"), std::vector<std::string>{"0.000000..11.000000"});
    EXPECT_EQ(FieldRanges<InputField>("m_CaretBlinkRate"), std::vector<std::string>{"0.000000..4.000000"});
}

// Uses the same exact comparison for the on/off fields of two controls. Each is looked up on the
// class named in the template argument.
TEST_F(UIAttributeTexts, TheSelectableAndTheToggleDescribeTheirSwitches)
{
    EXPECT_EQ(FieldTooltips<Selectable>("m_Interactable"),
              std::vector<std::string>{"Can the Selectable be interacted with?"});
    EXPECT_EQ(FieldTooltips<Toggle>("m_IsOn"), std::vector<std::string>{"Is the toggle currently on or off?"});
}
} // namespace
} // namespace UITests
