/*
 * Opens a serialized file, checks and parses its header and metadata into tables, then loads
 * single objects from it by local identifier. InitializeRead comes first and runs the whole parse:
 * types, object table, script types and externals, then two passes that bring older data to the
 * current form. Later calls look objects up in the finished table. ReadObject compares the stored
 * layout of a type with the current one, and takes either a plain binary read or a slower read
 * that matches fields through the stored type tree. Stored positions count from m_ReadOffset,
 * since the serialized file may sit inside a larger one.
 */
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kUnreadableMetadataSize = 0xFFFFFFFFu;
// The class a behaviour of the built-in resources file's script 12000 is created as.
constexpr int kBuiltinBehaviourClassID = AbsentClassID(218);
constexpr int64_t kBuiltinBehaviourScriptIdentifier = 12000;
constexpr uint32_t kBuiltinResourcesGUID[4] = {0, 0, 14, 0};

// Smallest stored sizes, which bound the counts read from the metadata.
constexpr size_t kMinTypeSizeWithHashes = 4 + 16;
constexpr size_t kMinTypeSizeLegacy = 4;
// The smallest entry is 20 bytes: identifier, start, size, type ID, class ID and a 2-byte script
// field. Later versions store wider identifiers and more fields, so this stays a lower bound.
constexpr size_t kMinObjectSize = 4 + 4 + 4 + 4 + 2 + 2;
constexpr size_t kMinScriptTypeSize = 4 + 4;
// Before version 5 an external is just its path, and an empty path is one terminator byte.
constexpr size_t kMinExternalSize = 1;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    // The header words are big-endian whatever byte order the rest of the file has. Bytes 0, 0, 1,
    // 2 give 258.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

size_t AlignTo4(size_t value)
{
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    return (value + 3) & ~size_t(3);
}

// The namespace-qualified class name of a behaviour's script for the layout
// message, when its script is loaded.
EngineString DescribeBehaviourScript(Object& behaviour)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    const InstanceID scriptID = bridge.BehaviourScriptInstanceID(&behaviour);
    if (scriptID != 0)
    {
        // Held until the message text has been built, because the script object found is used
        // while its name is fetched.
        ObjectMapLock lock;
        if (Object* script = FindLiveObject(scriptID))
            return Format("probably %s?", bridge.GetScriptFullClassName(script).c_str());
    }
    return "script unknown or not yet loaded";
}
} // namespace

// Reads metadata fields in the file's byte order. Every read is checked
// against the end of the metadata; a read past it fails the parser and
// yields zeros.
class SerializedFile::MetadataParser
{
public:
    MetadataParser(const uint8_t* begin, const uint8_t* end, bool swapped)
        : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swapped(swapped)
    {
    }

    // The failure flag sticks, so callers can read several fields and check once. A failed read
    // does not move the cursor, and a smaller read after it may still return real bytes, so values
    // count only once this is false.
    bool HasFailed() const { return m_Failed; }
    void Fail() { m_Failed = true; }
    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    // Returned by reference so that parsing goes on from wherever TypeTree::Read leaves the
    // cursor.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

