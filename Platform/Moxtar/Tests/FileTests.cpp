/*
 * Runs the script-facing path, file and directory calls against the real file system. The fixture
 * gives each process its own folder under the temporary directory, and In turns a relative name
 * into a script string for a path inside it. Failures are expected to arrive as ManagedException.
 */
#include "Platform/Moxtar/Encoding.h"
#include "Platform/Moxtar/IO.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace TestScripts;
using namespace System::IO;

namespace
{
class Files : public RuntimeTest
{
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_Folder = std::filesystem::temp_directory_path() / ("MoxtarFiles" + std::to_string(::getpid()));
        // Clears what an earlier process with the same ID may have left. The folder is not created
        // here, so a test must make it before it writes.
        std::filesystem::remove_all(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    System::String* In(const char* name) const { return Moxtar::NewString((m_Folder / name).c_str()); }

    std::filesystem::path m_Folder;
};

TEST_F(Files, PathsJoinWithOneSeparator)
{
    EXPECT_EQ(Moxtar::ToUTF8(Path::Combine(u"a"_s, u"b"_s)), "a/b");
    EXPECT_EQ(Moxtar::ToUTF8(Path::Combine(u"a/"_s, u"b"_s)), "a/b");
    // A rooted second part replaces the first.
    EXPECT_EQ(Moxtar::ToUTF8(Path::Combine(u"a"_s, u"/b"_s)), "/b");
    EXPECT_EQ(Moxtar::ToUTF8(Path::Combine(u""_s, u"b"_s)), "b");
}

TEST_F(Files, BytesWrittenMoveAndReadBack)
{
    System::String* sub = In("sub/deeper");
    EXPECT_FALSE(Directory::Exists(sub));
    Directory::CreateDirectory(sub);
    EXPECT_TRUE(Directory::Exists(sub));
    EXPECT_FALSE(File::Exists(sub));

    System::String* temporary = In("sub/deeper/file.tmp");
    System::String* target = In("sub/deeper/file");
    auto* utf8 = System::Text::Encoding::get_UTF8();
    File::WriteAllBytes(target, utf8->GetBytes(u"old"_s));
    File::WriteAllBytes(temporary, utf8->GetBytes(u"grün"_s));
    // Without the overwrite flag a move onto an existing file raises; the same move with the flag
    // replaces the old content.
    EXPECT_THROW(File::Move(temporary, target, false), Moxtar::ManagedException);
    File::Move(temporary, target, true);
    EXPECT_FALSE(File::Exists(temporary));
    auto* info = Moxtar::New<FileInfo>(target);
    // The text has four characters, but ü takes two bytes in UTF-8, which makes 5.
    EXPECT_EQ(info->get_Length(), 5);
    EXPECT_EQ(Moxtar::ToUTF8(utf8->GetString(File::ReadAllBytes(target))), "grün");
    File::Delete(target);
    // Deleting a file that is already gone raises nothing.
    File::Delete(target);
    EXPECT_FALSE(Moxtar::New<FileInfo>(target)->get_Exists());
}

TEST_F(Files, MissingFilesRaiseIOException)
{
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type.
    for (auto call : {+[](System::String* path) { File::ReadAllBytes(path); },
                      +[](System::String* path) { Moxtar::New<FileInfo>(path)->get_Length(); },
                      +[](System::String* path) { File::WriteAllBytes(Path::Combine(path, u"x"_s), nullptr); }})
    {
        try
        {
            call(In("missing"));
            ADD_FAILURE() << "nothing was raised";
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_TRUE(Moxtar::As<IOException>(e.Get()) != nullptr || Moxtar::As<System::ArgumentException>(e.Get()));
        }
    }
}
} // namespace
