/*
 * Takes paths apart, joins them and normalizes them by searching for separator bytes and copying
 * the kept range into a new string. The two extension functions share one dot search, and
 * ParentPathName is the '/' case of the general separator version. NormalizePathName works in a
 * fixed order: it unifies slashes, strips prefixes, collapses doubles, then resolves components,
 * because each step relies on the form the previous one leaves.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"

#include <algorithm>
#include <cstring>

std::string AppendPathName(std::string_view path, std::string_view name)
{
    if (path.empty())
        return std::string(name);
    if (name.empty())
        return std::string(path);

    // Both parts are non-empty from here on, which back() and front() require.
    std::string result(path);
    bool pathEndsWithSlash = path.back() == '/';
    bool nameStartsWithSlash = name.front() == '/';
    if (pathEndsWithSlash && nameStartsWithSlash)
        name.remove_prefix(1);
    else if (!pathEndsWithSlash && !nameStartsWithSlash)
        result += '/';
    result += name;
    return result;
}

std::string AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    std::string result(path);
    if (!extension.empty())
    {
        result += '.';
        result += extension;
    }
    return result;
}

namespace
{
// Position of the last '.' of the last component, or npos.
size_t ExtensionDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: 'dir.d/file' has its dot at 3 and its slash
    // at 5, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return std::string_view::npos;
    return dot;
}
} // namespace

std::string GetPathNameExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    // For 'file.' dot + 1 equals the size, which substr accepts and turns into an empty text.
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string DeletePathNameExtension(std::string_view path)
{
    // Without an extension the length passed is npos, which makes substr keep the whole path.
    return std::string(path.substr(0, ExtensionDot(path)));
}

std::string GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ParentPathName(std::string_view path)
{
    return ParentPathNameBySeparators(path, "/");
}

std::string ParentPathNameBySeparators(std::string_view path, const char* separators)
{
    std::string_view separatorSet(separators);
    // Trailing separators are skipped first. In 'a/b/c/' end is 4 (the 'c'), separator is 3 and
    // folderEnd is 2, which leaves 'a/b'.
    size_t end = path.find_last_not_of(separatorSet);
    if (end == std::string_view::npos)
        return std::string();
    size_t separator = path.find_last_of(separatorSet, end);
    if (separator == std::string_view::npos)
        return std::string();
    // A run of separators before the last component is dropped as a whole, so 'a//c' gives 'a'.
    // When nothing but separators precedes the component, the parent is the root, returned as '/'
    // whichever separator was found.
    size_t folderEnd = path.find_last_not_of(separatorSet, separator);
    if (folderEnd == std::string_view::npos)
        return "/";
    return std::string(path.substr(0, folderEnd + 1));
}

std::string RemoveLeadingSlash(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        path.remove_prefix(1);
    return std::string(path);
}

void ConvertBackslashesToSlashes(char* text)
{
    for (; *text; ++text)
        if (*text == '\\')
            *text = '/';
}

std::vector<std::string> SplitStringByChar(const char* begin, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t pieceStart = 0;
    // The loop runs one step past the last byte so that the end of the range closes the final
    // piece; the i < length test comes first, so begin[length] is not read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && begin[i] != separator)
            continue;
        if (i > pieceStart)
            pieces.emplace_back(begin + pieceStart, i - pieceStart);
        pieceStart = i + 1;
    }
    return pieces;
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly)
{
    const char* position = path;
    if (atStartOnly)
    {
        if (std::strncmp(path, prefix, prefixLength) == 0)
            position = path + prefixLength;
    }
    else
    {
        std::string_view text(path);
        size_t found = text.find(std::string_view(prefix, prefixLength));
        if (found != std::string_view::npos)
            position = path + found + prefixLength;
    }
    while (*position == '/')
        ++position;
    return position;
}

namespace
{
// Where the kept path begins after skipping `count` components from `index`:
// the position of the count-th '/' found from there (or of the last one when
// there are fewer); index - 1 when there is no '/' at or after index.
size_t SkipPathSeparators(const std::string& path, size_t index, int count)
{
    size_t position = path.find('/', index);
    if (position == std::string::npos)
        return std::min(index - 1, path.size());
    // Stops at the last '/' found when the path has fewer than count of them.
    for (int taken = 1; taken < count; ++taken)
    {
        size_t next = path.find('/', position + 1);
        if (next == std::string::npos)
            break;
        position = next;
    }
    return position;
}

void StripPathPrefixes(std::string& path)
{
    if (path.starts_with("//?/"))
    {
        // The index lies one past the first character of the component to skip. '//?/C:/data'
        // searches from 5, finds the '/' at 6 and leaves '/data'; '//?/UNC/server/share/dir'
        // searches from 9, takes the second '/' at 20 and leaves '/dir'.
        size_t index = path.compare(4, 4, "UNC/") == 0 ? 9 : 5;
        int components = path.find(':', 4) != std::string::npos ? 1 : 2;
        path.erase(0, SkipPathSeparators(path, index, components));
    }
    if (path.starts_with("//./"))
        path.erase(0, SkipPathSeparators(path, 5, 1));
    // This test also sees what the earlier strips left. '//server/share/x' loses everything up to
    // its second '/' from index 3, leaving '/x'.
    if (path.starts_with("//"))
        path.erase(0, SkipPathSeparators(path, 3, 2));
}

void CollapseDoubleSlashes(std::string& path)
{
    // Searching again from the same position handles longer runs: '///' becomes '//' and then '/'.
    for (size_t found = path.find("//"); found != std::string::npos; found = path.find("//", found))
        path.erase(found, 1);
}
} // namespace

std::string NormalizePathName(std::string_view source)
{
    std::string path(source);
    std::replace(path.begin(), path.end(), '\\', '/');
    StripPathPrefixes(path);
    // Must follow the prefix stripping, which recognizes prefixes by their leading '//'.
    CollapseDoubleSlashes(path);
    if (path.empty())
        return std::string();
    // Remembered now because splitting drops empty pieces, and with them the trace of a final
    // slash.
    bool endsWithSlash = path.back() == '/';

    std::vector<std::string> pieces = SplitStringByChar(path.data(), path.size(), '/');
    // The index moves on only past a kept name, since an erase shifts the next piece into the
    // current position. Pieces before i are therefore real names that a '..' can cancel.
    for (size_t i = 0; i < pieces.size();)
    {
        if (pieces[i] == ".")
        {
            pieces.erase(pieces.begin() + i);
        }
        else if (pieces[i] == "..")
        {
            // A '..' at the start removes only itself. 'a/../../b' first loses 'a' and '..', then
            // the second '..' at index 0, and ends as 'b'.
            size_t first = i == 0 ? 0 : i - 1;
            pieces.erase(pieces.begin() + first, pieces.begin() + i + 1);
            i = first;
        }
        else
        {
            ++i;
        }
    }

    std::string result;
    for (const std::string& piece : pieces)
    {
        if (!result.empty())
            result += '/';
        result += piece;
    }
    // Without the pieces check, 'a/b/../../' would turn into '/' and no longer be relative.
    if (endsWithSlash && !pieces.empty())
        result += '/';
    return result;
}