    template<class T>
    T Read()
    {
        T value{};
        if (Remaining() < sizeof(T))
        {
            Fail();
            return value;
        }
        // Copied rather than cast, because fields that follow strings or single bytes need not be
        // aligned in memory.
        memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swapped)
            SwapEndianBytes(value);
        return value;
    }

    // Hashes and GUIDs are four 32-bit words, each in the file's byte order.
    void ReadWords(uint32_t (&words)[4])
    {
        // Swapping works within a word; the order of the four words stays the same.
        for (uint32_t& word : words)
            word = Read<uint32_t>();
    }

    // A string must end before the metadata does.
    std::string ReadString()
    {
        const uint8_t* terminator =
            Remaining() != 0 ? static_cast<const uint8_t*>(memchr(m_Cursor, 0, Remaining())) : nullptr;
        if (terminator == nullptr)
        {
            Fail();
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_Cursor), size_t(terminator - m_Cursor));
        // Steps over the terminator as well, so the next field starts right after it.
        m_Cursor = terminator + 1;
        return text;
    }

    void Skip(size_t size)
    {
        // Compares with what is left instead of advancing first, so a huge size can't push the
        // cursor past the end.
        if (Remaining() < size)
            Fail();
        else
            m_Cursor += size;
    }

    // Aligns to a multiple of 4 counted from the start of the metadata.
    void Align() { Skip(AlignTo4(size_t(m_Cursor - m_Begin)) - size_t(m_Cursor - m_Begin)); }

    // A count of elements of at least minSize bytes each must fit in what remains.
    bool CheckCount(int32_t count, size_t minSize)
    {
        // Dividing avoids the overflow that multiplying count by size could cause. With 100 bytes
        // left and a minimum of 20, a count of 5 passes and 6 fails. This also keeps a damaged
        // count from causing a huge allocation.
        if (count < 0 || size_t(count) > Remaining() / minSize)
            Fail();
        // Also false when reading the count itself failed, so callers need no separate check.
        return !m_Failed;
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swapped;
    bool m_Failed = false;
};

void SerializedFile::CacherDeleter::operator()(CacheReaderBase* cacher) const
{
    // The label must match the one InitializeRead allocates the cacher with.
    DeleteWithLabel(cacher, kMemFile);
}

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile() = default;

// Returns 0 on success, 1 when the format version is newer than this code reads, and -1 for other
// failures. The resource images are taken over even if the header is then refused.
int SerializedFile::InitializeRead(const char* path, ResourceImageGroup&& resourceImages, size_t cacheSize,
                                   uint32_t options, size_t readOffset, int64_t length)
{
    m_Cacher.reset(NewWithLabel<FileCacherRead>(kMemFile, path, cacheSize));
    m_ReadOffset = readOffset;
    const size_t total = m_Cacher->TotalLength();
    // A length of -1 means everything after readOffset. With 1000 bytes in total and an offset of
    // 200, that is 800. A range that doesn't fit, such as a length of 900 here, becomes 0, which
    // ReadHeader refuses as too short.
    if (length == -1)
        m_Length = readOffset <= total ? total - readOffset : 0;
    else
        m_Length = length >= 0 && readOffset <= total && uint64_t(length) <= total - readOffset ? size_t(length) : 0;
    m_ResourceImages = std::move(resourceImages);
    m_Options = options | kSerializeFileData;
    // A starting value; ReadHeader replaces it, and the matching option bit, with what the file's
    // endianness byte says.
    m_Swapped = (options & kSerializeSwapBytes) != 0;
    return ReadHeader();
}

