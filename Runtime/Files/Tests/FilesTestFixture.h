/*
 * Gives file tests a global file system and a temporary folder of their own, both set up before
 * and torn down after each test. The helpers read and write through the standard library, so a
 * test can check the code under test against what is really on disk.
 */
#pragma once

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh file system per test and a fresh temporary folder that is removed afterwards.
class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/orvex-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Temp = pattern;
    }

    void TearDown() override
    {
        std::filesystem::remove_all(m_Temp);
        DestroyFileSystem();
    }

    std::string TempPath(const std::string& name) const { return m_Temp + "/" + name; }

    static void WriteText(const std::string& path, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // on return.
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    static MemoryFileSystem& MountMemory() { return GetFileSystem().MountMemoryFileSystem(); }

    std::string m_Temp;
};
