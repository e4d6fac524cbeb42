#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An object with one 4-byte field: small enough to spell out its bytes and its
// type tree by hand in file fixtures.
class TinyObject : public Object
{
public:
    static constexpr int kClassID = 302;
    static constexpr int kBaseClassID = Object::kClassID;
    static constexpr const char* kClassName = "TinyObject";
    static constexpr bool kIsAbstract = false;

    explicit TinyObject(MemoryLabel label) : Object(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    // Stands in for a script's name in messages about behaviours.
    const char* GetName() const override { return kClassName; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }

    int32_t m_Value = 0;
};

// Stands in for a script-backed object: one class whose stored layout
// depends on the "script" it names. Script 0 is none (the class's own layout);
// script 1 adds "m_First", script 2 "m_Second" and "m_Third". The script is
// stored first, so a read knows the layout of what follows.
class ScriptedObject : public Object
{
public:
    static constexpr int kClassID = 303;
    static constexpr int kBaseClassID = Object::kClassID;
    static constexpr const char* kClassName = "ScriptedObject";
    static constexpr bool kIsAbstract = false;

    explicit ScriptedObject(MemoryLabel label) : Object(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    // Bytes 16 * script + 0 ... 16 * script + 15.
    bool GetSerializedScriptHash(Hash128& hash) const override
    {
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = uint8_t(16 * m_Script + i);
        return m_Script != 0;
    }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Value, "m_Value");
        if (m_Script == 1)
            transfer.Transfer(m_Extra[0], "m_First");
        if (m_Script == 2)
        {
            transfer.Transfer(m_Extra[0], "m_Second");
            transfer.Transfer(m_Extra[1], "m_Third");
        }
    }

    int32_t m_Script = 0;
    int32_t m_Value = 0;
    int32_t m_Extra[2] = {};
};

// Serialized files opened from memory files ("mem:" paths) through the real
// file cacher; every file opened is released at the end of the test.
class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        for (SerializedFile* file : m_Files)
            file->Release();
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }

    // Opens bytes as a file of its own (an open file cannot be rewritten); the
    // result of InitializeRead is in m_Result, the path in m_Path.
    SerializedFile& Open(const std::vector<uint8_t>& bytes, uint32_t options = 0, size_t readOffset = 0,
                         int64_t length = -1)
    {
        m_Path = "mem:/test" + std::to_string(m_Files.size()) + ".assets";
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), m_Path.c_str()));
        SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
        m_Files.push_back(file);
        m_Result = file->InitializeRead(m_Path.c_str(), ResourceImageGroup(), 7168, options, readOffset, length);
        return *file;
    }

    // Reads the object with the given identifier into a TinyObject.
    int32_t ReadTinyValue(SerializedFile& file, int64_t localIdentifier, bool* converted = nullptr)
    {
        ScopedObject<TinyObject> object;
        const TypeTree* tree = nullptr;
        bool readConverted = false;
        file.ReadObject(localIdentifier, 1, true, &tree, &readConverted, *object);
        if (converted != nullptr)
            *converted = readConverted;
        return object->m_Value;
    }

    int m_Result = -2;
    std::string m_Path;
    std::vector<SerializedFile*> m_Files;
};