int SerializedFile::ReadHeader()
{
    if (m_Length < kHeaderSize)
        return -1;
    uint8_t header[kHeaderSize];
    ReadCacherRange(*m_Cacher, header, m_ReadOffset, kHeaderSize);
    const uint32_t metadataSize = ReadBigEndian32(header);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == kUnreadableMetadataSize || version == 1)
        return -1;
    // A newer format gets its own result, so the caller can tell it from a damaged file.
    if (version > uint32_t(kCurrentSerializedFileVersion))
        return 1;
    m_FormatVersion = int(version);
    // The file may be shorter than the range it was given, but not longer. From here on fileSize
    // bounds all other positions.
    if (fileSize > m_Length)
        return -1;

    uint8_t endianness;
    size_t metadataStart;
    size_t metadataLength;
    uint32_t dataEnd = fileSize;
    // Newer formats put the metadata right after the header and the object data behind it. Older
    // ones put the object data first and the metadata at the end.
    if (m_FormatVersion >= kFirstVersionWithLeadingMetadata)
    {
        // The test against kHeaderSize must come before the subtraction, which would wrap for a
        // smaller file.
        if (dataOffset > fileSize || fileSize < kHeaderSize || metadataSize > fileSize - kHeaderSize)
            return -1;
        endianness = header[16];
        metadataStart = kHeaderSize;
        metadataLength = metadataSize;
    }
    else
    {
        // In this layout the metadata size includes the endianness byte, so it can't be 0.
        if (metadataSize == 0 || metadataSize > fileSize)
            return -1;
        // With a file size of 1000 and a metadata size of 200, the data ends at 800, the
        // endianness byte sits at 800, and the metadata proper is the 199 bytes from 801.
        dataEnd = fileSize - metadataSize;
        ReadCacherRange(*m_Cacher, &endianness, m_ReadOffset + dataEnd, 1);
        metadataStart = size_t(dataEnd) + 1;
        metadataLength = metadataSize - 1;
        // Object starts already count from the start of the file in this layout, so nothing is
        // added to them.
        dataOffset = 0;
    }
    if (endianness > 1)
        return -1;
    m_Swapped = endianness == 1;
    // The option bit is kept in step with m_Swapped because the options are passed on to the
    // object readers.
    m_Options = m_Swapped ? m_Options | kSerializeSwapBytes : m_Options & ~uint32_t(kSerializeSwapBytes);

    if (!ReadMetadata(metadataStart, metadataLength, dataOffset, dataEnd))
        return -1;
    // Versions up to 10 have no script type table, so it is rebuilt from the objects. This must
    // precede FixUpClassIDs, which needs the script indices and changes the class ID that the
    // extraction looks for.
    if (m_FormatVersion <= 10 && !ExtractScriptReferences())
        return -1;
    FixUpClassIDs();
    return 0;
}

// Reads the sections in the order they are stored. Each starts where the one before it ended, so
// none can be moved or left out, even where its value is dropped.
bool SerializedFile::ReadMetadata(size_t start, size_t size, uint32_t dataOffset, uint32_t dataEnd)
{
    if (size == 0)
        return false;
    dynamic_array<uint8_t> metadata(size, kMemSerialization);
    ReadCacherRange(*m_Cacher, metadata.data(), m_ReadOffset + start, size);
    MetadataParser parser(metadata.data(), metadata.data() + size, m_Swapped);

    if (m_FormatVersion >= 7)
        m_EngineVersion = parser.ReadString();
    if (m_FormatVersion >= 8)
    {
        m_TargetPlatform = parser.Read<int32_t>();
        // The failure check comes first so that truncated metadata isn't reported as a wrong build
        // target.
        if (!parser.HasFailed() && !CheckTargetPlatform())
            return false;
    }
    if (!ReadTypes(parser))
        return false;
    // These versions hold 4 bytes here that this reader doesn't use.
    if (m_FormatVersion >= 7 && m_FormatVersion <= 13)
        parser.Skip(4);
    // The engine version is checked this late because the answer depends on whether there are type
    // trees and objects.
    if (!ReadObjectTable(parser, dataOffset, dataEnd) || !CheckEngineVersion())
        return false;
    if (m_FormatVersion >= 11 && !ReadScriptTypes(parser))
        return false;
    if (!ReadExternals(parser))
        return false;
    // The value is dropped, but a string without a terminator still fails the load through the
    // check below.
    if (m_FormatVersion >= 5)
        parser.ReadString();
    return !parser.HasFailed();
}

bool SerializedFile::CheckTargetPlatform() const
{
    if (m_TargetPlatform == kThisTargetPlatform)
        return true;
    ErrorString(Format("The file can not be loaded because it was created for another build target that is not "
                       "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                       "target platform that it is used by.\nFile's Build target is: %d\n",
                       m_TargetPlatform)
                    .c_str());
    return false;
}

