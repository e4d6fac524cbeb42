/*
 * Reads an object through the type tree it was stored with, matching the fields a class asks for
 * by name and working out where each lies in the data. A stack of open fields holds their nodes,
 * positions and a cursor at the last matched child, so that requests in stored order need no new
 * search from the start. A second stack counts the elements of open arrays. Begin sets the root
 * and must come before the first BeginField. A field that was found must be closed by EndField, an
 * absent one must not.
 */
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

#include <algorithm>

namespace
{
constexpr size_t kInitialStackCapacity = 64;
// Above any index an element can have, so the cache test in SeekArrayElement fails until a first
// walk has filled the cache.
constexpr int32_t kNoCachedIndex = 0x7FFFFFFF;

bool NamedAs(TypeTreeIterator child, const char* name, const RenamedFieldSet* renamed)
{
    const char* stored = child.Name();
    return strcmp(stored, name) == 0 || (renamed != nullptr && renamed->count(stored) != 0);
}
} // namespace

TypeTreeMatchingReader::TypeTreeMatchingReader()
    : TransferBase(kSerializeNoFlags), m_Fields(kMemTempAlloc), m_Arrays(kMemTempAlloc)
{
    m_Fields.reserve(kInitialStackCapacity);
    m_Arrays.reserve(kInitialStackCapacity);
}

// The object's byte count bounds the stream the caller begins, which checks every read.
BlockStreamReader& TypeTreeMatchingReader::Begin(TypeTreeIterator storedRoot, size_t position, size_t /*byteSize*/,
                                                 uint32_t flags, MemoryLabel label)
{
    m_Root = storedRoot;
    m_BasePosition = position;
    m_Flags = flags;
    m_Label = label;
    // BeginField takes an empty stack to mean the root, so leftovers would turn the next root into
    // a child lookup.
    m_Fields.clear();
    m_Arrays.clear();
    return m_Stream;
}

bool TypeTreeMatchingReader::IsFixedSize(const TypeTreeNode& node) const
{
    // Padding depends on the position, so a node with it cannot be skipped by its size alone or
    // located by multiplying with an index.
    return node.m_ByteSize != -1 && (node.m_MetaFlag & (kMetaAlignAfter | kMetaAnyChildAligns)) == 0;
}

// The element node "data", the second child; the end iterator when a damaged tree lacks it.
TypeTreeIterator TypeTreeMatchingReader::ArrayElement(TypeTreeIterator array)
{
    const TypeTreeIterator size = array.FirstChild();
    return size.IsEnd() ? size : size.NextSibling();
}

int32_t TypeTreeMatchingReader::ElementByteSize(TypeTreeIterator array) const
{
    const TypeTreeIterator element = ArrayElement(array);
    return element.IsEnd() || !IsFixedSize(element.Node()) ? -1 : element.Node().m_ByteSize;
}

int32_t TypeTreeMatchingReader::ReadArrayCount(size_t position, int32_t elementSize)
{
    int32_t count = 0;
    m_Stream.ReadAt(count, position);
    if (HasFlag(kSerializeSwapBytes))
        SwapEndianBytes(count);
    // Every element counts as at least one byte, so that no count can ask
    // for more elements than there are bytes left.
    if (!m_Stream.CheckCount(count, size_t(std::max(elementSize, 1))))
        return 0;
    return count;
}

