// The company screen's effect window: the company's texts and icon, a line
// per upgrade saying whether the company's level it requires is reached (a
// level equal to it is), lines left empty for upgrades the company lacks,
// and one window and content for every company shown.
#include "Managed/Game/Tests/ListScreenTestSupport.h"
#include "Managed/Game/Windows/WndEffect.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;
using Strings = std::vector<std::string>;

class EffectWindowTest : public ListScreenTest
{
protected:
    CompanyRow* Company(int32_t id) { return ById(RuntimeData::get_Tables()->companies, id); }
    Strings Lines()
    {
        Strings lines;
        for (Text* line : *WndEffect::get_Instance()->requirementTexts)
            lines.push_back(TextOf(line));
        return lines;
    }
};

TEST_F(EffectWindowTest, AnUpgradeIsOnOnceTheCompanyReachesItsLevelAndSaysTheLevelBefore)
{
    // The flyer agency's upgrades 1, 11 and 21 need it at levels 5, 10 and 15.
    CompanyEntry* agency = ById(Player()->companies, 1);
    struct Case
    {
        int32_t level;
        Strings lines;
    };
    for (const Case& c :
         {Case{4,
               {"Upgrade 1: at level 5 of Flyer Agency", "Upgrade 11: at level 10 of Flyer Agency",
                "Upgrade 21: at level 15 of Flyer Agency"}},
          Case{5,
               {"Upgrade 1: on", "Upgrade 11: at level 10 of Flyer Agency", "Upgrade 21: at level 15 of Flyer Agency"}},
          Case{15, {"Upgrade 1: on", "Upgrade 11: on", "Upgrade 21: on"}}})
    {
        agency->level = c.level;
        WndEffect::ShowItem(Company(1));
        EXPECT_EQ(Lines(), c.lines) << c.level;
    }
}

TEST_F(EffectWindowTest, ASecondCompanyReusesTheWindowAndItsContent)
{
    CompanyRow* agency = Company(1);
    CompanyRow* stand = Company(2);
    OrvexEngine::Sprite* agencyIcon = AddSprite(std::u16string(agency->iconPath->View()));
    OrvexEngine::Sprite* standIcon = AddSprite(std::u16string(stand->iconPath->View()));
    WndEffect::ShowItem(agency);
    WndEffect* window = WndEffect::get_Instance();
    OrvexEngine::GameObject* content = window->get_Root();
    EXPECT_EQ(TextOf(window->nameText), "Flyer Agency");
    for (Image* icon : *window->icons)
        EXPECT_EQ(icon->get_sprite(), agencyIcon);

    WndEffect::ShowItem(stand);
    EXPECT_EQ(WndEffect::get_Instance(), window);
    EXPECT_EQ(window->get_Root(), content);
    EXPECT_EQ(window->get_transform()->get_childCount(), 1);
    EXPECT_EQ(TextOf(window->nameText), "Noodle Stand");
    EXPECT_EQ(Lines()[0], "Upgrade 2: at level 5 of Noodle Stand");
    for (Image* icon : *window->icons)
        EXPECT_EQ(icon->get_sprite(), standIcon);
    EXPECT_TRUE(window->canvas->get_enabled());

    window->closeButton->get_onClick()->Invoke();
    EXPECT_FALSE(window->canvas->get_enabled());
    WndEffect::ShowItem(agency);
    EXPECT_TRUE(window->canvas->get_enabled());
    WndEffect::HideInstance();
    EXPECT_FALSE(window->canvas->get_enabled());
}

TEST_F(EffectWindowTest, UpgradesTheCompanyLacksLeaveTheirLinesEmptyAndAnUnknownCompanyIsNotReached)
{
    CompanyRow* agency = Company(1);
    agency->upgradeIds = List<int32_t>::New();
    agency->upgradeIds->Add(99);
    agency->upgradeIds->Add(2);
    // The noodle stand without a player entry: not bought.
    Player()->companies->Remove(ById(Player()->companies, 2));
    WndEffect::ShowItem(agency);
    EXPECT_EQ(Lines(), (Strings{"", "Upgrade 2: at level 5 of Noodle Stand", ""}));
}
} // namespace
} // namespace GameTests
