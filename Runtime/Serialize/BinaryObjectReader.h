#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/BlockStreamReader.h"
#include "Runtime/Serialize/TransferBase.h"

#include <cstdint>
#include <type_traits>

// Reads each field's bytes from a block stream, in the order the writer wrote
// them. With kSwap every 2-, 4- and 8-byte value is reversed after reading.
// Counts read from the stream are checked against the bytes that remain
// before any container grows; a count that cannot fit fails the stream.
template<class Derived, bool kSwap>
class BinaryObjectReaderBase : public TransferBase<Derived>
{
public:
    BinaryObjectReaderBase(uint32_t flags, MemoryLabel label, CacheReaderBase& cacher, size_t start, size_t size)
        : TransferBase<Derived>(flags), m_Label(label)
    {
        m_Stream.Begin(cacher, start, size);
    }
    BinaryObjectReaderBase(const BinaryObjectReaderBase&) = delete;
    BinaryObjectReaderBase& operator=(const BinaryObjectReaderBase&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    // The position reached; the caller compares it with the object's stored size.
    size_t End() { return m_Stream.End(); }
    bool HasFailed() const { return m_Stream.HasFailed(); }
    BlockStreamReader& GetStream() { return m_Stream; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, this->Self());
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            m_Stream.ReadValue(byte);
            data = byte != 0;
        }
        else
        {
            m_Stream.ReadValue(data);
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef MutableElementOf<Container> Element;
        if constexpr (kIsPlainArray<Container>)
        {
            if (ReadArrayFromResourceImage(data, SerializeTraits<Element>::kPlainUnit))
                return;
        }
        int32_t count;
        TransferBasicData(count);
        const size_t elementSize = kIsPlainArray<Container> ? sizeof(Element) : 1;
        if (!m_Stream.CheckCount(count, elementSize))
            count = 0;
        if constexpr (kIsContiguousContainer<Container>)
        {
            PrepareArrayForRead(data, m_Label);
            data.resize(size_t(count));
            if constexpr (kIsPlainArray<Container>)
                ReadDirect(data.data(), size_t(count) * sizeof(Element), SerializeTraits<Element>::kPlainUnit);
            else
            {
                for (Element& element : data)
                    Transfer(element, "data");
            }
        }
        else
        {
            data.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                Element element{};
                Transfer(element, "data");
                data.insert(data.end(), std::move(element));
            }
        }
    }

    // While the stream has an active resource image: reads the element count
    // and the byte offset of the elements in that image, which the array then
    // shows without copying and without owning them; the image is deactivated.
    // The elements' stored bytes are their memory, in words of unit bytes.
    // A copy is made where the array cannot show foreign memory (other
    // containers), where the bytes are in the other byte order, or where they
    // are not aligned for the element type. False when no image is active.
    template<class Container>
    bool ReadArrayFromResourceImage(Container& data, size_t unit)
    {
        typedef typename Container::value_type Element;
        static_assert(std::is_trivially_copyable_v<Element>, "image bytes become the elements as they lie");
        if (!m_Stream.HasActiveResourceImage())
            return false;
        int32_t count;
        int32_t offset;
        TransferBasicData(count);
        TransferBasicData(offset);
        // A negative count or offset lies nowhere in the image.
        const uint8_t* bytes = m_Stream.ResourceImageData(offset < 0 ? SIZE_MAX : size_t(offset),
                                                          count < 0 ? SIZE_MAX : size_t(count) * sizeof(Element));
        m_Stream.ClearActiveResourceImage();
        PrepareArrayForRead(data, m_Label);
        data.clear();
        if (bytes == nullptr || count == 0)
            return true;
        if constexpr (std::is_same_v<Container, dynamic_array<Element>> && !kSwap)
        {
            if (reinterpret_cast<uintptr_t>(bytes) % alignof(Element) == 0)
            {
                Element* elements = reinterpret_cast<Element*>(const_cast<uint8_t*>(bytes));
                data.assign_external(elements, elements + count);
                return true;
            }
        }
        data.resize(size_t(count));
        memcpy(data.data(), bytes, size_t(count) * sizeof(Element));
        if constexpr (kSwap)
            SwapWords(data.data(), size_t(count) * sizeof(Element), unit);
        return true;
    }

    // A block of plain values straight into place.
    void ReadDirect(void* data, size_t size, size_t unit)
    {
        m_Stream.Read(data, size);
        if constexpr (kSwap)
            SwapWords(data, size, unit);
    }

    void TransferPPtrInstanceID(InstanceID& instanceID)
    {
        PersistentReference reference;
        TransferBasicData(reference.m_FileID);
        TransferBasicData(reference.m_PathID);
        instanceID = reference.m_FileID;
        if (this->HasFlag(kSerializeFileReferences))
            PersistentLocationToInstanceID(reference, instanceID);
    }

    bool ResolvesObjectPointers(bool& onLoadingThread) const
    {
        onLoadingThread = this->HasFlag(kSerializeObjectLoad) && this->HasFlag(kSerializeFileReferences);
        return true;
    }

    void Align() { m_Stream.Align(); }

    // count is 0 when the stored count cannot fit in what remains.
    void TypelessDataHeader(int32_t* count, const char*, uint32_t = 0)
    {
        TransferBasicData(*count);
        if (!m_Stream.CheckCount(*count, 1))
            *count = 0;
    }
    // Without a target the bytes are skipped.
    void TypelessDataBytes(int32_t count, void* data)
    {
        if (data != nullptr)
            m_Stream.Read(data, size_t(count));
        else
            m_Stream.Skip(size_t(count));
        Align();
    }

private:
    MemoryLabel m_Label;
    BlockStreamReader m_Stream;
};

class BinaryObjectReader : public BinaryObjectReaderBase<BinaryObjectReader, false>
{
public:
    using BinaryObjectReaderBase::BinaryObjectReaderBase;
};

// Reads data stored in the other byte order. Single bytes and Hash128 values stay as stored.
class SwappedBinaryObjectReader : public BinaryObjectReaderBase<SwappedBinaryObjectReader, true>
{
public:
    using BinaryObjectReaderBase::BinaryObjectReaderBase;
};
