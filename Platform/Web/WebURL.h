#pragma once

// The user information of a URL ("scheme://user:password@host/..."), which a
// request sends as a credential rather than as part of the URL.

#include <string>

struct WebURLUserInfo
{
    // Percent-decoded.
    std::string user;
    std::string password;
    // The URL without its user information: scheme, host, port, path, query
    // and fragment.
    std::string url;
};

// False when the URL has no user part (or cannot be read as a URL).
bool ExtractWebURLUserInfo(const std::string& url, WebURLUserInfo& info);
