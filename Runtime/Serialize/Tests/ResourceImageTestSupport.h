#pragma once

#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BinaryObjectReader.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// 4-byte words laid out in either byte order (image contents and stored data).
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, bool bigEndian = false)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
    {
        if (bigEndian)
            word = __builtin_bswap32(word);
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4);
    }
    return bytes;
}

// A resource image loaded whole from a memory file holding the given bytes;
// the file system lives as long as the image.
class TestResourceImage
{
public:
    explicit TestResourceImage(const std::vector<uint8_t>& bytes)
    {
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), kPath));
        m_Image = std::make_unique<ResourceImage>(kPath, false);
    }
    ~TestResourceImage()
    {
        m_Image.reset();
        DestroyFileSystem();
    }
    TestResourceImage(const TestResourceImage&) = delete;
    TestResourceImage& operator=(const TestResourceImage&) = delete;

    const ResourceImage& Image() const { return *m_Image; }
    const uint8_t* Data() const { return m_Image->GetData(); }
    // The image in the default slot, nothing in the others.
    ResourceImageSlots Slots() const
    {
        ResourceImageSlots slots = {};
        slots[kResourceImageDefault] = m_Image.get();
        return slots;
    }

private:
    static constexpr const char* kPath = "mem:/object.assets.res";
    std::unique_ptr<ResourceImage> m_Image;
};

// Reads value from bytes with a binary reader whose stream holds the slots,
// the default slot active for the first array.
template<class Reader, class T>
size_t ReadWithActiveImage(const std::vector<uint8_t>& bytes, T& value, const ResourceImageSlots& slots,
                           uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    Reader reader(flags, kMemTempAlloc, cacher, 0, bytes.size());
    reader.GetStream().SetResourceImages(slots);
    reader.GetStream().SetActiveResourceImage(kResourceImageDefault);
    value.Serialize(reader);
    return reader.End();
}
