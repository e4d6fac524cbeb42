/*
 * Turns engine objects, or ready-made bytes, into a complete serialized file in one of several
 * format versions and either byte order. Adding an object serializes it at once into its own
 * buffer, but its references to other objects are stored as null and kept as pending, because
 * their targets may be added later. Writing first resolves the pending references, which can still
 * append externals and script types, and then places the objects, builds the metadata and puts the
 * header in front. The object table, the start offsets and the final copy are matched by position,
 * so they rely on the object container being walked in the same order each time.
 */
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cstring>

namespace
{
// Object starts are multiples of 8. With leading metadata they count from the data offset, and as
// that is a multiple of 16, the absolute positions are multiples of 8 too.
constexpr size_t kObjectAlignment = 8;
constexpr size_t kDataAlignment = 16;
// Types carry hashes, and objects may name a script type, from this version on.
constexpr int kFirstVersionWithScriptTypes = 13;
// The object table names each behaviour's script type from this version on.
constexpr int kFirstVersionWithStoredScriptTypes = 11;

size_t AlignTo(size_t value, size_t alignment)
{
    // Rounds up and leaves exact multiples alone: 13 with alignment 8 gives 20 / 8 * 8 = 16, and
    // 16 stays 16.
    return (value + alignment - 1) / alignment * alignment;
}

void PutBigEndian32(uint8_t* bytes, uint32_t value)
{
    // The header words are big-endian whatever the byte order of the rest, so a reader can decode
    // them before it has found the endianness byte.
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

bool UsesBlobTrees(int version)
{
    // Version 11 falls back to the recursive node format, so this can't be reduced to a single
    // lower bound.
    return version == 10 || version >= 12;
}

// Reverses, in place, every 2-, 4- and 8-byte value of data written with the
// node's layout, from position on; array counts are read before they are swapped.
void SwapStoredValues(TypeTreeIterator node, std::vector<uint8_t>& data, size_t& position)
{
    const TypeTreeNode& record = node.Node();
    if (record.m_IsArray != 0)
    {
        // An array node has two children: the first describes the element count, its sibling
        // describes one element and is walked again for each element.
        TypeTreeIterator sizeNode = node.FirstChild();
        int32_t count = 0;
        // If the data ends before the count, it stays 0 and no elements are visited.
        if (position + 4 <= data.size())
            memcpy(&count, data.data() + position, 4);
        SwapStoredValues(sizeNode, data, position);
        for (int32_t i = 0; i < count; ++i)
            SwapStoredValues(sizeNode.NextSibling(), data, position);
    }
    else if (node.FirstChild().IsEnd())
    {
        // A negative size marks a node without a fixed size; it is taken as 0 so that position
        // can't move backwards.
        const size_t size = size_t(std::max(record.m_ByteSize, 0));
        if (position + size <= data.size())
            SwapWords(data.data() + position, size, size);
        // The position advances even when the value lay past the end, so the values after it fail
        // the bounds check as well and stay untouched.
        position += size;
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            SwapStoredValues(child, data, position);
    }
    // Padding follows the node's whole content and counts from the start of the object's data: an
    // array of 5 single bytes ends at 4 + 5 = 9, and the next value starts at 12.
    if ((record.m_MetaFlag & kMetaAlignAfter) != 0)
        position = AlignTo(position, 4);
}
} // namespace

// Appends metadata fields in the file's byte order.
class SerializedFileWriter::ByteSink
{
public:
    explicit ByteSink(bool swapped) : m_Swapped(swapped) {}

