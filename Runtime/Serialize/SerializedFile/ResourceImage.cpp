/*
 * Loads the companion files that hold a serialized file's bulk data and keeps them in a small
 * owning array indexed by slot. An image does its reading in the constructor and reports no error,
 * so a failed, empty or streamed load all look alike: null data and size 0.
 */
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/FileOperations.h"

#include <utility>

ResourceImage::ResourceImage(const char* path, bool streamed) : m_Path(path), m_Streamed(streamed)
{
    if (streamed)
        return;
    const uint64_t length = GetFileLength(path);
    if (length == 0 || length > SIZE_MAX)
        return;
    m_Data = static_cast<uint8_t*>(AllocateWithLabel(size_t(length), 16, kMemResource));
    if (!ReadFromFile(path, m_Data, 0, length))
    {
        FreeWithLabel(m_Data, kMemResource);
        m_Data = nullptr;
        return;
    }
    // Set after the read has succeeded, so a non-zero size means the buffer is filled.
    m_Size = size_t(length);
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemResource);
}

ResourceImageGroup::~ResourceImageGroup()
{
    Clear();
}

ResourceImageGroup::ResourceImageGroup(ResourceImageGroup&& other) noexcept
{
    *this = std::move(other);
}

ResourceImageGroup& ResourceImageGroup::operator=(ResourceImageGroup&& other) noexcept
{
    if (this != &other)
    {
        Clear();
        // The exchange leaves null in the other group's slots, so its destructor can't free images
        // that now belong here.
        for (int slot = 0; slot < kResourceImageCount; ++slot)
            m_Images[slot] = std::exchange(other.m_Images[slot], nullptr);
    }
    return *this;
}

void ResourceImageGroup::Create(int slot, const char* path, bool streamed)
{
    DeleteWithLabel(m_Images[slot], kMemFile);
    // The slot must lie in 0 to kResourceImageCount - 1.
    m_Images[slot] = NewWithLabel<ResourceImage>(kMemFile, path, streamed);
}

void ResourceImageGroup::Clear()
{
    for (ResourceImage*& image : m_Images)
    {
        DeleteWithLabel(image, kMemFile);
        image = nullptr;
    }
}
