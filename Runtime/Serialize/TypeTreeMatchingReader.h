#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/BlockStreamReader.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>
#include <type_traits>

class TypeTreeMatchingReader;

// Reads the current field at its stored position as the stored type and
// writes it to target as the wanted type.
typedef bool (*TypeConverterFunction)(void* target, TypeTreeMatchingReader& reader);

// Reads an object whose stored layout (its stored type tree) differs from the
// one its Serialize declares. Each field the code asks for is found by name
// among the stored fields (or by an old name registered for it) and read at
// its stored position; stored fields nobody asks for are skipped, fields that
// are not stored keep their values, and primitives stored as another type go
// through the registered converters.
class TypeTreeMatchingReader : public TransferBase<TypeTreeMatchingReader>
{
public:
    // BeginField's answers.
    enum FieldMatch
    {
        kFieldConverted = -1,
        kFieldAbsent = 0,
        kFieldMatched = 1,
        // Matched, fixed size and nothing inside aligns: elements lie at computed positions.
        kFieldMatchedFixedSize = 2,
    };

    TypeTreeMatchingReader();
    TypeTreeMatchingReader(const TypeTreeMatchingReader&) = delete;
    TypeTreeMatchingReader& operator=(const TypeTreeMatchingReader&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    // Records the stored root, where the object's data starts and its size;
    // the caller begins the returned stream on the file's cacher.
    BlockStreamReader& Begin(TypeTreeIterator storedRoot, size_t position, size_t byteSize, uint32_t flags,
                             MemoryLabel label);
    size_t End() { return m_Stream.End(); }
    bool HasFailed() const { return m_Stream.HasFailed(); }
    BlockStreamReader& GetStream() { return m_Stream; }

    // Opens the object's root node "Base" and runs its Serialize.
    template<class T>
    void ReadObject(T& object, const char* typeName)
    {
        TypeConverterFunction converter;
        if (BeginField("Base", typeName, &converter, true) == kFieldAbsent)
            return;
        object.Serialize(*this);
        EndField();
    }

    // Every non-zero answer pushes an entry that EndField pops.
    int BeginField(const char* name, const char* typeName, TypeConverterFunction* converter, bool any);
    void EndField();
    // Whether the field asked for last was stored and read: EndField sets it,
    // BeginField clears it. Script fields store a value only when it was read.
    bool DidReadLastField() const { return m_DidReadLastField; }
    // Replaces the type name of the field being read, which scopes the renamed
    // fields of its children (a script behaviour's fields are scoped to its
    // script class). The text is not copied.
    void SetCurrentTypeName(const char* typeName);
    // False when the array is not stored; count keeps its value when the size is not stored.
    bool BeginArray(const char* name, const char* typeName, int32_t& count);
    void EndArray();

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;

    // Moves position past the data of a stored node.
    void AdvancePastNode(TypeTreeIterator node, size_t& position);

    // The open field: its stored node and the position of its data.
    TypeTreeIterator CurrentNode() const { return m_Fields.back().node; }
    size_t CurrentPosition() const { return m_Fields.back().position; }

    // When an array's first "data" element answered kFieldMatchedFixedSize,
    // the others lie at first position + index x its byte size: instead of a
    // search for "data" per element, the open entry is aimed at the next one
    // here and closed once, after the last.
    void MoveOpenElement(size_t position);

    // A value of the current field's stored width at its position, in native byte order.
    template<class T>
    void ReadStoredValue(T& value)
    {
        // Fields read in stored order follow each other: no seek needed.
        const size_t position = CurrentPosition();
        if (m_Stream.Position() != position)
            m_Stream.Seek(position);
        m_Stream.ReadValue(value);
        if (HasFlag(kSerializeSwapBytes))
            SwapEndianBytes(value);
    }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferIfStored(data, name, metaFlags);
    }

    // Transfer that tells whether the field was stored.
    template<class T>
    bool TransferIfStored(T& data, const char* name, uint32_t = 0)
    {
        TypeConverterFunction converter;
        const int match = BeginField(name, SerializeTraits<T>::GetTypeString(), &converter, false);
        if (match == kFieldAbsent)
            return false;
        if (match != kFieldConverted)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndField();
        return true;
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            ReadStoredValue(byte);
            data = byte != 0;
        }
        else
            ReadStoredValue(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data);

    void TransferPPtrInstanceID(InstanceID& instanceID)
    {
        PersistentReference reference{instanceID, 0};
        Transfer(reference.m_FileID, "m_FileID");
        Transfer(reference.m_PathID, "m_PathID");
        instanceID = reference.m_FileID;
        if (HasFlag(kSerializeFileReferences))
            PersistentLocationToInstanceID(reference, instanceID);
    }

    bool ResolvesObjectPointers(bool& onLoadingThread) const
    {
        onLoadingThread = HasFlag(kSerializeObjectLoad) && HasFlag(kSerializeFileReferences);
        return true;
    }

