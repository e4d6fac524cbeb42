#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile() = default;

int SerializedFile::InitializeRead(const char*, ResourceImageGroup&& resourceImages, size_t, uint32_t options,
                                   size_t readOffset, int64_t)
{
    m_ResourceImages = std::move(resourceImages);
    m_Options = options;
    m_ReadOffset = readOffset;
    return ReadHeader();
}

int SerializedFile::ReadHeader()
{
    return -1;
}

void SerializedFile::ReadObject(int64_t, int, bool, const TypeTree** storedTree, bool* readConverted, Object&)
{
    *storedTree = nullptr;
    *readConverted = false;
}

const ObjectTableEntry* SerializedFile::FindObjectTableEntry(int64_t localIdentifier) const
{
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
                                  [](const ObjectTableEntry& entry, int64_t id) { return entry.m_LocalIdentifier < id; });
    return found != m_Objects.end() && found->m_LocalIdentifier == localIdentifier ? &*found : nullptr;
}

void SerializedFile::ListLocalIdentifiers(dynamic_array<int64_t>&) const {}

bool SerializedFile::HasObject(int64_t localIdentifier) const
{
    return FindObjectTableEntry(localIdentifier) != nullptr;
}

int SerializedFile::ClassIDOf(int64_t localIdentifier) const
{
    return FindObjectTableEntry(localIdentifier)->m_ClassID;
}

int64_t SerializedFile::HighestLocalIdentifier() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().m_LocalIdentifier;
}

bool SerializedFile::GetObjectInfo(int64_t, int&, PersistentReference&, MemoryLabel&) const
{
    return false;
}

void SerializedFile::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteWithLabel(this, kMemSerialization);
}
