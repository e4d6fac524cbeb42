/*
 * Supplies the answers a handler gives for optional operations it does not override: mostly false,
 * meaning unsupported or not so, with the outputs left untouched. It also finds the last component
 * of a path.
 */
#include "Runtime/Files/FileSystemHandler.h"

#include <cstring>

const char* FindLastPathComponent(const char* path)
{
    // A '/' wins even when a backslash comes later: "a/b\c" gives "b\c". A path that ends in '/'
    // gives an empty string.
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool FileSystemHandler::GetParentPath(const char*, std::string&)
{
    return false;
}

const char* FileSystemHandler::GetLastPathComponent(const char*)
{
    // Callers must be ready for null from a handler that does not override this.
    return nullptr;
}

bool FileSystemHandler::IsSymLink(const FileSystemEntry&)
{
    return false;
}

DateTime FileSystemHandler::GetModificationTime(const FileSystemEntry&)
{
    // The all-zero time stands for unknown.
    return DateTime();
}

bool FileSystemHandler::IsLocked(const FileSystemEntry&)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(const FileSystemEntry&, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateAsFile(const FileSystemEntry&)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(const FileSystemEntry& entry)
{
    // Runs the derived handler's Delete and drops its result.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::ResolveLink(const FileSystemEntry&, FileSystemEntry&)
{
    return false;
}

bool FileSystemHandler::Copy(FileSystemEntry&, FileSystemEntry&)
{
    return false;
}

bool FileSystemHandler::Move(FileSystemEntry&, FileSystemEntry&)
{
    return false;
}
