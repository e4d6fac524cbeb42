#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The slots of a serialized file's companion images, by the extension the
// companion file adds to the serialized file's path.
enum ResourceImageSlot
{
    kResourceImageGPU = 0,      // ".resG"
    kResourceImageDefault = 1,  // ".res"
    kResourceImageStreamed = 2, // ".resS"
    kResourceImageCount = 3,
};

// A companion file holding bulk data that objects of a serialized file point
// into. A streamed image keeps only its path and its data is read later on
// demand; any other image reads its whole file into memory (label Resource)
// when created.
class ResourceImage
{
public:
    ResourceImage(const char* path, bool streamed);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const std::string& GetPath() const { return m_Path; }
    bool IsStreamed() const { return m_Streamed; }
    // Null when streamed or when the file could not be read.
    const uint8_t* GetData() const { return m_Data; }
    // The bytes held in memory: 0 when streamed or unreadable.
    size_t GetSize() const { return m_Size; }

private:
    std::string m_Path;
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    bool m_Streamed;
};

// The images of one serialized file, one per slot, owned (label File).
class ResourceImageGroup
{
public:
    ResourceImageGroup() = default;
    ~ResourceImageGroup();
    ResourceImageGroup(ResourceImageGroup&& other) noexcept;
    ResourceImageGroup& operator=(ResourceImageGroup&& other) noexcept;
    ResourceImageGroup(const ResourceImageGroup&) = delete;
    ResourceImageGroup& operator=(const ResourceImageGroup&) = delete;

    // Creates the slot's image, replacing the one it held.
    void Create(int slot, const char* path, bool streamed);
    // Null when the slot is empty.
    ResourceImage* Get(int slot) const { return m_Images[slot]; }
    // The kResourceImageCount slots, for the binary readers.
    ResourceImage* const* Images() const { return m_Images; }

private:
    void Clear();

    ResourceImage* m_Images[kResourceImageCount] = {};
};
