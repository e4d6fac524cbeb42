/*
 * Turns a URL text into media bytes, or into a filled-in error. MediaReadURL parses the text,
 * sends file URLs to ReadFile and looks up every other URL in one map shared by the whole process.
 * MediaServeURL must have filled that map beforehand, and its entries stay until
 * MediaStopServingURLs empties it.
 */
#include "Platform/Media/MediaSource.h"

#include "Platform/Host/HostURL.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace
{
std::map<std::string, std::vector<uint8_t>> gServedURLs;

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, HostError& error)
{
    std::error_code status;
    const bool regular = std::filesystem::is_regular_file(path, status);
    const auto size = regular ? std::filesystem::file_size(path, status) : 0;
    std::ifstream file;
    // A directory, a missing path or a failed size query leaves the stream closed, so all of them
    // end in the not-found error below.
    if (regular && !status)
        file.open(path, std::ios::binary);
    if (!file.is_open())
    {
        error = {kMediaErrorFileNotFound, "The file " + path + " could not be opened.", "The file does not exist."};
        return std::nullopt;
    }
    if (size > kMaxMediaFileBytes)
    {
        error = {kMediaErrorFileTooLarge, "The file " + path + " could not be opened.", "The file is too large."};
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // Keeps only what was really read, in case the file got shorter after its size was taken.
    bytes.resize(size_t(file.gcount()));
    return bytes;
}
} // namespace

std::optional<std::vector<uint8_t>> MediaReadURL(const std::string& text, HostError& error)
{
    const std::optional<HostURL> url = HostURL::Parse(text);
    if (!url)
    {
        error = {kMediaErrorUnsupportedURL, "unsupported URL", {}};
        return std::nullopt;
    }
    if (url->IsFileURL())
        return ReadFile(url->path, error);
    const auto served = gServedURLs.find(url->text);
    if (served == gServedURLs.end())
    {
        error = {kMediaErrorNotServed, "The media could not be loaded.", "Nothing is served at " + url->text + "."};
        return std::nullopt;
    }
    return served->second;
}

void MediaServeURL(const std::string& url, std::vector<uint8_t> bytes)
{
    // Serving the same text again replaces the earlier bytes.
    gServedURLs[url] = std::move(bytes);
}

void MediaStopServingURLs()
{
    gServedURLs.clear();
}
