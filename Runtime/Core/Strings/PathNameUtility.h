#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Paths are byte strings with '/' as the only separator. None of these touch
// the disk or change letter case; all return new strings except
// ConvertBackslashesToSlashes, which works in place.

// Joins with exactly one '/' at the seam; runs of '/' elsewhere stay.
std::string AppendPathName(std::string_view path, std::string_view name);
// path + '.' + extension; the path alone when extension is empty.
std::string AppendPathNameExtension(std::string_view path, std::string_view extension);
// The text after the last '.' of the last component, or empty.
std::string GetPathNameExtension(std::string_view path);
// The path without its extension; unchanged when the last component has no '.'.
std::string DeletePathNameExtension(std::string_view path);
// The text after the last '/'; the whole path when there is none.
std::string GetLastPathNameComponent(std::string_view path);

// The folder part of a path: 'a/b/c/' gives 'a/b', '/c' gives '/', 'c' gives ''.
std::string ParentPathName(std::string_view path);
// ParentPathName where every byte of `separators` counts as a separator.
std::string ParentPathNameBySeparators(std::string_view path, const char* separators);

// Drops a single leading '/' ('/a' gives 'a'; '//a' and '/' stay as they are).
std::string RemoveLeadingSlash(std::string_view path);
// Replaces every '\' of a zero-terminated string with '/', in place.
void ConvertBackslashesToSlashes(char* text);
// The non-empty pieces of [begin, begin + length) between separator bytes.
std::vector<std::string> SplitStringByChar(const char* begin, size_t length, char separator);

// A pointer into `path` past `prefix` (its first prefixLength bytes): at the
// start only, or at its first occurrence anywhere; then past any '/' bytes.
// Without a match, the start of the path (still past leading '/' bytes).
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly);

// A relative canonical form: '\' becomes '/', host and device prefixes
// ("//?/...", "//./...", "//server/share") are stripped, "//" collapses,
// "." and ".." are resolved and never climb above the start.
std::string NormalizePathName(std::string_view path);
