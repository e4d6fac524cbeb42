/*
 * Builds a web view and a button once, then attaches them to the key window on each load and
 * detaches them on close. Closing keeps both objects, so the same controller can load another
 * page. A failed load comes back through the delegate callback and is answered with a generated
 * page in the same web view.
 */
#include "Classes/UI/WebViewController.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostControls.h"

namespace
{
// The description as text of the page: markup characters become entities.
std::string EscapeHTML(const std::string& text)
{
    // Each input character is examined once, so the ampersands of added entities are not escaped
    // again: "a<b" gives "a&lt;b". The reserved size is only a minimum, since entities are longer
    // than what they replace.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// The page that replaces one that failed to load. The description is
// escaped: it may quote the failing URL, which must not add markup.
std::string MakeErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(description) +
           "</font></center></html>";
}
} // namespace

// The frames stack without a gap: the page spans 16 to 448 and the button 448 to 480. The delegate
// and the button's callback both hold this object's address.
WebViewController::WebViewController()
    : m_WebView(std::make_unique<HostWebView>(HostRect{0.0, 16.0, 320.0, 432.0})),
      m_CloseButton(std::make_unique<HostButton>(kHostButtonTypeRoundedRect, HostRect{0.0, 448.0, 320.0, 32.0}))
{
    m_WebView->SetBackgroundColor(HostColor{1.0, 1.0, 1.0, 1.0});
    m_WebView->SetScalesPageToFit(true);
    m_WebView->SetDelegate(this);
    m_CloseButton->SetTitle("Close", kHostControlStateNormal);
    m_CloseButton->SetBackgroundColor(HostColor{});
    m_CloseButton->AddTarget([this] { Action(); }, kHostControlEventTouchUpInside);
}

// Detaches the views before the members release them; unlike Action, it leaves the status bar and
// pause state alone.
WebViewController::~WebViewController()
{
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
}

void WebViewController::Load(const std::string& url)
{
    HostApplication& application = GetSharedApplication();
    if (HostWindow* window = application.GetKeyWindow())
    {
        window->AddSubview(m_WebView.get());
        window->AddSubview(m_CloseButton.get());
    }
    // Runs even without a key window, so the request still starts though nothing was attached.
    application.SetStatusBarHidden(false);
    m_WebView->LoadRequest(url);
}

void WebViewController::Action()
{
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
    GetSharedApplication().SetStatusBarHidden(true);
    // Running again: the player's pause state 0.
    EngineSetPaused(false);
}

void WebViewController::WebViewDidFailLoadWithError(HostWebView& webView, const HostError& error)
{
    webView.LoadHTMLString(MakeErrorPage(error.localizedDescription), std::string());
}
