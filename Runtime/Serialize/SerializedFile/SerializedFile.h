#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/GUID.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CacheReaderBase;
class Object;
class TypeTree;

// The newest file format this reader understands.
constexpr int kCurrentSerializedFileVersion = 15;
// The target platform code of this build; files for any other target are refused.
constexpr int kThisTargetPlatform = 9;
// Path and GUID words of the built-in resources file.
constexpr const char* kBuiltinResourcesPath = "library/orvex default resources";

// Another file the objects of a serialized file refer to; references with
// file ID n point into external n (1-based).
struct ExternalFileReference
{
    std::string m_PathName;
    int32_t m_Type = 0;
    GUID m_GUID;
};

// One object of a serialized file. m_ByteStart is absolute: counted from the
// start of the serialized data.
struct ObjectTableEntry
{
    int64_t m_LocalIdentifier = 0;
    uint32_t m_ByteStart = 0;
    uint32_t m_ByteSize = 0;
    int32_t m_TypeID = 0;
    int16_t m_ClassID = 0;
    // Index into the script type references, -1 for none.
    int16_t m_ScriptTypeIndex = -1;
    uint8_t m_Stripped = 0;
};

// A serialized file opened for reading: its header and metadata are parsed
// when it is opened; objects are read one at a time through a block cache.
// Create it with NewWithLabel<SerializedFile>(kMemSerialization): it starts
// with one reference, and the last Release frees it.
class SerializedFile
{
public:
    // The fixed header that starts every file.
    static constexpr size_t kHeaderSize = 20;
    // From this version on the metadata follows the header; before it, it ends the file.
    static constexpr int kFirstVersionWithLeadingMetadata = 9;

    // Where a script behaviour's "m_Script" reference lies in its stored
    // bytes: the fixed sizes of the fields before it, added up through the
    // type's tree. False when a field before it has no fixed size or the
    // reference does not fit in the object's byteSize bytes.
    static bool FindScriptReferenceOffset(const TypeTree& tree, uint32_t byteSize, size_t& offset);

    // A type's stored layout compared with the code's, once per type.
    enum LayoutState
    {
        kLayoutUnknown = -1,
        kLayoutSame = 0,
        kLayoutDiffers = 1,
    };

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the serialized data at [readOffset, readOffset + length) of path
    // (length -1: to the end of the file) and reads its header. The file takes
    // the resource images. Returns ReadHeader's answer.
    int InitializeRead(const char* path, ResourceImageGroup&& resourceImages, size_t cacheSize, uint32_t options,
                       size_t readOffset = 0, int64_t length = -1);
    // 0 when opened, 1 when the format is newer than this reader, -1 on any other failure.
    int ReadHeader();

    // Fills a created object with the stored object's data. mode 1 marks an
    // object load (the persistent manager always passes 1). storedTree gets the
    // type's stored tree (null when none) and readConverted whether the
    // layout-matching reader was used. Nothing happens when the object is absent.
    void ReadObject(int64_t localIdentifier, int mode, bool persistent, const TypeTree** storedTree,
                    bool* readConverted, Object& object);

    // Appends, in table order, the objects whose class can be created.
    void ListLocalIdentifiers(dynamic_array<int64_t>& list) const;
    bool HasObject(int64_t localIdentifier) const;
    // -1 when absent.
    int ClassIDOf(int64_t localIdentifier) const;
    // The last entry's identifier, 0 for an empty file.
    int64_t HighestLocalIdentifier() const;
    // False when absent. The script reference is (file index, local identifier)
    // of the object's script, (-1, 0) when it has none.
    bool GetObjectInfo(int64_t localIdentifier, int& classID, PersistentReference& scriptReference,
                       MemoryLabel& memoryLabel) const;
    // Null when absent.
    const ObjectTableEntry* FindObjectTableEntry(int64_t localIdentifier) const;
    const dynamic_array<ObjectTableEntry>& GetObjectTable() const { return m_Objects; }

    // File index n refers to external n - 1 of this list.
    const std::deque<ExternalFileReference>& GetExternalReferences() const { return m_Externals; }
    void AppendExternalReference(const ExternalFileReference& reference) { m_Externals.push_back(reference); }
    // (file index, local identifier) pairs; entries point here by index.
    const dynamic_array<PersistentReference>& GetScriptTypeReferences() const { return m_ScriptTypes; }

    int GetFormatVersion() const { return m_FormatVersion; }
    // -2 until read.
    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsSwapped() const { return m_Swapped; }
    uint32_t GetOptions() const { return m_Options; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // At 0 the file frees itself.
    void Release();

private:
    struct TypeRecord
    {
        uint32_t m_ScriptHash[4] = {};
        uint32_t m_TypeHash[4] = {};
        std::unique_ptr<TypeTree> m_Tree;
        int m_LayoutState = kLayoutUnknown;
    };
    struct CacherDeleter
    {
        void operator()(CacheReaderBase* cacher) const;
    };
    class MetadataParser;

    bool ReadMetadata(size_t start, size_t size, uint32_t dataOffset, uint32_t dataEnd);
    bool ReadTypes(MetadataParser& parser);
    bool ReadObjectTable(MetadataParser& parser, uint32_t dataOffset, uint32_t dataEnd);
    bool ReadScriptTypes(MetadataParser& parser);
    bool ReadExternals(MetadataParser& parser);
    bool CheckTargetPlatform() const;
    bool CheckEngineVersion() const;
    bool ExtractScriptReferences();
    bool FindScriptReferenceOffset(const ObjectTableEntry& entry, size_t& offset) const;
    void FixUpClassIDs();
    bool IsBuiltinResourcesScript(const ObjectTableEntry& entry) const;
    TypeRecord& FindOrCreateType(int32_t typeID);
    void UpdateLayoutState(TypeRecord& type, const ObjectTableEntry& entry, Object& object) const;
    template<class Reader>
    void ReadWithBinaryReader(const ObjectTableEntry& entry, uint32_t flags, Object& object);
    void ReportSizeMismatch(const ObjectTableEntry& entry, Object& object, size_t bytesRead) const;

    std::unique_ptr<CacheReaderBase, CacherDeleter> m_Cacher;
    size_t m_ReadOffset = 0;
    size_t m_Length = 0;
    ResourceImageGroup m_ResourceImages;
    uint32_t m_Options = 0;
    bool m_Swapped = false;
    int m_FormatVersion = 0;
    int m_TargetPlatform = -2;
    bool m_HasTypeTrees = false;
    MemoryLabel m_ObjectLabel = kMemBaseObject;
    std::string m_EngineVersion;
    std::map<int32_t, TypeRecord> m_Types;
    dynamic_array<ObjectTableEntry> m_Objects{kMemSerialization};
    dynamic_array<PersistentReference> m_ScriptTypes{kMemSerialization};
    std::deque<ExternalFileReference> m_Externals;
    std::atomic<int> m_ReferenceCount{1};
};