    // Every position comes from the stored tree, padding included.
    void Align() {}

    // count is the stored byte count, 0 when absent or when it cannot fit;
    // the bytes follow at the stream's position.
    bool TypelessDataHeader(int32_t* count, const char* name, uint32_t = 0);
    void TypelessDataBytes(int32_t count, void* data);

private:
    struct FieldEntry
    {
        TypeTreeIterator node;
        const char* typeName;
        size_t position;
        int version;
        // Where the next child search starts: the child found last and its position.
        TypeTreeIterator cursor;
        size_t cursorPosition;
        // The cursor child was read already; outside arrays the search starts after it.
        bool cursorMatched;
    };
    struct ArrayEntry
    {
        int32_t nextIndex;
        int32_t cachedIndex;
        size_t cachedPosition;
    };

    // Scans the children of parent from (child, position) for the name or,
    // when renamed is given, any of its old names.
    bool FindChild(const char* name, const RenamedFieldSet* oldNames, TypeTreeIterator& child, size_t& position);
    // The position of the current array's next element, the first lying at position.
    void SeekArrayElement(TypeTreeIterator element, size_t& position);
    bool IsFixedSize(const TypeTreeNode& node) const;
    // The element count of a stored array at position, bounded by the bytes that remain.
    int32_t ReadArrayCount(size_t position, int32_t elementSize);
    static TypeTreeIterator ArrayElement(TypeTreeIterator array);
    int32_t ElementByteSize(TypeTreeIterator array) const;

    // With the first element's "data" entry open: every element lies at
    // first position + index x element size.
    template<class Element>
    void ReadFixedSizeElements(Element* elements, int32_t count, const char* elementType);

    BlockStreamReader m_Stream;
    MemoryLabel m_Label = kMemDefault;
    TypeTreeIterator m_Root;
    size_t m_BasePosition = 0;
    dynamic_array<FieldEntry> m_Fields;
    dynamic_array<ArrayEntry> m_Arrays;
    size_t m_TypelessPosition = 0;
    bool m_DidReadLastField = false;
};

template<class Container>
void TypeTreeMatchingReader::TransferSTLStyleArray(Container& data)
{
    typedef MutableElementOf<Container> Element;
    int32_t count = int32_t(data.size());
    if (!BeginArray("Array", "Array", count))
        return;
    // Elements of primitive type are converted one by one; any other element
    // is read whatever its stored type name, so renamed structures still match.
    const bool anyType = !std::is_arithmetic_v<Element>;
    const char* elementType = SerializeTraits<Element>::GetTypeString();
    if constexpr (kIsContiguousContainer<Container>)
    {
        PrepareArrayForRead(data, m_Label);
        data.resize(size_t(count));
        TypeConverterFunction converter;
        for (int32_t i = 0; i < count; ++i)
        {
            const int match = BeginField("data", elementType, &converter, anyType);
            if (match == kFieldAbsent)
                break;
            if (match == kFieldMatchedFixedSize && i == 0)
            {
                ReadFixedSizeElements(data.data(), count, elementType);
                break;
            }
            if (match != kFieldConverted)
                SerializeTraits<Element>::Transfer(data[size_t(i)], *this);
            else if (converter != nullptr)
                converter(&data[size_t(i)], *this);
            EndField();
        }
    }
    else
    {
        data.clear();
        TypeConverterFunction converter;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            const int match = BeginField("data", elementType, &converter, anyType);
            if (match == kFieldAbsent)
                break;
            if (match != kFieldConverted)
                SerializeTraits<Element>::Transfer(element, *this);
            else if (converter != nullptr)
                converter(&element, *this);
            EndField();
            data.insert(data.end(), std::move(element));
        }
    }
    EndArray();
}

template<class Element>
void TypeTreeMatchingReader::ReadFixedSizeElements(Element* elements, int32_t count, const char* elementType)
{
    const TypeTreeNode& stored = CurrentNode().Node();
    const size_t first = CurrentPosition();
    if constexpr (SerializeTraits<Element>::kPlainUnit != 0)
    {
        // Stored exactly as the elements lie in memory: all of them in one block.
        if (size_t(stored.m_ByteSize) == sizeof(Element) && strcmp(CurrentNode().Type(), elementType) == 0)
        {
            m_Stream.Seek(first);
            m_Stream.Read(elements, size_t(count) * sizeof(Element));
            if (HasFlag(kSerializeSwapBytes))
                SwapWords(elements, size_t(count) * sizeof(Element), SerializeTraits<Element>::kPlainUnit);
            EndField();
            return;
        }
    }
    // The entry stays open: each element costs no search for "data".
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            MoveOpenElement(first + size_t(i) * size_t(stored.m_ByteSize));
        SerializeTraits<Element>::Transfer(elements[i], *this);
    }
    EndField();
}