bool SerializedFile::ReadTypes(MetadataParser& parser)
{
    // From version 13 a flag says whether type trees are present. Before that, a stored type
    // implies a tree, so any count above 0 sets the flag.
    const bool storesHashes = m_FormatVersion >= 13;
    if (storesHashes)
        m_HasTypeTrees = parser.Read<uint8_t>() != 0;
    const int32_t count = parser.Read<int32_t>();
    if (!parser.CheckCount(count, storesHashes ? kMinTypeSizeWithHashes : kMinTypeSizeLegacy))
        return false;
    if (!storesHashes)
        m_HasTypeTrees = count > 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t typeID = parser.Read<int32_t>();
        // A repeated type ID lands in the same record, and the later one overwrites the earlier.
        TypeRecord& type = m_Types[typeID];
        if (storesHashes)
        {
            // Types with a negative ID carry a script hash in front of the type hash, 16 bytes
            // more than the minimum used to check the count.
            if (typeID < 0)
                parser.ReadWords(type.m_ScriptHash);
            parser.ReadWords(type.m_TypeHash);
        }
        // Checked before the tree is read, since the tree parser takes over the raw cursor.
        if (parser.HasFailed())
            return false;
        if (m_HasTypeTrees)
        {
            type.m_Tree = std::make_unique<TypeTree>();
            if (!type.m_Tree->Read(parser.Cursor(), parser.End(), m_FormatVersion, m_Swapped))
                return false;
        }
    }
    return true;
}

bool SerializedFile::ReadObjectTable(MetadataParser& parser, uint32_t dataOffset, uint32_t dataEnd)
{
    const int32_t count = parser.Read<int32_t>();
    if (!parser.CheckCount(count, kMinObjectSize))
        return false;
    m_Objects.resize(size_t(count));
    for (ObjectTableEntry& entry : m_Objects)
    {
        if (m_FormatVersion >= 14)
        {
            // An entry of version 15 takes 8 + 4 + 4 + 4 + 2 + 2 + 1 = 25 bytes, so the next one
            // starts at 28 when this one starts at 0.
            parser.Align();
            entry.m_LocalIdentifier = parser.Read<int64_t>();
        }
        else
            entry.m_LocalIdentifier = parser.Read<int32_t>();
        const uint32_t start = parser.Read<uint32_t>();
        entry.m_ByteSize = parser.Read<uint32_t>();
        entry.m_TypeID = parser.Read<int32_t>();
        entry.m_ClassID = int16_t(parser.Read<uint16_t>());
        if (m_FormatVersion >= 11)
            entry.m_ScriptTypeIndex = parser.Read<int16_t>();
        else
        {
            // Older files have no script index here. It stays -1 unless ExtractScriptReferences
            // finds one.
            parser.Skip(2);
            entry.m_ScriptTypeIndex = -1;
        }
        entry.m_Stripped = m_FormatVersion >= 15 ? parser.Read<uint8_t>() : 0;
        // Added in 64 bits, because a large start plus the offset and size could wrap in 32 and
        // slip past the limit.
        const uint64_t absoluteStart = uint64_t(start) + dataOffset;
        if (parser.HasFailed() || absoluteStart + entry.m_ByteSize > dataEnd)
            return false;
        // From here on the start counts from the start of the serialized file, not of its data
        // section. The check above keeps it within dataEnd, so it fits 32 bits.
        entry.m_ByteStart = uint32_t(absoluteStart);
    }
    return true;
}

