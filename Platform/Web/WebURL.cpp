#include "Platform/Web/WebURL.h"

#include <curl/curl.h>

namespace
{
// The part as a string, empty when it is absent.
std::string GetPart(CURLU* handle, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr)
        return std::string();
    std::string result = text;
    curl_free(text);
    return result;
}
} // namespace

bool ExtractWebURLUserInfo(const std::string& url, WebURLUserInfo& info)
{
    CURLU* handle = curl_url();
    bool hasUser = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (hasUser)
    {
        char* user = nullptr;
        hasUser = curl_url_get(handle, CURLUPART_USER, &user, 0) == CURLUE_OK;
        curl_free(user);
    }
    if (hasUser)
    {
        info.user = GetPart(handle, CURLUPART_USER, CURLU_URLDECODE);
        info.password = GetPart(handle, CURLUPART_PASSWORD, CURLU_URLDECODE);
        curl_url_set(handle, CURLUPART_USER, nullptr, 0);
        curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
        info.url = GetPart(handle, CURLUPART_URL, 0);
    }
    curl_url_cleanup(handle);
    return hasUser;
}
