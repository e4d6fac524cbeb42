#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

// Builds a serialized file in the layout SerializedFile reads, for the tools
// that build the game's data and for tests. Objects are kept sorted by local
// identifier whatever order they are added in.
//
// References are stored in file form when the file is written, so that an
// object may point at one added after it: a reference to an object added to
// this writer becomes (0, its local identifier); one to an object of another
// serialized file (named by AddExternalObject, or known to the persistent
// manager) becomes (n, its local identifier), n being the 1-based external
// reference of that file's path, appended once per path. Anything else is
// written as null, with a warning once per target. The objects need not
// outlive AddObject.
class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(int version = kCurrentSerializedFileVersion);

    void SetVersion(int version) { m_Version = version; }
    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    // Versions 13 and later store the flag; older versions store trees whenever a type is listed.
    void SetTypeTreesEnabled(bool enabled) { m_TypeTreesEnabled = enabled; }
    void SetEngineVersion(const char* version) { m_EngineVersion = version; }
    void SetTargetPlatform(int platform) { m_TargetPlatform = platform; }

    // Writes the object's fields with the binary writer (byte-swapped for a
    // big-endian file) and records its class's type tree as the type's tree.
    // From version 13 on, an object that names a script hash
    // (Object::GetSerializedScriptHash) is stored under a script type of its
    // own: type IDs -1, -2, ... in order of first use, one per hash, each
    // with the hash and the tree of its first object; its class ID stays.
    void AddObject(int64_t localIdentifier, Object& object, int16_t scriptTypeIndex = -1);
    // Adds the objects under consecutive local identifiers from firstLocalIdentifier.
    void AddObjects(std::span<Object* const> objects, int64_t firstLocalIdentifier = 1);
    // Stores bytes as they are under a class ID; the type ID is the class ID.
    // The type gets no tree unless SetTypeTree gives it one.
    void AddRawObject(int64_t localIdentifier, int classID, std::vector<uint8_t> bytes, int16_t scriptTypeIndex = -1,
                      bool stripped = false);
    // Replaces the stored tree of a type (to store a layout other than the code's).
    void SetTypeTree(int32_t typeID, const TypeTree& tree);
    // Returns the new reference's index (the objects' script type index).
    int16_t AddScriptTypeReference(int32_t fileIndex, int64_t localIdentifier);
    void AddExternalReference(const ExternalFileReference& reference);
    // References to instanceID point at the object localIdentifier of the
    // file at pathName (for tools that write several files at once).
    void AddExternalObject(InstanceID instanceID, const std::string& pathName, int64_t localIdentifier);

    // Both resolve the references of the objects added so far first.
    std::vector<uint8_t> WriteToBytes();
    // False when the file cannot be written.
    bool WriteToFile(const char* path);

private:
    // A reference written as null, to be filled in when the file is written.
    struct PendingReference
    {
        // Of the reference's file ID in the object's bytes.
        size_t m_Position = 0;
        InstanceID m_Target = 0;
    };
    struct StoredObject
    {
        ObjectTableEntry m_Entry;
        std::vector<uint8_t> m_Bytes;
        std::vector<PendingReference> m_References;
    };
    struct ExternalObject
    {
        std::string m_PathName;
        int64_t m_LocalIdentifier = 0;
    };
    struct StoredType
    {
        int32_t m_TypeID = 0;
        // Written for script types (negative IDs) only.
        Hash128 m_ScriptHash;
        bool m_HasTree = false;
        TypeTree m_Tree;
    };

    class ByteSink;
    class ReferenceRecorder;

    // The type an added object is stored under: its class, or its script type.
    StoredType& TypeOfObject(const Object& object);
    void StoreObject(int64_t localIdentifier, int classID, int32_t typeID, std::vector<uint8_t> bytes,
                     int16_t scriptTypeIndex, bool stripped);
    void ResolveReferences();
    // Whether the reference is the behaviour's "m_Script".
    bool IsScriptReference(const StoredObject& stored, const PendingReference& reference) const;
    // The index of the script type (fileID, pathID), appended when new.
    int16_t ScriptTypeIndex(int32_t fileID, int64_t pathID);
    // False when the target is neither added here nor stored in a file.
    bool LocateTarget(InstanceID target, int32_t& fileID, int64_t& pathID);
    // The 1-based index of the external reference to pathName, appended when new.
    int32_t ExternalFileID(const std::string& pathName);
    void ReportUnresolved(int referencingClassID, InstanceID target);
    void StoreReference(std::vector<uint8_t>& bytes, size_t position, int32_t fileID, int64_t pathID) const;

    // Objects laid out from firstStart, each at a multiple of 8; returns the end.
    size_t PlaceObjects(size_t firstStart, std::vector<uint32_t>& starts) const;
    std::vector<uint8_t> WriteMetadata(const std::vector<uint32_t>& byteStarts) const;
    // With trees stored, only the types that have one.
    std::vector<const StoredType*> ListedTypes() const;
    void WriteTypes(ByteSink& sink) const;
    void WriteObjectTable(ByteSink& sink, const std::vector<uint32_t>& byteStarts) const;
    void WriteScriptTypes(ByteSink& sink) const;
    void WriteExternals(ByteSink& sink) const;

    int m_Version;
    bool m_BigEndian = false;
    bool m_TypeTreesEnabled = true;
    std::string m_EngineVersion;
    int m_TargetPlatform = kThisTargetPlatform;
    std::map<int64_t, StoredObject> m_Objects;
    std::map<int32_t, StoredType> m_Types;
    // Script hash bytes to the script type's ID.
    std::map<std::array<uint8_t, 16>, int32_t> m_ScriptTypeIDs;
    std::vector<PersistentReference> m_ScriptTypes;
    std::vector<ExternalFileReference> m_Externals;
    std::map<InstanceID, int64_t> m_AddedLocalIDs;
    std::map<InstanceID, ExternalObject> m_ExternalObjects;
    std::set<InstanceID> m_ReportedTargets;
};