bool SerializedFile::CheckEngineVersion() const
{
    // Type trees let a file from another release be read by matching fields. Files with no objects
    // and the built-in resources are exempt as well.
    if (m_Objects.empty() || m_HasTypeTrees || (m_Options & kSerializeBuiltinResources) != 0)
        return true;
    const size_t lineBreak = m_EngineVersion.find('\n');
    // When the version string has a line break, just the text after the first break counts, and it
    // must be exactly "2". Without a break the whole string must equal kEngineVersion.
    const bool accepted = lineBreak != std::string::npos
                              ? m_EngineVersion.compare(lineBreak + 1, std::string::npos, "2") == 0
                              : m_EngineVersion == kEngineVersion;
    if (!accepted)
        ErrorString(Format("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                           m_Cacher->SourceName().c_str(), kEngineVersion, m_EngineVersion.c_str())
                        .c_str());
    return accepted;
}

bool SerializedFile::ReadScriptTypes(MetadataParser& parser)
{
    const int32_t count = parser.Read<int32_t>();
    if (!parser.CheckCount(count, kMinScriptTypeSize))
        return false;
    m_ScriptTypes.resize(size_t(count));
    for (PersistentReference& reference : m_ScriptTypes)
    {
        reference.m_FileID = parser.Read<int32_t>();
        // The path ID grows from 4 to 8 bytes in version 14 and is then aligned, as the object
        // identifiers are.
        if (m_FormatVersion >= 14)
        {
            parser.Align();
            reference.m_PathID = parser.Read<int64_t>();
        }
        else
            reference.m_PathID = parser.Read<int32_t>();
    }
    return !parser.HasFailed();
}

bool SerializedFile::ReadExternals(MetadataParser& parser)
{
    const int32_t count = parser.Read<int32_t>();
    if (!parser.CheckCount(count, kMinExternalSize))
        return false;
    // Stops at the first failure, so a damaged entry doesn't fill the list up to the stored count.
    for (int32_t i = 0; i < count && !parser.HasFailed(); ++i)
    {
        ExternalFileReference reference;
        if (m_FormatVersion >= 6)
            parser.ReadString();
        if (m_FormatVersion >= 5)
        {
            parser.ReadWords(reference.m_GUID.data);
            reference.m_Type = parser.Read<int32_t>();
        }
        reference.m_PathName = parser.ReadString();
        // The order matters: file ID 1 in a script reference means the first entry here, file ID 2
        // the second.
        m_Externals.push_back(std::move(reference));
    }
    return !parser.HasFailed();
}

// Rebuilds the script type table by reading the script reference out of each behaviour's data.
// Equal references share one index: objects with references A, B, A get 0, 1, 0. A behaviour whose
// type has no tree makes the whole load fail, because its reference can't be located.
bool SerializedFile::ExtractScriptReferences()
{
    for (ObjectTableEntry& entry : m_Objects)
    {
        if (entry.m_ClassID != ClassID::MoxtarBehaviour)
            continue;
        size_t offset = 0;
        if (!FindScriptReferenceOffset(entry, offset))
        {
            ErrorString("Script extraction failure");
            return false;
        }
        int32_t stored[2];
        // Read straight from the object's data, so the bytes are still in the file's order and
        // need swapping below.
        ReadCacherRange(*m_Cacher, stored, m_ReadOffset + entry.m_ByteStart + offset, sizeof(stored));
        if (m_Swapped)
            SwapWords(stored, sizeof(stored), 4);
        const PersistentReference reference{stored[0], stored[1]};
        auto found = std::find_if(m_ScriptTypes.begin(), m_ScriptTypes.end(), [&](const PersistentReference& known) {
            return known.m_FileID == reference.m_FileID && known.m_PathID == reference.m_PathID;
        });
        if (found == m_ScriptTypes.end())
        {
            // Indices are stored as int16.
            if (m_ScriptTypes.size() >= size_t(INT16_MAX))
            {
                ErrorString("Script extraction failure");
                return false;
            }
            m_ScriptTypes.push_back(reference);
            // Adding an element may move the array, so the iterator is taken again.
            found = m_ScriptTypes.end() - 1;
        }
        entry.m_ScriptTypeIndex = int16_t(found - m_ScriptTypes.begin());
    }
    return true;
}

bool SerializedFile::FindScriptReferenceOffset(const ObjectTableEntry& entry, size_t& offset) const
{
    // Looked up with find, so a type ID the metadata doesn't list adds no record.
    auto type = m_Types.find(entry.m_TypeID);
    return type != m_Types.end() && type->second.m_Tree != nullptr &&
           FindScriptReferenceOffset(*type->second.m_Tree, entry.m_ByteSize, offset);
}

// Adds up the sizes of the root's direct children until it meets m_Script. With children of 12
// bytes and of 1 byte aligned after, the offset goes 12, 13, 16, and the object must hold at least
// 24 bytes for the two 32-bit values to fit.
bool SerializedFile::FindScriptReferenceOffset(const TypeTree& tree, uint32_t byteSize, size_t& offset)
{
    offset = 0;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        const TypeTreeNode& node = child.Node();
        // A negative size gives no fixed length to add, so the position of what follows is
        // unknown.
        if (node.m_ByteSize < 0)
            return false;
        if (strcmp(child.Name(), "m_Script") == 0)
            return offset + 2 * sizeof(int32_t) <= byteSize;
        offset += size_t(node.m_ByteSize);
        if ((node.m_MetaFlag & kMetaAlignAfter) != 0)
            offset = AlignTo4(offset);
    }
    return false;
}