void TypeTreeMatchingReader::AdvancePastNode(TypeTreeIterator node, size_t& position)
{
    const TypeTreeNode& record = node.Node();
    if (m_Stream.HasFailed())
        return;
    // A known size is enough unless padding lies inside the node; padding after it is added at the
    // end. An aligned array at 12 with three one-byte elements ends at 12 + 4 + 3 = 19, which is
    // then rounded up to 20.
    if (record.m_ByteSize != -1 && (record.m_MetaFlag & kMetaAnyChildAligns) == 0)
        position += size_t(record.m_ByteSize);
    else if (record.m_IsArray)
    {
        const int32_t elementSize = ElementByteSize(node);
        const int32_t count = ReadArrayCount(position, elementSize);
        position += 4;
        if (elementSize >= 0)
            position += size_t(count) * size_t(elementSize);
        else if (const TypeTreeIterator element = ArrayElement(node); !element.IsEnd())
        {
            for (int32_t i = 0; i < count && !m_Stream.HasFailed(); ++i)
                AdvancePastNode(element, position);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            AdvancePastNode(child, position);
    }
    if (record.m_MetaFlag & kMetaAlignAfter)
        position = (position + 3) & ~size_t(3);
}

bool TypeTreeMatchingReader::FindChild(const char* name, const RenamedFieldSet* oldNames, TypeTreeIterator& child,
                                       size_t& position)
{
    for (; !child.IsEnd() && !m_Stream.HasFailed(); child = child.NextSibling())
    {
        if (NamedAs(child, name, oldNames))
            return true;
        AdvancePastNode(child, position);
    }
    return false;
}

void TypeTreeMatchingReader::SeekArrayElement(TypeTreeIterator element, size_t& position)
{
    ArrayEntry& array = m_Arrays.back();
    const int32_t index = array.nextIndex++;
    // The position arrives as that of element 0. With 12-byte elements starting at 104, index 2
    // lies at 128.
    if (IsFixedSize(element.Node()))
    {
        position += size_t(index) * size_t(element.Node().m_ByteSize);
        return;
    }
    int32_t at = 0;
    // Elements of varying size can only be found by walking. Resuming at the last one found avoids
    // crossing the earlier ones again.
    if (array.cachedIndex <= index)
    {
        at = array.cachedIndex;
        position = array.cachedPosition;
    }
    for (; at < index && !m_Stream.HasFailed(); ++at)
        AdvancePastNode(element, position);
    array.cachedIndex = index;
    array.cachedPosition = position;
}

int TypeTreeMatchingReader::BeginField(const char* name, const char* typeName, TypeConverterFunction* converter,
                                       bool any)
{
    *converter = nullptr;
    m_DidReadLastField = false;
    if (m_Fields.empty())
    {
        if (strcmp(name, m_Root.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name ()");
        m_Fields.push_back({m_Root, typeName, m_BasePosition, 1, m_Root.FirstChild(), m_BasePosition, false});
        return kFieldMatched;
    }

    // Pushing to m_Fields can move the entries, so this reference must not be used after the push
    // below.
    FieldEntry& parent = m_Fields.back();
    const bool inArray = parent.node.Node().m_IsArray != 0;
    TypeTreeIterator match = parent.cursor;
    size_t position = parent.cursorPosition;
    // Fields are usually asked for in stored order: the next one follows the last match.
    if (parent.cursorMatched && !inArray)
    {
        AdvancePastNode(match, position);
        match = match.NextSibling();
    }
    if (!FindChild(name, nullptr, match, position))
    {
        // Second try from the first child, for fields asked for out of order or stored under an
        // old name. The cursor moves only on success, so an absent field does not disturb the next
        // request.
        const RenamedFieldSet* renamed = FindRenamedFields(parent.typeName, name);
        match = parent.node.FirstChild();
        position = parent.position;
        if (!FindChild(name, renamed, match, position))
            return kFieldAbsent;
    }
    parent.cursor = match;
    // Saved before SeekArrayElement changes the position, so an array's cursor stays at its first
    // element for later requests.
    parent.cursorPosition = position;
    parent.cursorMatched = true;

    if (inArray && !(match == parent.node.FirstChild()))
    {
        // An array node opened by BeginField alone has no element counter.
        if (m_Arrays.empty())
            return kFieldAbsent;
        SeekArrayElement(match, position);
    }
    m_Fields.push_back({match, typeName, position, 1, match.FirstChild(), position, false});

    if (any || strcmp(match.Type(), typeName) == 0)
        return IsFixedSize(match.Node()) ? kFieldMatchedFixedSize : kFieldMatched;
    *converter = FindTypeConverter(match.Type(), typeName);
    // The field stays open even when no converter was found, so the caller has to close it either
    // way.
    return kFieldConverted;
}

void TypeTreeMatchingReader::MoveOpenElement(size_t position)
{
    FieldEntry& element = m_Fields.back();
    element.position = position;
    element.cursor = element.node.FirstChild();
    element.cursorPosition = position;
    element.cursorMatched = false;
    // Keeps the counter in step, as this element was reached without SeekArrayElement.
    ++m_Arrays.back().nextIndex;
}

void TypeTreeMatchingReader::EndField()
{
    m_Fields.pop_back();
    // BeginField clears this, so it stays false after an absent field.
    m_DidReadLastField = true;
}

void TypeTreeMatchingReader::SetCurrentTypeName(const char* typeName)
{
    if (!m_Fields.empty())
        m_Fields.back().typeName = typeName;
}

bool TypeTreeMatchingReader::BeginArray(const char* name, const char* typeName, int32_t& count)
{
    TypeConverterFunction converter;
    if (BeginField(name, typeName, &converter, false) == kFieldAbsent)
        return false;
    const size_t arrayPosition = CurrentPosition();
    // Taken while the array is current; opening "size" below changes the current node.
    const int32_t elementSize = ElementByteSize(CurrentNode());
    const int sizeMatch = BeginField("size", "int", &converter, false);
    if (sizeMatch == kFieldConverted)
    {
        if (converter != nullptr)
            converter(&count, *this);
        EndField();
        // A converted count is as untrusted as a stored one.
        if (count < 0 || !m_Stream.CheckBounds(arrayPosition, size_t(count) * size_t(std::max(elementSize, 1))))
            count = 0;
    }
    else if (sizeMatch != kFieldAbsent)
    {
        count = ReadArrayCount(CurrentPosition(), elementSize);
        EndField();
    }
    // Counting starts at element 0 with no cached position. This entry serves the innermost open
    // array until EndArray uncovers the outer one.
    m_Arrays.push_back({0, kNoCachedIndex, 0});
    return true;
}

void TypeTreeMatchingReader::EndArray()
{
    m_Arrays.pop_back();
    EndField();
}

void TypeTreeMatchingReader::SetVersion(int version)
{
    m_Fields.back().version = version;
}

bool TypeTreeMatchingReader::IsCurrentVersion() const
{
    // Compares the stored version with the one given to SetVersion, or with 1 when it was not
    // called.
    return m_Fields.back().node.Node().m_Version == m_Fields.back().version;
}

bool TypeTreeMatchingReader::IsStoredVersion(int version) const
{
    return m_Fields.back().node.Node().m_Version == version;
}

bool TypeTreeMatchingReader::IsStoredVersionAtMost(int version) const
{
    return m_Fields.back().node.Node().m_Version <= version;
}

bool TypeTreeMatchingReader::TypelessDataHeader(int32_t* count, const char* name, uint32_t)
{
    *count = 0;
    if (!BeginArray(name, "TypelessData", *count))
        return false;
    // The bytes follow the four-byte count. Their position is kept because EndArray closes the
    // field before TypelessDataBytes asks for them.
    m_TypelessPosition = CurrentPosition() + 4;
    EndArray();
    return true;
}

void TypeTreeMatchingReader::TypelessDataBytes(int32_t count, void* data)
{
    if (count <= 0 || data == nullptr)
        return;
    m_Stream.Seek(m_TypelessPosition);
    m_Stream.Read(data, size_t(count));
}
