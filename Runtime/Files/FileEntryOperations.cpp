/*
 * Implements the entry operations that need a handler, and builds copying and moving between
 * handlers from them. Move first tries the handler's own move and, when that cannot cross devices,
 * copies the data and then deletes the source. A destination can be set aside as a backup
 * meanwhile. Steps that fail part way are followed by an attempt to undo them, and a failed undo
 * is reported with the paths involved.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstdio>
#include <string>

namespace
{
void ReportMovePaths(const char* format, const char* from, const char* to, int mode, const char* backup = nullptr)
{
    // The first call only measures and the second writes. The length excludes the terminating
    // zero, hence the + 1, which lands on the string's own terminator. A format with two
    // placeholders ignores the surplus backup argument.
    const int length = snprintf(nullptr, 0, format, from, to, backup);
    std::string message(size_t(length), '\0');
    snprintf(message.data(), message.size() + 1, format, from, to, backup);
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, mode);
}

void ReportCleanupFailure(const FileSystemEntry& source, const FileSystemEntry& destination)
{
    ReportMovePaths("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
                    source.GetPath(), destination.GetPath(), kLogModeError);
}

void ReportRollbackFailure(const FileSystemEntry& source, const FileSystemEntry& destination, const char* backup)
{
    ReportMovePaths("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is "
                    "located at '%s'",
                    source.GetPath(), destination.GetPath(), kLogModeError | kLogModeFatal, backup);
}
} // namespace

// An entry without a handler answers false here and in the similar queries below.
bool FileSystemEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool FileSystemEntry::IsDirectory() const
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this);
}

bool FileSystemEntry::IsLocked() const
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

bool FileSystemEntry::IsDirectoryCreated() const
{
    return IsDirectory() && Exists();
}

uint64_t FileSystemEntry::GetSize() const
{
    return m_AccessorHandler == nullptr ? 0 : m_AccessorHandler->GetSize(*this);
}

bool FileSystemEntry::CreateAsDirectory() const
{
    return m_Handler != nullptr && m_Handler->CreateAsDirectory(*this);
}

bool FileSystemEntry::SetFileFlags(uint32_t mask, uint32_t flags) const
{
    return m_Handler != nullptr && m_Handler->SetFileFlags(*this, mask, flags);
}

// Both pointers must match before one handler is trusted to copy or move between the two entries
// by itself.
bool FileSystemEntry::SameHandlers(const FileSystemEntry& other) const
{
    return m_Handler == other.m_Handler && m_AccessorHandler == other.m_AccessorHandler;
}

bool FileSystemEntry::Delete(bool recursive)
{
    if (m_Handler == nullptr)
        return false;
    const bool result = m_Handler->Delete(*this, recursive);
    FileSystem& fileSystem = GetFileSystem();
    // Deleting a memory file may have removed the last one, so the memory file system gets a
    // chance to unmount; this happens whatever the result was.
    if (m_Handler == &fileSystem.GetMemoryFileSystem())
        fileSystem.UnmountMemoryFileSystemIfEmpty();
    return result;
}

bool FileSystemEntry::Copy(FileSystemEntry& destination, uint32_t flags)
{
    if (m_Handler == nullptr || destination.m_Handler == nullptr)
        return false;
    // The result is ignored because the destination need not exist. The old content goes before
    // anything is copied, so a later failure does not bring it back.
    if ((flags & kFileMoveReplaceDestination) != 0)
        destination.m_Handler->Delete(destination, true);
    if (IsDirectory())
    {
        destination.CreateAsDirectory();
        FileEntryInfoList listing;
        m_Handler->Enumerate(*this, listing, false, 0);
        for (const FileEntryInfo& info : listing)
        {
            FileSystemEntry member(info.path.c_str());
            // Each member keeps its file name under the new directory: a member f.txt copied to
            // directory b becomes f.txt inside b. Nested directories are handled by the recursive
            // Copy, and the first failure stops the loop with earlier members already copied.
            FileSystemEntry target(AppendPathName(destination.m_Path, member.GetFileName()).c_str());
            if (!member.Copy(target, kFileMoveReplaceDestination))
                return false;
        }
        return true;
    }
    if (SameHandlers(destination))
        return m_Handler->Copy(*this, destination);
    return CopyFileContents(*this, destination);
}

bool FileSystemEntry::Move(FileSystemEntry& destination, uint32_t flags)
{
    if (m_Handler == nullptr || destination.m_Handler == nullptr)
        return false;
    if (SameHandlers(destination))
    {
        if (m_Handler->Move(*this, destination))
            return true;
        // Only a cross-device error leads on to copying; another error would likely be hit again,
        // so the move ends with source and destination not copied.
        if (m_LastError != kFileErrorCrossDevice)
            return false;
    }
    else
        m_LastError = kFileErrorCrossDevice;

    FileSystemEntry backup;
    // The mask test needs the backup flag set and the replace flag clear, so passing both keeps no
    // backup. Nor is one made when there is no destination yet.
    const bool keepBackup =
        (flags & (kFileMoveReplaceDestination | kFileMoveBackupDestination)) == kFileMoveBackupDestination &&
        destination.m_Handler->Exists(destination);
    if (keepBackup)
    {
        // An over-long backup path is refused rather than cut, which could make it
        // name the destination itself and lose it when the backup is deleted.
        const std::string backupPath = AppendPathNameExtension(destination.m_Path, "bak");
        // The backup must share the destination's handlers, because that handler's Move has to
        // carry the file there and, after a failure, back again.
        if (!backup.SetPath(backupPath.c_str()) || !backup.SameHandlers(destination))
        {
            destination.m_LastError = kFileErrorCrossDevice;
            return false;
        }
        if (!destination.m_Handler->Move(destination, backup))
            return false;
        backup.SetFileFlags(kFileFlagDontBackup | kFileFlagHidden | kFileFlagTemporary,
                            kFileFlagDontBackup | kFileFlagHidden);
    }

    if (MoveByCopy(destination, flags))
    {
        // The data has already arrived, so a backup that cannot be deleted is reported but the
        // move still succeeds.
        if (keepBackup && !backup.Delete(true))
            ReportMovePaths("Unable to delete backup after file move operation from '%s' to '%s'.", m_Path,
                            destination.m_Path, kLogModeError);
        return true;
    }
    if (keepBackup && !(backup.SameHandlers(destination) && backup.m_Handler->Move(backup, destination)))
        ReportRollbackFailure(*this, destination, backup.m_Path);
    return false;
}

// The source is deleted only after the whole copy succeeded. If a file cannot be deleted, the copy
// is removed instead, so that the data does not end up in both places.
bool FileSystemEntry::MoveByCopy(FileSystemEntry& destination, uint32_t flags)
{
    if (!Copy(destination, flags))
    {
        // A copy that failed before creating anything leaves nothing to clean up.
        if (destination.Exists() && !destination.Delete(true))
            ReportCleanupFailure(*this, destination);
        return false;
    }
    if (m_Handler == nullptr || !IsDirectory())
    {
        if (Delete(false))
            return true;
        if (!destination.Delete(false))
            ReportCleanupFailure(*this, destination);
        return false;
    }
    return MoveDirectoryAside(destination);
}

// A recursive delete can stop half way and leave a damaged source, so the directory is first
// renamed with a "tmp" extension. If the rename fails, the source is still whole and the copy is
// dropped.
bool FileSystemEntry::MoveDirectoryAside(FileSystemEntry& destination)
{
    FileSystemEntry temporary;
    const std::string temporaryPath = AppendPathNameExtension(m_Path, "tmp");
    bool movedAside = false;
    if (!temporary.SetPath(temporaryPath.c_str()) || !SameHandlers(temporary))
        m_LastError = kFileErrorCrossDevice;
    else
        movedAside = m_Handler->Move(*this, temporary);
    if (!movedAside)
    {
        if (!destination.Delete(true))
            ReportCleanupFailure(*this, destination);
        return false;
    }
    if (temporary.Delete(true))
        return true;
    // The renamed source may be partly deleted by now, so the original path is rebuilt from the
    // complete copy at the destination. If that fails too, the report names the destination as the
    // place of the data. The move counts as failed either way.
    if (!destination.Copy(*this, 0))
        ReportRollbackFailure(*this, destination, destination.m_Path);
    return false;
}
