/*
 * Answers path-based file requests by wrapping paths in short-lived FileSystemEntry objects, which
 * the file system binds to the handler that claims them. Queries go straight to the entry, while
 * reads, writes and copies run through a FileAccessor local to the call. Open, read and write
 * failures come back as plain false, without an error code. The global file system must already
 * exist, since both GetFileSystem and the binding of an entry dereference it.
 */
#include "Runtime/Files/FileOperations.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <strings.h>

std::string PathToAbsolute(const char* path)
{
    return GetFileSystem().ToAbsolutePath(path);
}

bool IsAbsoluteFilePath(const char* path)
{
    return GetFileSystem().IsAbsolutePath(path);
}

bool DirectoryExists(const char* path)
{
    return FileSystemEntry(PathToAbsolute(path).c_str()).IsDirectoryCreated();
}

bool FileExists(const char* path)
{
    const FileSystemEntry entry(PathToAbsolute(path).c_str());
    return !entry.IsDirectory() && entry.Exists();
}

bool CreateDirectory(const char* path)
{
    const std::string absolute = PathToAbsolute(path);
    const FileSystemEntry entry(absolute.c_str());
    // A file already at the path gives false without a console line, while an existing folder
    // counts as success.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    PrintConsole("CreateDirectory '%s' failed: %s\n", absolute.c_str(), GetFileSystem().GetLastErrorText().c_str());
    return false;
}

bool DeletePathRecursive(const char* path)
{
    return GetFileSystem().DeletePath(path, true);
}

uint64_t GetFileLength(const char* path)
{
    return FileSystemEntry(path).GetSize();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags)
{
    return FileSystemEntry(path).SetFileFlags(mask, flags);
}

bool IsFileLocked(const char* path)
{
    return FileSystemEntry(path).IsLocked();
}

bool GetFolderContentsAtPath(const char* path, std::set<std::string>& paths)
{
    FileEntryInfoList listing;
    // Filter 0 leaves out no kind of entry. The result is dropped, so the true below does not
    // prove that the folder could be listed.
    GetFileSystem().Enumerate(path, listing, false, 0);
    for (const FileEntryInfo& info : listing)
        paths.insert(info.path);
    return true;
}

bool ReadStringFromFile(std::string& text, const char* path)
{
    const FileSystemEntry entry(path);
    // The size is taken before the open: a file that shrinks afterwards fails the read < size
    // check, and one that grows is cut at this size.
    const uint64_t size = entry.GetSize();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileReadMode))
        return false;
    text.resize(size);
    uint64_t read = 0;
    // An empty file skips the read and succeeds with an empty text.
    const bool ok = size == 0 || accessor.Read(size, text.data(), read);
    accessor.Close();
    if (!ok || read < size)
    {
        text.clear();
        return false;
    }
    return true;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFileReadMode))
        return false;
    uint64_t read = 0;
    // A short read would leave the rest of the buffer as it was.
    const bool ok = accessor.ReadAt(position, size, buffer, read) && read == size;
    accessor.Close();
    return ok;
}

bool WriteBytesToFile(const void* data, uint64_t size, const char* path)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFileWriteMode))
        return false;
    uint64_t written = 0;
    const bool ok = accessor.Write(size, data, written) && written == size;
    // Bytes that a failed close did not flush are not in the file.
    return accessor.Close() && ok;
}

bool MoveFileOrDirectory(const char* from, const char* to)
{
    const std::string parent = ParentPathName(to);
    // An empty parent names no folder to look for, so the move goes ahead without this check.
    if (!parent.empty() && !DirectoryExists(parent.c_str()))
        return false;
    // A rename that changes only letter case, such as "Data" to "data", can find the source itself
    // at the destination on a case-insensitive volume, so it skips the directory check.
    if (strcasecmp(from, to) != 0 && DirectoryExists(to))
        return false;
    FileSystemEntry destination(to);
    return FileSystemEntry(from).Move(destination, kFileMoveBackupDestination);
}

bool CopyFileContents(const FileSystemEntry& source, const FileSystemEntry& destination)
{
    FileAccessor reader;
    FileAccessor writer;
    // The reader opens first, so a source that cannot be opened leaves the destination
    // untruncated.
    if (!reader.Open(source, kFileReadMode) || !writer.Open(destination, kFileWriteMode))
        return false;
    const uint64_t size = reader.GetSize();
    // Opening the writer has already emptied the destination, so an empty source needs only the
    // close.
    if (size == 0)
        return writer.Close();
    // With full reads, 150000 bytes move as 65536, 65536 and 18928. A file below 64 KiB gets a
    // buffer of just its own size.
    const uint64_t chunk = std::min<uint64_t>(size, 65536);
    ScopedTempAllocation scratch(chunk);
    uint8_t* buffer = static_cast<uint8_t*>(scratch.Get());
    for (uint64_t total = 0; total < size;)
    {
        uint64_t read = 0;
        // A source that ends early (it shrank while being copied) must not spin here.
        if (!reader.Read(std::min(chunk, size - total), buffer, read) || read == 0)
        {
            writer.Close();
            return false;
        }
        uint64_t written = 0;
        if (!writer.Write(read, buffer, written) || written != read)
            return false;
        // The count grows by the bytes really moved, so a short read only costs another pass.
        total += written;
    }
    return writer.Close();
}
