#pragma once

// The tutorial and the chat window on the hub of HubTest: the guide's
// interface built in code, the chat window from the windows' prefabs built
// in code, the tutorial at its start and the avatars found by their paths.

#include "Managed/Game/Tests/HubTestSupport.h"

#include <string>
#include <vector>

namespace GameTests
{
class GuideTest : public HubTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The one text box shown, "<title>|<text>", closed with its OK button.
    std::string CloseBox();
    // The texts of the introduction lines shown now.
    std::vector<std::string> ShownLines();
    Game::GuideProgress* Progress() { return Player()->guide; }
    // The row of the contact, when the window lists it.
    Game::ControlChatContact* Row(int32_t contactId);
    // The listed contacts in the window's order.
    std::vector<int32_t> RowOrder();

private:
    OrvexEngine::GameObject* BuildGuideInterface();
};
} // namespace GameTests
