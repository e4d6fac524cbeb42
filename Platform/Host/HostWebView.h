#pragma once

#include "Platform/Host/HostError.h"
#include "Platform/Host/HostViews.h"

#include <memory>
#include <string>
#include <vector>

class HostWebView;

// What a web view tells its delegate about each load, on the main thread.
class HostWebViewDelegate
{
public:
    virtual ~HostWebViewDelegate() = default;
    virtual void WebViewDidStartLoad(HostWebView&) {}
    virtual void WebViewDidFinishLoad(HostWebView&) {}
    virtual void WebViewDidFailLoadWithError(HostWebView&, const HostError&) {}
};

// A view that shows web pages. It records every page it is asked to load and
// loads each on the next pass of the main run loop: the delegate hears the
// start, then the finish or the failure. Nothing goes to the network: a
// "file" URL loads the file's text, "about:blank" an empty page, and every
// other URL fails, as does text that is no URL and a file that cannot be read.
class HostWebView : public HostView
{
public:
    // What was asked for: a request for a URL, or markup given directly.
    struct Page
    {
        std::string url;
        std::string html;
        bool fromRequest = false;
    };

    using HostView::HostView;

    void SetDelegate(HostWebViewDelegate* delegate) { m_Delegate = delegate; }
    HostWebViewDelegate* GetDelegate() const { return m_Delegate; }
    bool GetScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }

    void LoadRequest(std::string url);
    void LoadHTMLString(std::string html, std::string baseURL);

    // Every page asked for, in order.
    const std::vector<Page>& GetRequestedPages() const { return m_Requested; }
    // The markup the view shows: that of the last page that finished loading.
    const std::string& GetShownHTML() const { return m_ShownHTML; }

    // Files larger than this do not load (a bound of our own).
    static constexpr size_t kMaxPageBytes = 16u << 20;

private:
    void Load(const Page& page);

    HostWebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    std::vector<Page> m_Requested;
    std::string m_ShownHTML;
    // Loads still queued on the run loop hold this weakly: the view may go first.
    std::shared_ptr<HostWebView*> m_Self = std::make_shared<HostWebView*>(this);
};
