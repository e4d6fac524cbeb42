#pragma once

// Shows one web page over the whole window, with a "Close" button below it
// that takes the page away and resumes the player. For a caller that pauses
// the player and then loads a page.

#include "Platform/Host/HostWebView.h"

#include <memory>
#include <string>

class HostButton;

class WebViewController : public HostWebViewDelegate
{
public:
    WebViewController();
    // Takes the page and the button out of the window.
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Shows the page and the button in the key window, with the status bar.
    void Load(const std::string& url);
    // The "Close" button.
    void Action();

    void WebViewDidFailLoadWithError(HostWebView& webView, const HostError& error) override;

    HostWebView* GetWebView() const { return m_WebView.get(); }
    HostButton* GetCloseButton() const { return m_CloseButton.get(); }

private:
    std::unique_ptr<HostWebView> m_WebView;
    std::unique_ptr<HostButton> m_CloseButton;
};