// Changes the class IDs in the object table but leaves the type IDs alone, so the stored type tree
// of a changed object is still found.
void SerializedFile::FixUpClassIDs()
{
    for (ObjectTableEntry& entry : m_Objects)
    {
        if (entry.m_ClassID == ClassID::MoxtarBehaviour && IsBuiltinResourcesScript(entry))
        {
            entry.m_ClassID = kBuiltinBehaviourClassID;
            // The object now counts as a built-in class, so GetObjectInfo must report no script
            // for it.
            entry.m_ScriptTypeIndex = -1;
        }
        switch (entry.m_ClassID)
        {
        case AbsentClassID(241): entry.m_ClassID = AbsentClassID(240); break;
        case AbsentClassID(243): entry.m_ClassID = AbsentClassID(273); break;
        case AbsentClassID(245): entry.m_ClassID = AbsentClassID(272); break;
        case AbsentClassID(1012): entry.m_ClassID = AbsentClassID(1011); break;
        default: break;
        }
    }
}

bool SerializedFile::IsBuiltinResourcesScript(const ObjectTableEntry& entry) const
{
    if (entry.m_ScriptTypeIndex < 0 || size_t(entry.m_ScriptTypeIndex) >= m_ScriptTypes.size())
        return false;
    const PersistentReference& script = m_ScriptTypes[size_t(entry.m_ScriptTypeIndex)];
    // File IDs count externals from 1, so 0 and negative values name none of them, and ID 1 is
    // element 0.
    if (script.m_FileID < 1 || size_t(script.m_FileID) > m_Externals.size() ||
        script.m_PathID != kBuiltinBehaviourScriptIdentifier)
        return false;
    const ExternalFileReference& external = m_Externals[size_t(script.m_FileID) - 1];
    // Either match is enough, the path or all four GUID words.
    return external.m_PathName == kBuiltinResourcesPath ||
           std::equal(std::begin(external.m_GUID.data), std::end(external.m_GUID.data), kBuiltinResourcesGUID);
}

SerializedFile::TypeRecord& SerializedFile::FindOrCreateType(int32_t typeID)
{
    // A type ID missing from the metadata gets an empty record. Its null tree sends the object to
    // the binary readers.
    return m_Types[typeID];
}

// Decides whether the stored layout equals the current one, and keeps the answer so that later
// objects of the type skip the work. When the object's class ID differs from the type ID, the
// state stays unknown and ReadObject takes the type tree path.
void SerializedFile::UpdateLayoutState(TypeRecord& type, const ObjectTableEntry& entry, Object& object) const
{
    if (!m_HasTypeTrees || type.m_Tree == nullptr || object.GetClassID() != entry.m_TypeID ||
        type.m_LayoutState != kLayoutUnknown)
        return;
    TypeTree current;
    // The current layout is taken from the live object that is about to be read.
    GenerateTypeTree(object, current, m_Options | kSerializeLayoutProbe);
    type.m_LayoutState = TypeTreesEqual(current.Root(), type.m_Tree->Root()) ? kLayoutSame : kLayoutDiffers;
}

