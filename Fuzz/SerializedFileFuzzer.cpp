// Opens arbitrary bytes as a serialized file from a memory file and reads
// every object its table lists into a small object class, through whichever
// reader the file's byte order and stored layouts choose.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Each input becomes the contents of one fixed in-memory path, which a new SerializedFile opens.
// If the open succeeds, its object table drives one read per entry into a fresh FuzzObject.
// Startup must have run first, since it creates the file system and mounts the memory file system
// the path lives in. Nothing checks the values read.
constexpr const char* kPath = "mem:/fuzz.assets";

class FuzzObject : public Object
{
public:
    static constexpr int kClassID = 302;
    static constexpr const char* kClassName = "FuzzObject";

    explicit FuzzObject(MemoryLabel label) : Object(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The bool can leave the stream off the boundary the integer starts on, so the padding is
        // passed over here.
        transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Elements, "m_Elements");
    }

    bool m_Enabled = false;
    int32_t m_Value = 0;
    EngineString m_Name;
    std::vector<FuzzSupport::Element> m_Elements;
};

IMPLEMENT_OBJECT_SERIALIZE(FuzzObject)

void ReadEveryObject(SerializedFile& file)
{
    dynamic_array<int64_t> listed(kMemTempAlloc);
    file.ListLocalIdentifiers(listed);
    for (const ObjectTableEntry& entry : file.GetObjectTable())
    {
        int classID = 0;
        PersistentReference script;
        MemoryLabel label = kMemBaseObject;
        // The class ID, script and label filled in here choose nothing below: whatever class the
        // entry names, its bytes go into a FuzzObject.
        file.GetObjectInfo(entry.m_LocalIdentifier, classID, script, label);
        // Made anew for each entry, so strings and elements from one read never carry over into
        // the next.
        FuzzObject object(kMemBaseObject);
        const TypeTree* tree = nullptr;
        bool converted = false;
        file.ReadObject(entry.m_LocalIdentifier, 1, false, &tree, &converted, object);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    CreateAsyncReadManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The memory file uses the bytes in place until the next input replaces them.
    static std::vector<uint8_t> bytes;
    bytes.assign(data, data + size);
    // Set again for every input, because assign may have moved the vector's storage and changed
    // its size.
    GetFileSystem().GetMemoryFileSystem().SetFileData(kPath, bytes.data(), bytes.size(), false);
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    // Zero means the file opened; on any other result the table is not walked, but the file is
    // still released below.
    if (file->InitializeRead(kPath, ResourceImageGroup(), 7168, 0) == 0)
        ReadEveryObject(*file);
    file->Release();
    return 0;
}