    template<class T>
    void Write(T value)
    {
        // The value is a copy, so swapping it leaves the caller's variable as it was.
        if (m_Swapped)
            SwapEndianBytes(value);
        WriteBytes(&value, sizeof(T));
    }
    void WriteBytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    // The terminating zero is written too and is what ends the string, as no length is stored. An
    // empty string is therefore one zero byte.
    void WriteString(const std::string& text) { WriteBytes(text.c_str(), text.size() + 1); }
    void WriteWords(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Write(word);
    }
    // As four 32-bit words, each in the file's byte order.
    void WriteHash(const Hash128& hash)
    {
        // In a swapped file the bytes are reversed within each group of four, while the order of
        // the groups stays the same.
        uint32_t words[4];
        memcpy(words, hash.bytes, sizeof(words));
        WriteWords(words);
    }
    // Pads to a multiple of 4 counted from the start of the metadata.
    void Align() { m_Bytes.resize(AlignTo(m_Bytes.size(), 4), 0); }

    void WriteTree(const TypeTree& tree, int version)
    {
        // The version passed here must be the file's own, since it selects both the tree format
        // and the fields of each legacy node.
        if (UsesBlobTrees(version))
            WriteBlobTree(tree);
        else
            WriteLegacyNode(tree.Root(), version);
    }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    void WriteBlobTree(const TypeTree& tree)
    {
        // Both sizes come first, so a reader knows where the node records end and the string
        // buffer begins. The nodes are written flat; their depth values carry the hierarchy.
        Write(int32_t(tree.NodeCount()));
        Write(int32_t(tree.StringBuffer().size()));
        for (size_t i = 0; i < tree.NodeCount(); ++i)
        {
            const TypeTreeNode& node = tree.GetNode(i);
            Write(node.m_Version);
            Write(node.m_Depth);
            Write(node.m_IsArray);
            Write(node.m_Type);
            Write(node.m_Name);
            Write(node.m_ByteSize);
            Write(node.m_Index);
            Write(node.m_MetaFlag);
        }
        WriteBytes(tree.StringBuffer().data(), tree.StringBuffer().size());
    }

    void WriteLegacyNode(TypeTreeIterator node, int version)
    {
        // Writes the node and then its subtree, depth first, with type and name as inline strings.
        // Version 2 has an extra word after the size, and version 3 leaves out the index and the
        // meta flag.
        const TypeTreeNode& record = node.Node();
        WriteString(node.Type());
        WriteString(node.Name());
        Write(record.m_ByteSize);
        if (version == 2)
            Write(int32_t(0));
        if (version != 3)
            Write(record.m_Index);
        Write(int32_t(record.m_IsArray));
        Write(int32_t(record.m_Version));
        if (version != 3)
            Write(record.m_MetaFlag);
        // The child count precedes the children in the file, so they are counted in a pass of
        // their own.
        int32_t childCount = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            ++childCount;
        Write(childCount);
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            WriteLegacyNode(child, version);
    }

    std::vector<uint8_t> m_Bytes;
    bool m_Swapped;
};

// Writes every non-null reference as null and notes where it sits.
class SerializedFileWriter::ReferenceRecorder final : public PersistentReferenceResolver
{
public:
    void ResolveReference(InstanceID instanceID, size_t position, int32_t& fileID, int64_t& pathID) override
    {
        // The zeros hold the place of the 12 bytes that StoreReference overwrites later. Null
        // references need no record, since (0, 0) is already their final value.
        fileID = 0;
        pathID = 0;
        if (instanceID != 0)
            m_References.push_back({position, instanceID});
    }

