/*
 * Implements local file access on top of C streams and POSIX calls. Open stores a FILE* in the
 * entry; the read, write, seek and close methods fetch it back from there and treat a null handle
 * as a closed entry. Reads and writes on an open stream record their outcome as the entry's last
 * error, translated from errno. Queries, deletion, moving and listing work on the entry's path
 * instead and need no open stream. Enumerate supplies the directory listings that Delete and
 * IsLocked walk, and the folder getters build on one another, so overriding one in a subclass
 * shifts those derived from it.
 */
#include "Runtime/Files/LocalFileSystemPosix.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
FILE* GetStream(const FileSystemEntry& entry)
{
    return static_cast<FILE*>(entry.GetFileHandle());
}

bool SeekStream(FILE* stream, uint64_t position)
{
    // Positions past what off_t holds would turn negative; they name no byte of any file.
    return position <= uint64_t(INT64_MAX) && fseeko(stream, off_t(position), SEEK_SET) == 0;
}

// A failed seek must not let a read or write go on at the old position.
bool SeekForAccess(FileSystemEntry& entry, FILE* stream, uint64_t position)
{
    if (SeekStream(stream, position))
        return true;
    // The range check in SeekStream fails without setting errno, and a 0 passed on to
    // FileErrorFromErrno would record the failure as success.
    entry.SetLastError(errno == 0 ? kFileErrorOther : FileErrorFromErrno(errno));
    return false;
}

// Records the outcome of the stream's last read or write in the entry.
bool RecordStreamResult(FileSystemEntry& entry, FILE* stream)
{
    if (ferror(stream))
    {
        entry.SetLastError(FileErrorFromErrno(errno));
        // The stream's error flag is sticky: left set, it would make the next successful access
        // report this old failure again.
        clearerr(stream);
        return false;
    }
    // A short read at the end of the file is no stream error, so it clears the last error like a
    // full one.
    entry.SetLastError(kFileErrorNone);
    return true;
}

// Hidden and visible items have separate filter bits, and an item is tested against its own kind
// only. With just kEnumerateSkipFiles set, "a.txt" is dropped but ".profile" stays, as that one
// needs kEnumerateSkipHiddenFiles or kEnumerateSkipDotNames.
bool ShouldSkip(const FileEntryInfo& info, const char* name, uint32_t filter)
{
    if ((filter & kEnumerateSkipDotNames) != 0 && name[0] == '.')
        return true;
    uint32_t kindBit;
    if (info.isDirectory)
        kindBit = info.isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories;
    else
        kindBit = info.isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles;
    return (filter & kindBit) != 0;
}
} // namespace

// Error numbers without a case of their own, such as ENOSPC, become kFileErrorOther, so a non-zero
// errno never maps to kFileErrorNone.
uint32_t FileErrorFromErrno(int error)
{
    switch (error)
    {
    case 0: return kFileErrorNone;
    case ENOENT: return kFileErrorNotFound;
    case EPERM:
    case EACCES: return kFileErrorAccessDenied;
    case EXDEV: return kFileErrorCrossDevice;
    default: return kFileErrorOther;
    }
}

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, uint32_t mode)
{
    // Indexed by the mode value, so the order must match the mode constants; the range check below
    // has to come before the lookup.
    static const char* const kModeStrings[] = {"rb", "wb", "r+b", "ab"};
    entry.Bind(this, this);
    if (mode > kFileAppendMode)
    {
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    errno = 0;
    FILE* stream = fopen(entry.GetPath(), kModeStrings[mode]);
    // "r+b" keeps the content but fails when the file is missing; "w+b" creates it. If both fail,
    // errno describes the second attempt.
    if (stream == nullptr && mode == kFileReadWriteMode)
        stream = fopen(entry.GetPath(), "w+b");
    // The C standard leaves the first position of an append stream to the implementation; the seek
    // makes GetPosition report the end from the start.
    if (stream != nullptr && mode == kFileAppendMode)
        fseeko(stream, 0, SEEK_END);
    // Stored even when null, so that after a failed open the other methods see a closed entry.
    entry.SetFileHandle(stream);
    entry.SetLastError(stream == nullptr ? FileErrorFromErrno(errno) : kFileErrorNone);
    return stream != nullptr;
}

// Reaching the end of the file is a success here, with read below size or 0, whereas Read reports
// false when it gets nothing. The stream stays behind the last byte read, where a following Read
// goes on.
bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                  uint64_t& read)
{
    read = 0;
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return false;
    if (!SeekForAccess(entry, stream, position))
        return false;
    read = fread(buffer, 1, size, stream);
    return RecordStreamResult(entry, stream);
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& read)
{
    read = 0;
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return false;
    read = fread(buffer, 1, size, stream);
    // Zero bytes without a stream error means the end of the file, or a size of 0; the caller
    // tells it from a failure by the last error being kFileErrorNone.
    return RecordStreamResult(entry, stream) && read > 0;
}

