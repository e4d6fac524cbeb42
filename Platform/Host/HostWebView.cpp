/*
 * Queues page loads on the main run loop and reports their progress to the view's delegate.
 * LoadRequest and LoadHTMLString record a Page and pass it to Load, which dispatches a closure for
 * it. When the closure runs, it announces the start, takes the markup from ReadPage or from the
 * page itself, and then stores it and reports the finish, or reports the error. The shown markup
 * changes only on success, so a failed load leaves the previous page in place.
 */
#include "Platform/Host/HostWebView.h"

#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace
{
// The codes of the URL loading system's failures.
constexpr int kErrorUnsupportedURL = -1002;
constexpr int kErrorNotConnectedToInternet = -1009;
constexpr int kErrorFileDoesNotExist = -1100;
constexpr int kErrorDataLengthExceedsMaximum = -1103;

HostError MakeError(int code, std::string description)
{
    return HostError{code, std::move(description), {}};
}

// The page's text, or the error of a URL that does not load.
std::optional<std::string> ReadPage(const std::string& text, HostError& error)
{
    const std::optional<HostURL> url = HostURL::Parse(text);
    if (!url)
    {
        error = MakeError(kErrorUnsupportedURL, "Unsupported URL: " + text);
        return std::nullopt;
    }
    if (url->text == "about:blank")
        return std::string();
    if (!url->IsFileURL())
    {
        error = MakeError(kErrorNotConnectedToInternet, "No network connection: " + text + " was not loaded.");
        return std::nullopt;
    }
    // The error_code overloads do not throw for a missing file or a refused lookup. Such a file is
    // never opened, so the single is_open test below reports these cases too.
    std::error_code status;
    const bool regular = std::filesystem::is_regular_file(url->path, status);
    const auto size = regular ? std::filesystem::file_size(url->path, status) : 0;
    std::ifstream file;
    if (regular && !status)
        file.open(url->path, std::ios::binary);
    if (!file.is_open())
    {
        error = MakeError(kErrorFileDoesNotExist, "The file " + url->path + " could not be opened.");
        return std::nullopt;
    }
    if (size > HostWebView::kMaxPageBytes)
    {
        error = MakeError(kErrorDataLengthExceedsMaximum, "The file " + url->path + " is too large to show.");
        return std::nullopt;
    }
    std::string page(size, '\0');
    file.read(page.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken; gcount cuts off the zeros that were not
    // overwritten.
    page.resize(size_t(file.gcount()));
    return page;
}
} // namespace

void HostWebView::LoadRequest(std::string url)
{
    m_Requested.push_back({std::move(url), {}, true});
    Load(m_Requested.back());
}

void HostWebView::LoadHTMLString(std::string html, std::string baseURL)
{
    m_Requested.push_back({std::move(baseURL), std::move(html), false});
    Load(m_Requested.back());
}

void HostWebView::Load(const Page& page)
{
    // The page is captured by value: `page` refers to an element of m_Requested, and a later
    // request can make that vector move its elements.
    GetMainRunLoop().Dispatch([self = std::weak_ptr<HostWebView*>(m_Self), page] {
        if (self.expired())
            return;
        HostWebView& view = **self.lock();
        if (view.m_Delegate != nullptr)
            view.m_Delegate->WebViewDidStartLoad(view);
        // The delegate may have let the view go.
        if (self.expired())
            return;
        HostError error;
        const std::optional<std::string> html = page.fromRequest ? ReadPage(page.url, error) : page.html;
        if (!html)
        {
            // Read again rather than remembered, as the start callback may have changed or cleared
            // the delegate.
            if (view.m_Delegate != nullptr)
                view.m_Delegate->WebViewDidFailLoadWithError(view, error);
            return;
        }
        view.m_ShownHTML = *html;
        if (view.m_Delegate != nullptr)
            view.m_Delegate->WebViewDidFinishLoad(view);
    });
}
