/*
 * Carries out file and folder operations through POSIX calls, C streams and std::filesystem, and
 * turns their failures into managed exceptions. Operations that must succeed pass their managed
 * path through PathText, which yields UTF-8 text, and report a failed system call through ThrowIO.
 * The Exists queries answer false for a null or empty path instead of throwing. FileInfo stores
 * only its path and asks the file system anew on each call, so its answers can change between
 * calls.
 */
#include "Platform/Moxtar/IO.h"

#include "Platform/Moxtar/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace System::IO
{
namespace
{
std::string PathText(String* path)
{
    if (path == nullptr)
        Moxtar::ThrowArgumentNull("path");
    if (path->get_Length() == 0)
        Moxtar::ThrowArgument("The path is empty.");
    return Moxtar::ToUTF8(path);
}

// The error code is a parameter so that callers read errno before the string building here can
// overwrite it.
[[noreturn]] void ThrowIO(const char* what, const std::string& path, int error)
{
    const std::string message = std::string(what) + " '" + path + "': " + std::strerror(error);
    Moxtar::Throw<IOException>(Moxtar::NewString(message.c_str()));
}

// stat follows symbolic links, so a link to a regular file counts. On success the caller can also
// use the filled status, as get_Length does for the size.
bool IsRegularFile(const std::string& path, struct stat& status)
{
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
} // namespace

String* Path::Combine(String* path1, String* path2)
{
    if (path1 == nullptr)
        Moxtar::ThrowArgumentNull("path1");
    if (path2 == nullptr)
        Moxtar::ThrowArgumentNull("path2");
    // A rooted second path replaces the first: "a" and "/b" give "/b".
    if (path1->get_Length() == 0 || (path2->get_Length() > 0 && path2->get_Chars(0) == u'/'))
        return path2;
    // No separator is added here: "a/" and "b" give "a/b", "a" and "" give "a".
    if (path2->get_Length() == 0 || path1->get_Chars(path1->get_Length() - 1) == u'/')
        return String::Concat(path1, path2);
    return String::Concat(path1, u"/"_s, path2);
}

bool Directory::Exists(String* path)
{
    struct stat status;
    return path != nullptr && path->get_Length() > 0 && ::stat(Moxtar::ToUTF8(path).c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

void Directory::CreateDirectory(String* path)
{
    const std::string text = PathText(path);
    std::error_code error;
    std::filesystem::create_directories(text, error);
    // An existing folder is no error. The Exists test catches a path that ended up as something
    // other than a folder, where no error code may be set.
    if (error || !Exists(path))
        ThrowIO("Could not create the folder", text, error ? error.value() : ENOTDIR);
}

bool File::Exists(String* path)
{
    struct stat status;
    return path != nullptr && path->get_Length() > 0 && IsRegularFile(Moxtar::ToUTF8(path), status);
}

Moxtar::Array<uint8_t>* File::ReadAllBytes(String* path)
{
    const std::string text = PathText(path);
    FILE* file = std::fopen(text.c_str(), "rb");
    if (file == nullptr)
        ThrowIO("Could not open", text, errno);
    struct stat status;
    // fstat asks about the opened file, not the path, which may meanwhile name another one. The
    // size limit comes from the array's int32_t length.
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > INT32_MAX)
    {
        std::fclose(file);
        ThrowIO("Could not read", text, EFBIG);
    }
    const int32_t length = static_cast<int32_t>(status.st_size);
    auto* bytes = Moxtar::Array<uint8_t>::New(length);
    const size_t read = length > 0 ? std::fread(bytes->data(), 1, size_t(length), file) : 0;
    // Saved before fclose, which may change errno.
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    // A file that shrank after fstat gives a short read without a stream error, reported as EIO.
    if (read != size_t(length))
        ThrowIO("Could not read", text, error != 0 ? error : EIO);
    return bytes;
}

void File::WriteAllBytes(String* path, Moxtar::Array<uint8_t>* bytes)
{
    const std::string text = PathText(path);
    if (bytes == nullptr)
        Moxtar::ThrowArgumentNull("bytes");
    FILE* file = std::fopen(text.c_str(), "wb");
    if (file == nullptr)
        ThrowIO("Could not create", text, errno);
    const size_t length = size_t(bytes->get_Length());
    // fflush pushes buffered bytes out now, so a full disk shows up while errno still tells the
    // cause.
    const bool written =
        (length == 0 || std::fwrite(bytes->data(), 1, length, file) == length) && std::fflush(file) == 0;
    const int error = errno;
    // fclose stands first so that it runs even after a failed write; the earlier error then takes
    // precedence over its own.
    if (std::fclose(file) != 0 || !written)
        ThrowIO("Could not write", text, written ? errno : error);
}

void File::Move(String* sourceFileName, String* destFileName, bool overwrite)
{
    const std::string source = PathText(sourceFileName);
    const std::string destination = PathText(destFileName);
    struct stat status;
    if (!IsRegularFile(source, status))
        ThrowIO("Could not move", source, ENOENT);
    if (!overwrite && ::stat(destination.c_str(), &status) == 0)
        ThrowIO("Could not move onto", destination, EEXIST);
    // rename replaces an existing file in one step, but fails between different file systems.
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        ThrowIO("Could not move onto", destination, errno);
}

void File::Delete(String* path)
{
    const std::string text = PathText(path);
    // A file that is already missing counts as deleted.
    if (::unlink(text.c_str()) != 0 && errno != ENOENT)
        ThrowIO("Could not delete", text, errno);
}

void FileInfo::_ctor(String* fileName)
{
    // Called only for its checks; the file itself need not exist.
    PathText(fileName);
    m_FullPath = fileName;
}

bool FileInfo::get_Exists()
{
    return File::Exists(m_FullPath);
}

int64_t FileInfo::get_Length()
{
    const std::string text = PathText(m_FullPath);
    struct stat status;
    if (!IsRegularFile(text, status))
        ThrowIO("Could not find the file", text, ENOENT);
    return status.st_size;
}

namespace
{
const auto s_FileInfo = Moxtar::ClassBuilder<FileInfo>(Moxtar::kCoreLibraryName, "System.IO", "FileInfo")
                            .Field("FullPath", &FileInfo::m_FullPath, Moxtar::kFieldFamily)
                            .Method<&FileInfo::get_Exists>("get_Exists")
                            .Method<&FileInfo::get_Length>("get_Length");
} // namespace
} // namespace System::IO
