#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/BlockStreamWriter.h"
#include "Runtime/Serialize/TransferBase.h"

// Stores the references of one writer in file form in place of the persistent
// manager, so that a writer can resolve references without changing
// global state. position is where the reference's file ID starts in the stream.
class PersistentReferenceResolver
{
public:
    virtual void ResolveReference(InstanceID instanceID, size_t position, int32_t& fileID, int64_t& pathID) = 0;

protected:
    ~PersistentReferenceResolver() = default;
};

// Appends each field's bytes, native byte order, to a block stream.
class BinaryObjectWriter : public TransferBase<BinaryObjectWriter>
{
public:
    BinaryObjectWriter(uint32_t flags, CacheWriterBase& cacheWriter) : TransferBase(flags)
    {
        m_Stream.Begin(cacheWriter);
    }
    BinaryObjectWriter(const BinaryObjectWriter&) = delete;
    BinaryObjectWriter& operator=(const BinaryObjectWriter&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    // Flushes the last block; the stream's length is the position reached.
    bool End() { return m_Stream.End(); }
    size_t Position() const { return m_Stream.Position(); }
    // Used for references in file form while set; the caller keeps it alive.
    void SetReferenceResolver(PersistentReferenceResolver* resolver) { m_Resolver = resolver; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            m_Stream.WriteValue(uint8_t(data ? 1 : 0));
        else
            m_Stream.WriteValue(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        int32_t count = int32_t(data.size());
        m_Stream.WriteValue(count);
        if constexpr (kIsPlainArray<Container>)
            m_Stream.Write(data.data(), data.size() * sizeof(typename Container::value_type));
        else
        {
            // Set elements are const; the writer only reads them.
            for (const auto& element : data)
                Transfer(const_cast<typename Container::value_type&>(element), "data");
        }
    }

    void TransferPPtrInstanceID(InstanceID& instanceID)
    {
        PersistentReference reference{instanceID, 0};
        if (HasFlag(kSerializeFileReferences) && m_Resolver != nullptr)
            m_Resolver->ResolveReference(instanceID, m_Stream.Position(), reference.m_FileID, reference.m_PathID);
        else if (HasFlag(kSerializeFileReferences))
            InstanceIDToPersistentLocation(instanceID, reference);
        m_Stream.WriteValue(reference.m_FileID);
        m_Stream.WriteValue(reference.m_PathID);
    }

    bool ResolvesObjectPointers(bool&) const { return false; }

    void Align() { m_Stream.Align(); }

    void TypelessDataHeader(int32_t* count, const char*, uint32_t = 0) { m_Stream.WriteValue(*count); }
    void TypelessDataBytes(int32_t count, const void* data)
    {
        m_Stream.Write(data, size_t(count));
        Align();
    }

private:
    BlockStreamWriter m_Stream;
    PersistentReferenceResolver* m_Resolver = nullptr;
};
