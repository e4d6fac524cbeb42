/*
 * Checks the web page overlay that a controller puts on the key window: its layout, the error page
 * for a failed load, and closing it by touch. Loading moves forward with Refresh passes, while a
 * touch on the button acts at once. Effects are read from the window's subviews, the status bar
 * and the recorded engine actions.
 */
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/WebViewController.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostControls.h"
#include "Platform/Host/HostTouch.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Calls = std::vector<std::string>;

// The host launched: its window is the key window.
class WebViewControllerTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Launch();
        // Drops what the launch recorded, so that tests see only their own actions.
        TakeActions();
    }
    HostWindow* KeyWindow() const { return GetSharedApplication().GetKeyWindow(); }
};

TEST_F(WebViewControllerTest, AFailingURLShowsTheRedErrorPageWithTheDescriptionEscaped)
{
    GetSharedApplication().SetStatusBarHidden(true);
    WebViewController controller;
    HostWebView* page = controller.GetWebView();
    HostButton* close = controller.GetCloseButton();
    // Page and button meet without a gap: 16 + 432 is 448, where the button starts.
    EXPECT_EQ(page->GetFrame(), (HostRect{0, 16, 320, 432}));
    EXPECT_EQ(page->GetBackgroundColor(), (HostColor{1, 1, 1, 1}));
    EXPECT_TRUE(page->GetScalesPageToFit());
    EXPECT_EQ(close->GetFrame(), (HostRect{0, 448, 320, 32}));
    EXPECT_EQ(close->GetButtonType(), kHostButtonTypeRoundedRect);
    EXPECT_EQ(close->GetTitle(kHostControlStateNormal), "Close");

    controller.Load("file:///no/such/%3Cscript%3Ealert('x')%3C/script%3E&amp.html");
    ASSERT_NE(KeyWindow(), nullptr);
    EXPECT_EQ(page->GetSuperview(), KeyWindow());
    EXPECT_EQ(close->GetSuperview(), KeyWindow());
    EXPECT_EQ(KeyWindow()->GetSubviews().back(), close) << "the button above the page";
    EXPECT_FALSE(GetSharedApplication().IsStatusBarHidden());
    // The failure on one pass, the error page on the next.
    Refresh(2);
    // The percent escapes are decoded before the HTML escaping. The ampersand of "&amp.html" is
    // escaped like any other, which gives "&amp;amp.html".
    EXPECT_EQ(page->GetShownHTML(), "<html><center><font size=+5 color='red'>An error occurred:<br>"
                                    "The file /no/such/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;amp.html "
                                    "could not be opened.</font></center></html>");
    ASSERT_EQ(page->GetRequestedPages().size(), 2u);
    EXPECT_FALSE(page->GetRequestedPages()[1].fromRequest);
    EXPECT_TRUE(page->GetRequestedPages()[1].url.empty()) << "no base URL";
}

TEST_F(WebViewControllerTest, CloseResumesThePausedPlayerAndHidesTheStatusBar)
{
    // The optional lets the test destroy the controller at a chosen point.
    std::optional<WebViewController> controller(std::in_place);
    EngineSetPaused(true);
    controller->Load("about:blank");
    Refresh();
    TakeActions();
    HostTouchScreen screen;
    // The point lies in the button, which spans 448 to 480. Both touches carry the same id, making
    // them one tap.
    screen.Touch(1, kHostTouchBegan, {100, 460}, m_Now);
    screen.Touch(1, kHostTouchEnded, {100, 460}, m_Now);
    EXPECT_EQ(TakeActions(), (Calls{"EngineSetPaused false"}));
    EXPECT_EQ(controller->GetWebView()->GetSuperview(), nullptr);
    EXPECT_EQ(controller->GetCloseButton()->GetSuperview(), nullptr);
    EXPECT_TRUE(GetSharedApplication().IsStatusBarHidden());

    // Going away takes a shown page with it.
    controller->Load("about:blank");
    controller.reset();
    // The page may be gone by now, so the search goes by type and not by a saved pointer.
    for (const HostView* view : KeyWindow()->GetSubviews())
        EXPECT_EQ(dynamic_cast<const HostWebView*>(view), nullptr);
}
} // namespace
