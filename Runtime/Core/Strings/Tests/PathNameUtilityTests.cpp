/*
 * Checks the path functions with literal inputs and exact results, mostly at the edges: empty
 * paths, doubled and trailing slashes, missing extensions and '..' beyond the start.
 * ParentPathName and NormalizePathName use tables of input and expected output, and each failure
 * prints the path it came from.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PathNameUtility, AppendPathNameJoinsWithOneSlash)
{
    EXPECT_EQ("a/b", AppendPathName("a/", "/b"));
    EXPECT_EQ("a/b", AppendPathName("a", "b"));
    EXPECT_EQ("a/b", AppendPathName("a/", "b"));
    EXPECT_EQ("a/b", AppendPathName("a", "/b"));
    EXPECT_EQ("b", AppendPathName("", "b"));
    EXPECT_EQ("a", AppendPathName("a", ""));
    EXPECT_EQ("a//b", AppendPathName("a//", "/b")); // only one slash removed at the seam
}

TEST(PathNameUtility, Extensions)
{
    EXPECT_EQ("gz", GetPathNameExtension("archive.tar.gz"));
    EXPECT_EQ("", GetPathNameExtension("dir.d/file"));
    // The dot is the last character, so nothing follows it.
    EXPECT_EQ("", GetPathNameExtension("file."));
    EXPECT_EQ("dir.d/file", DeletePathNameExtension("dir.d/file"));
    EXPECT_EQ("a/b", DeletePathNameExtension("a/b.c"));
    // A leading dot counts like any other, so the whole name is taken as extension.
    EXPECT_EQ("", DeletePathNameExtension(".hidden"));
    EXPECT_EQ("a.txt", AppendPathNameExtension("a", "txt"));
    EXPECT_EQ("a", AppendPathNameExtension("a", ""));
}

TEST(PathNameUtility, LastComponentAndLeadingSlash)
{
    // A trailing slash leaves an empty last component, unlike ParentPathName, which ignores it.
    EXPECT_EQ("", GetLastPathNameComponent("a/b/"));
    EXPECT_EQ("c", GetLastPathNameComponent("a/b/c"));
    EXPECT_EQ("abc", GetLastPathNameComponent("abc"));
    EXPECT_EQ("a", RemoveLeadingSlash("/a"));
    EXPECT_EQ("//a", RemoveLeadingSlash("//a"));
    EXPECT_EQ("/", RemoveLeadingSlash("/"));
}

TEST(PathNameUtility, ParentPathName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//c", "a"}, {"/c", "/"}, {"//c", "/"}, {"c", ""}, {"/", ""}, {"", ""},
    };
    for (const auto& [path, parent] : cases)
    {
        EXPECT_EQ(parent, ParentPathName(path)) << path;
        // Repeating '/' in the separator list describes the same set, so the result must not
        // change.
        EXPECT_EQ(parent, ParentPathNameBySeparators(path, "//")) << path;
    }
    // Both bytes separate here: the first path is cut at '/', the second at the backslash.
    EXPECT_EQ("a\\b", ParentPathNameBySeparators("a\\b/c", "/\\"));
    EXPECT_EQ("a", ParentPathNameBySeparators("a\\b", "/\\"));
}

TEST(PathNameUtility, SplitDropsEmptyPieces)
{
    const char* text = "/a//b/";
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), SplitStringByChar(text, std::strlen(text), '/'));
    EXPECT_TRUE(SplitStringByChar("///", 3, '/').empty());
    EXPECT_EQ((std::vector<std::string>{"ab"}), SplitStringByChar("ab/c", 2, '/')); // only the given range
}

TEST(PathNameUtility, ConvertBackslashesInPlace)
{
    // An array rather than a pointer to a literal, because the conversion writes into it.
    char text[] = "a\\b\\\\c";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ("a/b//c", text);
}

TEST(PathNameUtility, SkipPathPrefix)
{
    const char* path = "mem://cache/file";
    // After 'mem:' the rest is '//cache/file', and both slashes are skipped too.
    EXPECT_STREQ("cache/file", SkipPathPrefix(path, "mem:", 4, true));
    // 'cache' is not at the start, so the path comes back whole.
    EXPECT_STREQ("mem://cache/file", SkipPathPrefix(path, "cache", 5, true));
    // Found at index 6, the prefix ends at 11, and skipping the '/' there leaves 'file'.
    EXPECT_STREQ("file", SkipPathPrefix(path, "cache", 5, false));
    // Leading slashes go even when the prefix is not found.
    EXPECT_STREQ("x", SkipPathPrefix("//x", "zz", 2, false));
}

TEST(PathNameUtility, NormalizePathName)
{
    // The first rows lose a drive, a share or a device prefix; the backslash row shows that
    // separators are converted before the prefix is looked for. In '/a/./b/../c/' the '.' goes,
    // '..' cancels 'b', and the final slash survives while the leading one does not. Rows that
    // resolve to nothing give an empty text, not '/'.
    const std::pair<const char*, const char*> cases[] = {
        {"//?/C:/data/../file.txt", "file.txt"},
        {"//?/UNC/server/share/dir/x", "dir/x"},
        {"//./PhysicalDrive0/dir/x", "dir/x"},
        {"//server/share/dir/x", "dir/x"},
        {"\\\\server\\share\\x", "x"},
        {"/a/./b/../c/", "a/c/"},
        {"..\\x", "x"},
        {"a/../../b", "b"},
        {"../../etc/passwd", "etc/passwd"},
        {"a/b/../..", ""},
        {"a/b/../../", ""},
        {"a//b", "a/b"},
        {"/", ""},
        {"", ""},
        {"//?/", ""},
        {"//", ""},
    };
    for (const auto& [path, normal] : cases)
        EXPECT_EQ(normal, NormalizePathName(path)) << path;
}