void SerializedFile::ReadObject(int64_t localIdentifier, int mode, bool persistent, const TypeTree** storedTree,
                                bool* readConverted, Object& object)
{
    *readConverted = false;
    // For an unknown identifier the object and *storedTree are left untouched, and just
    // *readConverted is set.
    const ObjectTableEntry* entry = FindObjectTableEntry(localIdentifier);
    if (entry == nullptr)
        return;
    TypeRecord& type = FindOrCreateType(entry->m_TypeID);
    UpdateLayoutState(type, *entry, object);
    const uint32_t flags = m_Options | kSerializeFileReferences | (m_Swapped ? uint32_t(kSerializeSwapBytes) : 0u) |
                           (mode == 1 ? uint32_t(kSerializeObjectLoad) : 0u);
    object.SetIsPersistent(persistent);

    // An unknown layout is treated like a different one. The binary readers are used when the
    // layouts are equal or when there is no tree to match against.
    if (type.m_Tree != nullptr && type.m_LayoutState != kLayoutSame)
    {
        const size_t start = m_ReadOffset + entry->m_ByteStart;
        TypeTreeMatchingReader reader;
        reader.Begin(type.m_Tree->Root(), start, entry->m_ByteSize, flags, object.GetMemoryLabel())
            .Begin(*m_Cacher, start, entry->m_ByteSize);
        // The stored layout may lack fields the object has now, so the object is reset before the
        // read.
        object.Reset();
        object.VirtualSerialize(reader);
        const size_t bytesRead = reader.End() - start;
        // Just an overrun is reported here, since a differing layout may leave stored bytes
        // unused. For an entry of 40 bytes, reading 36 passes and 44 is reported; the binary path
        // reports both.
        if (bytesRead > entry->m_ByteSize)
            ReportSizeMismatch(*entry, object, bytesRead);
        *readConverted = true;
    }
    else if (m_Swapped)
        ReadWithBinaryReader<SwappedBinaryObjectReader>(*entry, flags, object);
    else
        ReadWithBinaryReader<BinaryObjectReader>(*entry, flags, object);

    *storedTree = type.m_Tree.get();
    // Applied after the read, so flags the read may have set don't replace it.
    if ((m_Options & kSerializeBuiltinResources) != 0)
        object.SetHideFlags(kHideFlagsMask);
}

template<class Reader>
void SerializedFile::ReadWithBinaryReader(const ObjectTableEntry& entry, uint32_t flags, Object& object)
{
    const size_t start = m_ReadOffset + entry.m_ByteStart;
    Reader reader(flags, object.GetMemoryLabel(), *m_Cacher, start, entry.m_ByteSize);
    if constexpr (std::is_same_v<Reader, BinaryObjectReader>)
    {
        // The swapped reader gets no resource images. An empty slot is handed over as null.
        ResourceImageSlots slots;
        for (int slot = 0; slot < kResourceImageCount; ++slot)
            slots[size_t(slot)] = m_ResourceImages.Get(slot);
        reader.GetStream().SetResourceImages(slots);
    }
    object.VirtualSerialize(reader);
    // End gives a position in the cached file, so the start is subtracted to get a byte count.
    const size_t bytesRead = reader.End() - start;
    if (bytesRead != entry.m_ByteSize)
        ReportSizeMismatch(entry, object, bytesRead);
}

