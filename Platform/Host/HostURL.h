#pragma once

#include <optional>
#include <string>
#include <string_view>

// A URL made from text (NSURL's URLWithString:). Only absolute URLs are
// taken: a scheme, a colon and the rest, all of it printable ASCII without
// spaces. A "file" URL names a local path: "file://" with an empty or
// "localhost" host and an absolute path whose percent escapes decode to
// anything but NUL.
struct HostURL
{
    std::string text;
    // Lower case.
    std::string scheme;
    // The decoded path of a file URL; empty for other schemes.
    std::string path;

    bool IsFileURL() const { return scheme == "file"; }
    // Nothing when the text is not such a URL.
    static std::optional<HostURL> Parse(std::string_view text);
};