    std::vector<PendingReference> m_References;
};

SerializedFileWriter::SerializedFileWriter(int version) : m_Version(version), m_EngineVersion(kEngineVersion) {}

void SerializedFileWriter::AddObject(int64_t localIdentifier, Object& object, int16_t scriptTypeIndex)
{
    // The same flags serve the data and the type trees below; with different ones the tree could
    // describe fields that the bytes don't contain.
    const uint32_t flags = kSerializeFileReferences | kSerializeFileData;
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(flags, cache);
    ReferenceRecorder recorder;
    // The resolver has to be set before the object is serialized, or its references would not be
    // recorded.
    writer.SetReferenceResolver(&recorder);
    object.VirtualSerialize(writer);
    writer.End();
    std::vector<uint8_t> bytes(cache.TotalLength());
    MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
    ReadCacherRange(reader, bytes.data(), 0, bytes.size());

    StoredType& type = TypeOfObject(object);
    // The first object of a type supplies its tree. A tree given earlier through SetTypeTree is
    // kept.
    if (!type.m_HasTree)
    {
        GenerateTypeTree(object, type.m_Tree, flags);
        type.m_HasTree = true;
    }
    if (m_BigEndian)
    {
        // The swap uses a layout generated from this very object rather than the type's tree,
        // which may come from SetTypeTree or, in formats without script types, from an object of
        // the same class with another script.
        TypeTree layout;
        GenerateTypeTree(object, layout, flags);
        size_t position = 0;
        SwapStoredValues(layout.Root(), bytes, position);
    }
    StoreObject(localIdentifier, object.GetClassID(), type.m_TypeID, std::move(bytes), scriptTypeIndex, false);
    // This has to follow StoreObject, which clears the pending references of the entry.
    m_Objects[localIdentifier].m_References = std::move(recorder.m_References);
    // From here on, references to this instance resolve to this file, including those of objects
    // added before it, because resolving waits until the file is written.
    m_AddedLocalIDs[object.GetInstanceID()] = localIdentifier;
}

SerializedFileWriter::StoredType& SerializedFileWriter::TypeOfObject(const Object& object)
{
    const int classID = object.GetClassID();
    Hash128 scriptHash;
    // Older formats have no script types: the class's first object gives the layout.
    if (m_Version < kFirstVersionWithScriptTypes || !object.GetSerializedScriptHash(scriptHash))
    {
        StoredType& type = m_Types[classID];
        type.m_TypeID = classID;
        return type;
    }
    std::array<uint8_t, 16> key;
    std::copy(std::begin(scriptHash.bytes), std::end(scriptHash.bytes), key.begin());
    // Script types get the IDs -1, -2, -3 and so on, in order of first use, which keeps them apart
    // from class IDs. With two hashes known, a new one gets -2 - 1 = -3; a known hash returns the
    // ID it already has.
    const auto [found, added] = m_ScriptTypeIDs.try_emplace(key, -int32_t(m_ScriptTypeIDs.size()) - 1);
    StoredType& type = m_Types[found->second];
    if (added)
    {
        type.m_TypeID = found->second;
        type.m_ScriptHash = scriptHash;
    }
    return type;
}

void SerializedFileWriter::AddObjects(std::span<Object* const> objects, int64_t firstLocalIdentifier)
{
    // Identifiers are consecutive: three objects starting at 10 become 10, 11 and 12.
    for (Object* object : objects)
        AddObject(firstLocalIdentifier++, *object);
}

void SerializedFileWriter::AddRawObject(int64_t localIdentifier, int classID, std::vector<uint8_t> bytes,
                                        int16_t scriptTypeIndex, bool stripped)
{
    // The bytes are stored unchanged, so they must already be in the file's byte order, with their
    // references filled in. An existing type record keeps its tree; a new one has none until
    // SetTypeTree or AddObject supplies it.
    m_Types.try_emplace(classID).first->second.m_TypeID = classID;
    StoreObject(localIdentifier, classID, classID, std::move(bytes), scriptTypeIndex, stripped);
}

void SerializedFileWriter::StoreObject(int64_t localIdentifier, int classID, int32_t typeID, std::vector<uint8_t> bytes,
                                       int16_t scriptTypeIndex, bool stripped)
{
    // Storing under an identifier already in use replaces the earlier object. The entry's byte
    // start is not set here, as the starts are worked out when the file is written.
    StoredObject& stored = m_Objects[localIdentifier];
    stored.m_Entry.m_LocalIdentifier = localIdentifier;
    // The size must be read before the buffer is moved away further down.
    stored.m_Entry.m_ByteSize = uint32_t(bytes.size());
    stored.m_Entry.m_TypeID = typeID;
    stored.m_Entry.m_ClassID = int16_t(classID);
    stored.m_Entry.m_ScriptTypeIndex = scriptTypeIndex;
    stored.m_Entry.m_Stripped = stripped ? 1 : 0;
    stored.m_Bytes = std::move(bytes);
    // Pending positions of a replaced object would point into bytes that no longer exist.
    stored.m_References.clear();
}

void SerializedFileWriter::SetTypeTree(int32_t typeID, const TypeTree& tree)
{
    // Replaces a tree the type already has, or creates the type record. When called before
    // AddObject, it keeps a tree from being generated for that type.
    StoredType& type = m_Types[typeID];
    type.m_TypeID = typeID;
    type.m_Tree = tree;
    type.m_HasTree = true;
}

int16_t SerializedFileWriter::AddScriptTypeReference(int32_t fileIndex, int64_t localIdentifier)
{
    // Appends without looking for an equal pair, so indexes handed out earlier stay valid.
    // ScriptTypeIndex does the search for pairs found while resolving.
    m_ScriptTypes.push_back({fileIndex, localIdentifier});
    return int16_t(m_ScriptTypes.size() - 1);
}

void SerializedFileWriter::AddExternalReference(const ExternalFileReference& reference)
{
    m_Externals.push_back(reference);
}

void SerializedFileWriter::AddExternalObject(InstanceID instanceID, const std::string& pathName,
                                             int64_t localIdentifier)
{
    // A second registration of the same instance replaces the first.
    m_ExternalObjects[instanceID] = ExternalObject{pathName, localIdentifier};
}

void SerializedFileWriter::ResolveReferences()
{
    for (auto& [identifier, stored] : m_Objects)
    {
        for (const PendingReference& reference : stored.m_References)
        {
            int32_t fileID = 0;
            int64_t pathID = 0;
            // When the target can't be located both IDs are still 0, so the reference is stored as
            // null after the warning.
            if (!LocateTarget(reference.m_Target, fileID, pathID))
                ReportUnresolved(stored.m_Entry.m_ClassID, reference.m_Target);
            StoreReference(stored.m_Bytes, reference.m_Position, fileID, pathID);
            // A script type index passed in by the caller wins. Otherwise it is derived from the
            // behaviour's own non-null script reference, and not from other references the
            // behaviour holds. The pending list is kept, so writing a second time finds the index
            // already set and leaves it.
            if (stored.m_Entry.m_ClassID == ClassID::MoxtarBehaviour && stored.m_Entry.m_ScriptTypeIndex < 0 &&
                m_Version >= kFirstVersionWithStoredScriptTypes && IsScriptReference(stored, reference) &&
                (fileID != 0 || pathID != 0))
                stored.m_Entry.m_ScriptTypeIndex = ScriptTypeIndex(fileID, pathID);
        }
    }
}

// A reader makes a behaviour that another object refers to before it reads
// it, and binds its script object from the script type the object table
// names: without it, a reference to a behaviour stored later in the file
// would read as null.
bool SerializedFileWriter::IsScriptReference(const StoredObject& stored, const PendingReference& reference) const
{
    const auto type = m_Types.find(stored.m_Entry.m_TypeID);
    size_t offset = 0;
    // The reference is recognised by its byte position in the object. Without a tree, or when the
    // offset can't be computed, the answer is false and the entry keeps its index of -1.
    return type != m_Types.end() && type->second.m_HasTree &&
           SerializedFile::FindScriptReferenceOffset(type->second.m_Tree, stored.m_Entry.m_ByteSize, offset) &&
           offset == reference.m_Position;
}

int16_t SerializedFileWriter::ScriptTypeIndex(int32_t fileID, int64_t pathID)
{
    // Behaviours that share a script also share one entry, so the list grows by one for each
    // distinct pair.
    const auto found = std::find_if(m_ScriptTypes.begin(), m_ScriptTypes.end(), [&](const PersistentReference& known) {
        return known.m_FileID == fileID && known.m_PathID == pathID;
    });
    if (found != m_ScriptTypes.end())
        return int16_t(found - m_ScriptTypes.begin());
    return AddScriptTypeReference(fileID, pathID);
}

bool SerializedFileWriter::LocateTarget(InstanceID target, int32_t& fileID, int64_t& pathID)
{
    // An object written to this file takes precedence over an external registered for the same
    // instance, and both come before the persistent manager's record. File ID 0 stands for this
    // file.
    if (auto added = m_AddedLocalIDs.find(target); added != m_AddedLocalIDs.end())
    {
        fileID = 0;
        pathID = added->second;
        return true;
    }
    if (auto external = m_ExternalObjects.find(target); external != m_ExternalObjects.end())
    {
        fileID = ExternalFileID(external->second.m_PathName);
        pathID = external->second.m_LocalIdentifier;
        return true;
    }
    PersistentManager* manager = GetPersistentManager();
    ObjectLocation location;
    // Without a persistent manager, only objects added or registered here can be located.
    if (manager == nullptr || !manager->LookupFileLocation(target, location))
        return false;
    fileID = ExternalFileID(manager->GetPathName(location.m_FileIndex));
    pathID = location.m_LocalID;
    return true;
}

int32_t SerializedFileWriter::ExternalFileID(const std::string& pathName)
{
    // Paths are compared exactly, so two spellings of one path become two externals.
    auto found = std::find_if(m_Externals.begin(), m_Externals.end(),
                              [&](const ExternalFileReference& external) { return external.m_PathName == pathName; });
    if (found == m_Externals.end())
    {
        ExternalFileReference reference;
        reference.m_PathName = pathName;
        // An external created here has just its path; type and GUID keep their default values.
        // Appending leaves file IDs already stored in object bytes correct.
        found = m_Externals.insert(m_Externals.end(), reference);
    }
    // File IDs start at 1 because 0 means this file: the external at index 0 gets ID 1.
    return int32_t(found - m_Externals.begin()) + 1;
}

void SerializedFileWriter::ReportUnresolved(int referencingClassID, InstanceID target)
{
    // Each missing target is reported once, with the class of the first object found referring to
    // it.
    if (!m_ReportedTargets.insert(target).second)
        return;
    const std::string message = std::string("An object of class ") + ClassIDToName(referencingClassID) +
                                " refers to the object with instance ID " + std::to_string(target) +
                                ", which is neither written to this file nor stored in a serialized file; "
                                "the reference is written as null.";
    WarningString(message.c_str());
}

// In the file's byte order, as the object's other values.
void SerializedFileWriter::StoreReference(std::vector<uint8_t>& bytes, size_t position, int32_t fileID,
                                          int64_t pathID) const
{
    if (m_BigEndian)
    {
        // Both values are parameters passed by value, so the swap stays local.
        SwapEndianBytes(fileID);
        SwapEndianBytes(pathID);
    }
    // The file ID takes 4 bytes and the local identifier the 8 right after it. They are copied
    // bytewise since the position need not be aligned for either type.
    memcpy(bytes.data() + position, &fileID, sizeof(fileID));
    memcpy(bytes.data() + position + sizeof(fileID), &pathID, sizeof(pathID));
}

size_t SerializedFileWriter::PlaceObjects(size_t firstStart, std::vector<uint32_t>& starts) const
{
    size_t position = firstStart;
    for (const auto& [identifier, stored] : m_Objects)
    {
        // The gap goes before an object, not after it: from 0, objects of 10 and 5 bytes start at
        // 0 and 16, and the returned end is 21, without padding.
        position = AlignTo(position, kObjectAlignment);
        starts.push_back(uint32_t(position));
        position += stored.m_Bytes.size();
    }
    return position;
}

std::vector<uint8_t> SerializedFileWriter::WriteToBytes()
{
    // Must come before WriteMetadata: resolving can add externals and script types and set script
    // type indexes, which the metadata then lists.
    ResolveReferences();
    std::vector<uint32_t> starts;
    std::vector<uint8_t> file;
    uint32_t header[4];
    if (m_Version >= SerializedFile::kFirstVersionWithLeadingMetadata)
    {
        // Object starts count from the data offset.
        const size_t dataSize = PlaceObjects(0, starts);
        // The metadata takes the starts while they are still relative. Absolute ones would depend
        // on the data offset, which in turn depends on the size of this metadata.
        const std::vector<uint8_t> metadata = WriteMetadata(starts);
        // With 100 bytes of metadata the data starts at 128, the next multiple of 16 after 20 +
        // 100. The gap is zero, as resize fills new bytes with zeros.
        const size_t dataOffset = AlignTo(SerializedFile::kHeaderSize + metadata.size(), kDataAlignment);
        file.resize(dataOffset + dataSize);
        file[16] = m_BigEndian ? 1 : 0;
        memcpy(file.data() + SerializedFile::kHeaderSize, metadata.data(), metadata.size());
        // Now that the metadata is built, the starts become absolute for the copy further down.
        for (size_t i = 0; i < starts.size(); ++i)
            starts[i] += uint32_t(dataOffset);
        // The padding before the data is not counted in the metadata size.
        header[0] = uint32_t(metadata.size());
        header[3] = uint32_t(dataOffset);
    }
    else
    {
        // Object starts count from the start of the file; the metadata, after
        // its endianness byte, ends the file.
        const size_t dataEnd = PlaceObjects(SerializedFile::kHeaderSize, starts);
        const std::vector<uint8_t> metadata = WriteMetadata(starts);
        file.resize(dataEnd + 1 + metadata.size());
        file[dataEnd] = m_BigEndian ? 1 : 0;
        memcpy(file.data() + dataEnd + 1, metadata.data(), metadata.size());
        // Counts the endianness byte as well, so file size minus this value gives the position of
        // that byte.
        header[0] = uint32_t(metadata.size() + 1);
        header[3] = 0;
    }
    size_t index = 0;
    // Relies on the same iteration order as PlaceObjects, which filled the starts.
    for (const auto& [identifier, stored] : m_Objects)
        std::copy(stored.m_Bytes.begin(), stored.m_Bytes.end(), file.begin() + starts[index++]);
    header[1] = uint32_t(file.size());
    header[2] = uint32_t(m_Version);
    // The words fill bytes 0 to 15: metadata size, file size, version and data offset.
    for (size_t i = 0; i < 4; ++i)
        PutBigEndian32(file.data() + 4 * i, header[i]);
    return file;
}

bool SerializedFileWriter::WriteToFile(const char* path)
{
    const std::vector<uint8_t> bytes = WriteToBytes();
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

std::vector<uint8_t> SerializedFileWriter::WriteMetadata(const std::vector<uint32_t>& byteStarts) const
{
    // Fields have no tags, so their order and the version checks must match what a reader of that
    // version expects; one field too many or too few shifts everything after it.
    ByteSink sink(m_BigEndian);
    if (m_Version >= 7)
        sink.WriteString(m_EngineVersion);
    if (m_Version >= 8)
        sink.Write(int32_t(m_TargetPlatform));
    WriteTypes(sink);
    if (m_Version >= 7 && m_Version <= 13)
        sink.Write(int32_t(0));
    WriteObjectTable(sink, byteStarts);
    if (m_Version >= kFirstVersionWithStoredScriptTypes)
        WriteScriptTypes(sink);
    WriteExternals(sink);
    // Ends the metadata with an empty string, which is a single zero byte.
    if (m_Version >= 5)
        sink.WriteString("");
    // Bytes returns a reference, so without the move the whole buffer would be copied.
    return std::move(sink.Bytes());
}

std::vector<const SerializedFileWriter::StoredType*> SerializedFileWriter::ListedTypes() const
{
    std::vector<const StoredType*> listed;
    for (const auto& [typeID, type] : m_Types)
    {
        // With trees enabled, a type that has none is left out, because WriteTypes writes a tree
        // for each type it lists. Objects of that type still name its ID in the object table.
        if (!m_TypeTreesEnabled || type.m_HasTree)
            listed.push_back(&type);
    }
    return listed;
}

void SerializedFileWriter::WriteTypes(ByteSink& sink) const
{
    const uint32_t noHash[4] = {};
    const std::vector<const StoredType*> listed = ListedTypes();
    if (m_Version >= 13)
    {
        sink.Write(uint8_t(m_TypeTreesEnabled ? 1 : 0));
        sink.Write(int32_t(listed.size()));
        for (const StoredType* type : listed)
        {
            const int32_t typeID = type->m_TypeID;
            sink.Write(typeID);
            // Just the negative IDs, those of script types, are followed by a script hash, so a
            // reader must check the sign to know whether these 16 bytes are present.
            if (typeID < 0)
                sink.WriteHash(type->m_ScriptHash);
            sink.WriteWords(noHash);
            if (m_TypeTreesEnabled)
                sink.WriteTree(type->m_Tree, m_Version);
        }
        return;
    }
    // Older files list types only to give their trees.
    sink.Write(int32_t(m_TypeTreesEnabled ? listed.size() : 0));
    if (!m_TypeTreesEnabled)
        return;
    for (const StoredType* type : listed)
    {
        sink.Write(type->m_TypeID);
        sink.WriteTree(type->m_Tree, m_Version);
    }
}

void SerializedFileWriter::WriteObjectTable(ByteSink& sink, const std::vector<uint32_t>& byteStarts) const
{
    sink.Write(int32_t(m_Objects.size()));
    size_t index = 0;
    for (const auto& [identifier, stored] : m_Objects)
    {
        const ObjectTableEntry& entry = stored.m_Entry;
        if (m_Version >= 14)
        {
            // Keeps the 64-bit identifier on a multiple of 4. In version 15 an entry takes 8 + 4 +
            // 4 + 4 + 2 + 2 + 1 = 25 bytes, so 3 bytes of padding precede the next one.
            sink.Align();
            sink.Write(entry.m_LocalIdentifier);
        }
        else
            sink.Write(int32_t(entry.m_LocalIdentifier));
        sink.Write(byteStarts[index++]);
        sink.Write(entry.m_ByteSize);
        sink.Write(entry.m_TypeID);
        sink.Write(uint16_t(entry.m_ClassID));
        // The field is 16 bits wide either way, so the entry's size doesn't change at this
        // version.
        if (m_Version >= kFirstVersionWithStoredScriptTypes)
            sink.Write(entry.m_ScriptTypeIndex);
        else
            sink.Write(int16_t(0));
        if (m_Version >= 15)
            sink.Write(entry.m_Stripped);
    }
}

void SerializedFileWriter::WriteScriptTypes(ByteSink& sink) const
{
    sink.Write(int32_t(m_ScriptTypes.size()));
    for (const PersistentReference& reference : m_ScriptTypes)
    {
        sink.Write(int32_t(reference.m_FileID));
        if (m_Version >= 14)
        {
            // The padding sits between the two values, not before the pair: a file ID at offset
            // 101 ends at 105, and the identifier follows at 108.
            sink.Align();
            sink.Write(reference.m_PathID);
        }
        else
            sink.Write(int32_t(reference.m_PathID));
    }
}

void SerializedFileWriter::WriteExternals(ByteSink& sink) const
{
    sink.Write(int32_t(m_Externals.size()));
    // List order defines the file IDs already stored in the objects, so it must not change here.
    for (const ExternalFileReference& external : m_Externals)
    {
        if (m_Version >= 6)
            sink.WriteString("");
        if (m_Version >= 5)
        {
            sink.WriteWords(external.m_GUID.data);
            sink.Write(external.m_Type);
        }
        sink.WriteString(external.m_PathName);
    }
}