// Logs the mismatch and returns; the object keeps what was read. Behaviours get their own message
// because their layout comes from script code.
void SerializedFile::ReportSizeMismatch(const ObjectTableEntry& entry, Object& object, size_t bytesRead) const
{
    EngineString message;
    if (entry.m_ClassID == ClassID::MoxtarBehaviour)
        message = Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                         "but expected %d bytes)\nDid you #ifdef ORVEX_EDITOR a section of your serialized properties "
                         "in any of your scripts?",
                         DescribeBehaviourScript(object).c_str(), int(bytesRead), int(entry.m_ByteSize));
    else
        message = Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                         ClassIDToName(entry.m_ClassID), int(bytesRead), int(entry.m_ByteSize));
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, object.GetInstanceID());
}

const ObjectTableEntry* SerializedFile::FindObjectTableEntry(int64_t localIdentifier) const
{
    if (m_Objects.empty())
        return nullptr;
    // The writer numbers objects consecutively, so an identifier usually sits
    // at its distance from the first one and needs no search. The entry before
    // it is checked too: of duplicate identifiers (a malformed table) the
    // search answers the first.
    const uint64_t guess = uint64_t(localIdentifier) - uint64_t(m_Objects[0].m_LocalIdentifier);
    // The subtraction is unsigned, so an identifier below the first one wraps to a huge value and
    // fails the range test. If the first is 1, identifier 5 gives guess 4.
    if (guess < m_Objects.size() && m_Objects[size_t(guess)].m_LocalIdentifier == localIdentifier &&
        (guess == 0 || m_Objects[size_t(guess) - 1].m_LocalIdentifier < localIdentifier))
        return &m_Objects[size_t(guess)];
    // The search relies on the table being in ascending order of identifier, which is the order it
    // was stored in.
    auto found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
                         [](const ObjectTableEntry& entry, int64_t id) { return entry.m_LocalIdentifier < id; });
    return found != m_Objects.end() && found->m_LocalIdentifier == localIdentifier ? &*found : nullptr;
}

void SerializedFile::ListLocalIdentifiers(dynamic_array<int64_t>& list) const
{
    for (const ObjectTableEntry& entry : m_Objects)
    {
        const ClassRecord* record = FindClassRecord(entry.m_ClassID);
        // Leaves out objects whose class isn't registered or has no factory. The list is appended
        // to, not cleared.
        if (record != nullptr && record->factory != nullptr)
            list.push_back(entry.m_LocalIdentifier);
    }
}

bool SerializedFile::HasObject(int64_t localIdentifier) const
{
    return FindObjectTableEntry(localIdentifier) != nullptr;
}

int SerializedFile::ClassIDOf(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObjectTableEntry(localIdentifier);
    // This is the class ID after FixUpClassIDs, which may differ from the stored one; -1 means no
    // such object.
    return entry != nullptr ? entry->m_ClassID : -1;
}

int64_t SerializedFile::HighestLocalIdentifier() const
{
    // Takes the last entry, relying on the same ascending order as the search. An empty table
    // gives 0.
    return m_Objects.empty() ? 0 : m_Objects.back().m_LocalIdentifier;
}

bool SerializedFile::GetObjectInfo(int64_t localIdentifier, int& classID, PersistentReference& scriptReference,
                                   MemoryLabel& memoryLabel) const
{
    const ObjectTableEntry* entry = FindObjectTableEntry(localIdentifier);
    if (entry == nullptr)
        return false;
    classID = entry->m_ClassID;
    // A script index outside the table counts as no script, which is returned as file ID -1 and
    // path ID 0.
    const bool hasScript = entry->m_ScriptTypeIndex >= 0 && size_t(entry->m_ScriptTypeIndex) < m_ScriptTypes.size();
    scriptReference = hasScript ? m_ScriptTypes[size_t(entry->m_ScriptTypeIndex)] : PersistentReference{-1, 0};
    memoryLabel = m_ObjectLabel;
    return true;
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier work on the file visible before it is
    // deleted. A caller must not touch the file after giving up its reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteWithLabel(this, kMemSerialization);
}