// In append mode the C library puts the bytes at the end of the file whatever position was sought.
bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                                   uint64_t& written)
{
    written = 0;
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return false;
    if (!SeekForAccess(entry, stream, position))
        return false;
    return Write(entry, size, data, written);
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& written)
{
    written = 0;
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return false;
    // Success means that the stream took the bytes. They may still sit in its buffer, so a device
    // error can surface as late as Close.
    written = fwrite(data, 1, size, stream);
    return RecordStreamResult(entry, stream);
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return true;
    // fclose ends the stream's life even when it fails, so the handle is dropped first; a second
    // Close then finds null and returns true.
    entry.SetFileHandle(nullptr);
    entry.SetLastError(kFileErrorNone);
    // fclose writes out what is still buffered, so a failure here can mean lost data from earlier
    // writes that reported success.
    if (fclose(stream) != 0)
    {
        entry.SetLastError(FileErrorFromErrno(errno));
        return false;
    }
    return true;
}

// An origin other than kFileSeekCurrent or kFileSeekEnd counts from the start. The entry's last
// error is left as it was, for success and failure alike.
bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, uint32_t origin)
{
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return false;
    const int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    return fseeko(stream, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::GetPosition(const FileSystemEntry& entry)
{
    FILE* stream = GetStream(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    // ftello gives -1 on failure, which would turn into a huge unsigned position without this
    // check.
    return position < 0 ? 0 : uint64_t(position);
}

// Works through the path, so it also serves entries that are not open. Growing fills with zeros,
// and an open stream keeps its position.
bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, uint64_t length)
{
    // Buffered writes of an open stream would otherwise land after the truncation.
    if (FILE* stream = GetStream(entry))
        fflush(stream);
    return length <= uint64_t(INT64_MAX) && truncate(entry.GetPath(), off_t(length)) == 0;
}

// Asks the file system rather than the stream, so bytes still in the stream's buffer are not
// counted yet. A path that cannot be queried gives 0, the same as an empty file.
uint64_t LocalFileSystemPosix::GetSize(const FileSystemEntry& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return 0;
    return uint64_t(status.st_size);
}

// Looked up on first use and cached. The returned reference outlives the lock, which works because
// a non-empty m_HomeFolder is never changed again; an empty result is looked up anew on the next
// call.
const std::string& LocalFileSystemPosix::GetHomeFolder()
{
    MutexLock lock(m_HomeFolderMutex);
    if (m_HomeFolder.empty())
    {
        // The user database is asked only when HOME is unset; a HOME that is set but empty gives
        // an empty folder.
        if (const char* home = getenv("HOME"))
            m_HomeFolder = home;
        else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            m_HomeFolder = user->pw_dir;
    }
    return m_HomeFolder;
}

std::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    // Only the tilde is cut, so the slash after it does the joining: "~/Docs" with home "/home/u"
    // becomes "/home/u/Docs".
    if (path[0] == '~')
        return GetHomeFolder() + (path + 1);
    return AppendPathName(GetFileSystem().GetCurrentDirectory(), path);
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::InitEntry(FileSystemEntry& entry)
{
    entry.Bind(this, this);
}

// Backslashes count as separators and trailing slashes are dropped first, so "a\b/" gives "a".
// "/usr" gives an empty parent and true. A name without a separator, or "/" alone, gives false and
// leaves parent untouched.
bool LocalFileSystemPosix::GetParentPath(const char* path, std::string& parent)
{
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '\\', '/');
    while (!copy.empty() && copy.back() == '/')
        copy.pop_back();
    const size_t slash = copy.rfind('/');
    if (slash == std::string::npos)
        return false;
    parent = copy.substr(0, slash);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    return FindLastPathComponent(path);
}

// stat follows links, so a link to a folder counts as a directory; callers that must tell the two
// apart ask IsSymLink as well.
bool LocalFileSystemPosix::IsDirectory(const FileSystemEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(const FileSystemEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A path that cannot be queried gives a default DateTime. The time has whole seconds only.
DateTime LocalFileSystemPosix::GetModificationTime(const FileSystemEntry& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return DateTime();
    return DateTime::FromSeconds(status.st_mtime);
}

// A folder counts as locked when something inside it is, and a missing file as not locked. A file
// is tested by trying to take a lock on it through a separate stream.
bool LocalFileSystemPosix::IsLocked(const FileSystemEntry& entry)
{
    if (DirectoryExists(entry.GetPath()))
    {
        FileEntryInfoList listing;
        Enumerate(entry, listing, false, 0);
        // readdir promises no order; sorting makes the items get probed in the same sequence on
        // each call.
        std::sort(listing.begin(), listing.end(),
                  [](const FileEntryInfo& a, const FileEntryInfo& b) { return a.path < b.path; });
        for (const FileEntryInfo& info : listing)
        {
            if (FileSystemEntry(info.path.c_str()).IsLocked())
                return true;
        }
        return false;
    }
    if (!FileExists(entry.GetPath()))
        return false;
    // The probe gets a stream of its own, so the caller's const entry and its handle stay as they
    // are.
    FileSystemEntry probe(entry);
    // A file that exists but cannot be opened for reading is reported as locked.
    if (!Open(probe, kFileReadMode))
        return true;
    const int descriptor = fileno(GetStream(probe));
    // LOCK_NB makes flock fail at once instead of waiting for the holder. Asking for an exclusive
    // lock also detects shared ones.
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(descriptor, LOCK_UN | LOCK_NB);
    Close(probe);
    return locked;
}

// Mode "w" empties a file that already exists.
bool LocalFileSystemPosix::CreateAsFile(const FileSystemEntry& entry)
{
    FILE* stream = fopen(entry.GetPath(), "w");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

// Creates one level only: false when the parent is missing or the path already exists. The process
// umask can narrow the mode further.
bool LocalFileSystemPosix::CreateAsDirectory(const FileSystemEntry& entry)
{
    return mkdir(entry.GetPath(), 0755) == 0;
}

bool LocalFileSystemPosix::Delete(const FileSystemEntry& entry, bool recursive)
{
    // A link is removed itself, whatever it points to.
    if (IsSymLink(entry) || !IsDirectory(entry))
        return unlink(entry.GetPath()) == 0;
    if (recursive)
    {
        FileEntryInfoList listing;
        // The listing is complete before the first removal, so the folder does not change while
        // readdir is walking it.
        Enumerate(entry, listing, false, 0);
        // Results of the single removals are not looked at, because whatever remains makes the
        // final rmdir fail and so decides the answer.
        for (const FileEntryInfo& info : listing)
            FileSystemEntry(info.path.c_str()).Delete(true);
    }
    return rmdir(entry.GetPath()) == 0;
}

bool LocalFileSystemPosix::ResolveLink(const FileSystemEntry& entry, FileSystemEntry& target)
{
    if (!IsSymLink(entry))
        return target.SetPath(entry.GetPath());
    char buffer[1024];
    const ssize_t length = readlink(entry.GetPath(), buffer, sizeof(buffer));
    // readlink adds no terminator and cuts silently. A length of 1024 could be a cut target and
    // would leave no room for the null, so 1023 is the longest accepted.
    if (length < 0 || size_t(length) >= sizeof(buffer))
        return false;
    buffer[length] = '\0';
    return target.SetPath(buffer);
}

bool LocalFileSystemPosix::Copy(FileSystemEntry& source, FileSystemEntry& destination)
{
    return CopyFileContents(source, destination);
}

bool LocalFileSystemPosix::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    const std::string from = ToAbsolutePath(source.GetPath());
    const std::string to = ToAbsolutePath(destination.GetPath());
    const int result = rename(from.c_str(), to.c_str());
    // Only the source entry gets the error. EXDEV becomes kFileErrorCrossDevice, which lets the
    // caller recognise a move between file systems that rename cannot do.
    source.SetLastError(result == 0 ? kFileErrorNone : FileErrorFromErrno(errno));
    return result == 0;
}

// Appends to listing without clearing it, which the recursion relies on; a folder comes before its
// own content. On false, the items gathered so far remain in the listing.
bool LocalFileSystemPosix::Enumerate(const FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive,
                                     uint32_t filter)
{
    DIR* directory = opendir(entry.GetPath());
    if (directory == nullptr)
        return false;
    std::string prefix = entry.GetPath();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    bool complete = true;
    while (const dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        FileEntryInfo info;
        info.path = prefix + name;
        // A cut path would name another file, which a recursive delete would then remove.
        if (info.path.size() >= FileSystemEntry::kPathBufferSize)
        {
            complete = false;
            break;
        }
        struct stat status;
        // A dangling link fails here but is still listed, as lstat below can read the link itself.
        if (stat(info.path.c_str(), &status) == 0)
        {
            info.isDirectory = S_ISDIR(status.st_mode);
            info.modificationTime = DateTime::FromSeconds(status.st_mtime);
        }
        // The link flag needs the link's own status; the followed one never says link.
        info.isSymLink = lstat(info.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        info.isHidden = name[0] == '.';
        // Skipping comes before the recursion, so the content of a filtered folder is left out
        // too.
        if (filter != 0 && ShouldSkip(info, name, filter))
            continue;
        listing.push_back(info);
        // A link to a folder above would make the listing endless.
        if (recursive && info.isDirectory && !info.isSymLink)
        {
            FileSystemEntry child;
            child.ReplacePath(info.path.c_str());
            child.Bind(this, this);
            if (!Enumerate(child, listing, true, filter))
            {
                // One folder that cannot be listed ends the whole walk. Leaving by break, not
                // return, lets closedir run at every level.
                complete = false;
                break;
            }
        }
    }
    closedir(directory);
    return complete;
}

// access follows links, so a dangling link does not exist here although IsSymLink answers true for
// it.
bool LocalFileSystemPosix::Exists(const FileSystemEntry& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}

std::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return ParentPathName(GetApplicationPath());
}

// Resolved through virtual getters: with a contents path of "/app" the data folder is "/app/Data"
// and this one "/app/Data/Managed".
std::string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), "Managed");
}

std::string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathName(GetApplicationContentsPath(), "Data");
}

std::string LocalFileSystemPosix::GetCachesFolder()
{
    const std::string userData = GetUserDataFolder();
    // Without this check an empty user folder would leave "Caches" as a relative path, created
    // wherever the process happens to run.
    if (userData.empty())
        return std::string();
    const std::string caches = AppendPathName(userData, "Caches");
    if (!DirectoryExists(caches.c_str()))
        CreateDirectory(caches.c_str());
    return caches;
}

// Reads HOME on each call and, unlike GetHomeFolder, has no fallback to the user database.
std::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    const std::string folder = AppendPathName(home, ".config/orvex3d");
    if (!DirectoryExists(folder.c_str()))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // Mode 0700 gives access to the owning user alone.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}
