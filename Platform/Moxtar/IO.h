#pragma once

// The files and folders of the base class library: what script code reads
// and writes on the device's file system. Failures raise IOException.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace System::IO
{
class Path : public Object
{
public:
    // The second path when it is absolute, else both joined by one "/".
    static String* Combine(String* path1, String* path2);
};

class Directory : public Object
{
public:
    static bool Exists(String* path);
    // Makes the folder and its missing parents.
    static void CreateDirectory(String* path);
};

class File : public Object
{
public:
    // False for a folder and for a path that names nothing.
    static bool Exists(String* path);
    static Moxtar::Array<uint8_t>* ReadAllBytes(String* path);
    // Creates or truncates the file and writes the bytes.
    static void WriteAllBytes(String* path, Moxtar::Array<uint8_t>* bytes);
    // Renames the file in one step, replacing the destination when asked.
    static void Move(String* sourceFileName, String* destFileName, bool overwrite);
    static void Delete(String* path);
};

// The facts of one file.
class FileInfo : public Object
{
public:
    void _ctor(String* fileName);
    bool get_Exists();
    // Raises IOException when the file does not exist.
    int64_t get_Length();

    String* m_FullPath;
};
} // namespace System::IO
