/*
 * Tests URL parsing, web view loading and button touches through the public host classes. Web view
 * loads are only queued when requested, so the test drives the main run loop by hand and then
 * compares a delegate's log with the expected sequence of starts, finishes and failures. The run
 * loop and the application are shared by the whole process, so a test must leave neither work nor
 * pointers to its local objects behind in them.
 */
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostControls.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostTouch.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostWebView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

TEST(HostURL, TakesAbsoluteURLsAndDecodesFilePaths)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* scheme;
        const char* path;
    };
    // Only file URLs get a path: it is percent-decoded, a localhost host is dropped, and query and
    // fragment are cut off. Refused are other hosts, relative or empty file paths, an encoded zero
    // byte, broken or cut-off escapes, a scheme starting with a digit, and raw control or
    // non-ASCII bytes.
    const Case cases[] = {{"file:///tmp/a%20b.ovfs", true, "file", "/tmp/a b.ovfs"},
                          {"FILE://localhost/x?query#part", true, "file", "/x"},
                          {"file:///%3Cb%3E", true, "file", "/<b>"},
                          {"https://example.invalid/page", true, "https", ""},
                          {"about:blank", true, "about", ""},
                          {"file://other.host/x", false, "", ""},
                          {"file:relative/x", false, "", ""},
                          {"file://", false, "", ""},
                          {"file:///a%00b", false, "", ""},
                          {"file:///a%zzb", false, "", ""},
                          {"file:///a%2", false, "", ""},
                          {"no scheme", false, "", ""},
                          {"/absolute/path", false, "", ""},
                          {"1http://x", false, "", ""},
                          {"http://x/\x01", false, "", ""},
                          {"http://x/\xc3\xa9", false, "", ""},
                          {"", false, "", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::optional<HostURL> url = HostURL::Parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url)
            continue;
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->text, c.text);
    }
}

// Every delegate call, with the shown markup after a finish.
class WebLog : public HostWebViewDelegate
{
public:
    void WebViewDidStartLoad(HostWebView&) override { calls.push_back("start"); }
    void WebViewDidFinishLoad(HostWebView& view) override { calls.push_back("finish " + view.GetShownHTML()); }
    void WebViewDidFailLoadWithError(HostWebView&, const HostError& error) override
    {
        calls.push_back("fail " + std::to_string(error.code) + " " + error.localizedDescription);
    }
    Strings calls;
};

void Pass()
{
    // Running the pass at the loop's own current time handles waiting work without moving its
    // clock forward.
    GetMainRunLoop().RunPass(GetMainRunLoop().Now());
}

TEST(HostWebView, LoadsFilesAndMarkupOnTheNextPassAndFailsEverythingElse)
{
    const std::filesystem::path page =
        std::filesystem::temp_directory_path() / ("orvex-page-" + std::to_string(::getpid()) + ".html");
    // The temporary stream closes at the end of this statement, so the markup is on disk before
    // the view reads it.
    std::ofstream(page) << "<p>hello</p>";
    HostWebView view;
    WebLog log;
    view.SetDelegate(&log);
    view.LoadRequest("file://" + page.string());
    EXPECT_TRUE(log.calls.empty());
    Pass();
    view.LoadRequest("about:blank");
    // The five loads from about:blank on wait together for one pass, which must report them in
    // request order, each with its own start.
    view.LoadHTMLString("<b>given</b>", "");
    view.LoadRequest("file://" + page.string() + ".missing");
    view.LoadRequest("https://example.invalid/");
    view.LoadRequest("not a url");
    Pass();
    std::filesystem::remove(page);
    EXPECT_EQ(log.calls, (Strings{"start", "finish <p>hello</p>", "start", "finish ", "start", "finish <b>given</b>",
                                  "start", "fail -1100 The file " + page.string() + ".missing could not be opened.",
                                  "start", "fail -1009 No network connection: https://example.invalid/ was not loaded.",
                                  "start", "fail -1002 Unsupported URL: not a url"}));
    // One request came before the first pass and five after it; failed ones are recorded too.
    // Index 2 is therefore the markup given directly.
    EXPECT_EQ(view.GetRequestedPages().size(), 6u);
    EXPECT_EQ(view.GetRequestedPages()[2].html, "<b>given</b>");
    EXPECT_EQ(view.GetShownHTML(), "<b>given</b>") << "failures keep the page shown";

    // A view that goes before its load hears nothing.
    log.calls.clear();
    {
        HostWebView gone;
        gone.SetDelegate(&log);
        gone.LoadRequest("about:blank");
    }
    Pass();
    EXPECT_TRUE(log.calls.empty());
}

TEST(HostButton, AFingerLiftedInsideIsATouchUpInside)
{
    HostWindow window({0, 0, 100, 100});
    HostButton button(kHostButtonTypeRoundedRect, {10, 10, 50, 20});
    window.AddSubview(&button);
    window.MakeKeyAndVisible();
    button.SetTitle("Close", kHostControlStateNormal);
    EXPECT_EQ(button.GetTitle(1), "Close") << "other states show the normal title";
    int taps = 0;
    button.AddTarget([&] { ++taps; }, kHostControlEventTouchUpInside);
    // This target listens for a different event and adds 100, so a wrongly matched event would
    // show in the count.
    button.AddTarget([&] { taps += 100; }, 1);
    HostTouchScreen screen;
    screen.Touch(1, kHostTouchBegan, {20, 15}, 1.0);
    screen.Touch(1, kHostTouchEnded, {25, 20}, 1.1);
    screen.Touch(1, kHostTouchBegan, {20, 15}, 1.2);
    // (90, 90) is inside the window but outside the button, so lifting there must not count as a
    // tap.
    screen.Touch(1, kHostTouchMoved, {90, 90}, 1.3);
    screen.Touch(1, kHostTouchEnded, {90, 90}, 1.4);
    EXPECT_EQ(taps, 1) << "the second finger was lifted outside";
    // The window is a local object, so the shared application must let go of it before it is
    // destroyed.
    GetSharedApplication().SetKeyWindow(nullptr);
}
} // namespace
