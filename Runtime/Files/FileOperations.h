#pragma once

#include "Runtime/Files/FileSystemEntry.h"

#include <cstdint>
#include <set>
#include <string>

// The process-wide file functions through which the engine reaches files.

std::string PathToAbsolute(const char* path);
bool IsAbsoluteFilePath(const char* path);
bool DirectoryExists(const char* path);
// False for a directory.
bool FileExists(const char* path);
// Prints a console line when the folder cannot be created.
bool CreateDirectory(const char* path);
bool DeletePathRecursive(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags);
bool IsFileLocked(const char* path);
// Inserts the folder's direct children; always true.
bool GetFolderContentsAtPath(const char* path, std::set<std::string>& paths);
// Reads a whole file; on failure the text is cleared (or left as it was when
// the file cannot be opened) and the answer is false.
bool ReadStringFromFile(std::string& text, const char* path);
// True only when all size bytes at position were read.
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);
// Truncates, then writes; true only when all bytes were written.
bool WriteBytesToFile(const void* data, uint64_t size, const char* path);
// Refuses when the destination's folder is missing, or when the destination is an
// existing directory not the source itself in another letter case; an existing
// destination file is kept as "<to>.bak" until the move has succeeded.
bool MoveFileOrDirectory(const char* from, const char* to);

// Copies a file's bytes through one buffer of at most 64 KiB, between any two handlers.
bool CopyFileContents(const FileSystemEntry& source, const FileSystemEntry& destination);
