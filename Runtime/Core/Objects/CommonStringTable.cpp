/*
 * Defines the shared name buffer and the hash table that finds a text's copy in it. A start-up
 * callback builds the single table by walking the buffer name by name and sorting pointers to the
 * names into buckets by hash; a clean-up callback deletes it. Find hashes the text the same way
 * and searches one bucket. The table owns only its buckets: the names stay in the static buffer,
 * so a pointer that Find took from the buffer outlives the table.
 */
#include "Runtime/Core/Objects/CommonStringTable.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <cstring>
#include <new>

// The last name's terminator is the literal's own.
const char TypeTreeSharedStrings[kTypeTreeSharedStringsSize] = "AABB\0"
                                                               "AnimationClip\0"
                                                               "AnimationCurve\0"
                                                               "AnimationState\0"
                                                               "Array\0"
                                                               "Base\0"
                                                               "BitField\0"
                                                               "bitset\0"
                                                               "bool\0"
                                                               "char\0"
                                                               "ColorRGBA\0"
                                                               "Component\0"
                                                               "data\0"
                                                               "deque\0"
                                                               "double\0"
                                                               "dynamic_array\0"
                                                               "FastPropertyName\0"
                                                               "first\0"
                                                               "float\0"
                                                               "Font\0"
                                                               "GameObject\0"
                                                               "Generic Moxtar\0"
                                                               "GradientNEW\0"
                                                               "GUID\0"
                                                               "GUIStyle\0"
                                                               "int\0"
                                                               "list\0"
                                                               "long long\0"
                                                               "map\0"
                                                               "Matrix4x4f\0"
                                                               "MdFour\0"
                                                               "MoxtarBehaviour\0"
                                                               "MoxtarScript\0"
                                                               "m_ByteSize\0"
                                                               "m_Curve\0"
                                                               "m_EditorClassIdentifier\0"
                                                               "m_EditorHideFlags\0"
                                                               "m_Enabled\0"
                                                               "m_ExtensionPtr\0"
                                                               "m_GameObject\0"
                                                               "m_Index\0"
                                                               "m_IsArray\0"
                                                               "m_IsStatic\0"
                                                               "m_MetaFlag\0"
                                                               "m_Name\0"
                                                               "m_ObjectHideFlags\0"
                                                               "m_PrefabInternal\0"
                                                               "m_PrefabParentObject\0"
                                                               "m_Script\0"
                                                               "m_StaticEditorFlags\0"
                                                               "m_Type\0"
                                                               "m_Version\0"
                                                               "Object\0"
                                                               "pair\0"
                                                               "PPtr<Component>\0"
                                                               "PPtr<GameObject>\0"
                                                               "PPtr<Material>\0"
                                                               "PPtr<MoxtarBehaviour>\0"
                                                               "PPtr<MoxtarScript>\0"
                                                               "PPtr<Object>\0"
                                                               "PPtr<Prefab>\0"
                                                               "PPtr<Sprite>\0"
                                                               "PPtr<TextAsset>\0"
                                                               "PPtr<Texture>\0"
                                                               "PPtr<Texture2D>\0"
                                                               "PPtr<Transform>\0"
                                                               "Prefab\0"
                                                               "Quaternionf\0"
                                                               "Rectf\0"
                                                               "RectInt\0"
                                                               "RectOffset\0"
                                                               "second\0"
                                                               "set\0"
                                                               "short\0"
                                                               "size\0"
                                                               "SInt16\0"
                                                               "SInt32\0"
                                                               "SInt64\0"
                                                               "SInt8\0"
                                                               "staticvector\0"
                                                               "string\0"
                                                               "TextAsset\0"
                                                               "TextMesh\0"
                                                               "Texture\0"
                                                               "Texture2D\0"
                                                               "Transform\0"
                                                               "TypelessData\0"
                                                               "UInt16\0"
                                                               "UInt32\0"
                                                               "UInt64\0"
                                                               "UInt8\0"
                                                               "unsigned int\0"
                                                               "unsigned long long\0"
                                                               "unsigned short\0"
                                                               "vector\0"
                                                               "Vector2f\0"
                                                               "Vector3f\0"
                                                               "Vector4f\0"
                                                               "m_ScriptingClassIdentifier";

namespace
{
// Set and cleared only by the two callbacks below; it is null outside the time between them.
CommonStringTable* gCommonStringTable = nullptr;

void CreateCommonStringTable(void*)
{
    gCommonStringTable = NewWithLabel<CommonStringTable>(kMemString);
}

// Pointers already handed out by Find stay usable after this, since they point into the buffer and
// not into the table.
void DestroyCommonStringTable(void*)
{
    // The label has to match the one given to NewWithLabel in the create callback.
    DeleteWithLabel(gCommonStringTable, kMemString);
    // Cleared so that late callers of GetCommonStringTable see null; ConstantString then makes a
    // heap copy instead of searching a deleted table.
    gCommonStringTable = nullptr;
}

// Constructed during static initialisation, when it only receives the two callbacks. The table
// does not exist until the create callback has run.
StartupCleanupRegistration gCommonStringTableRegistration(&CreateCommonStringTable, &DestroyCommonStringTable);
} // namespace

namespace
{
// Calls visit once per name, in buffer order, with a pointer into the buffer.
template<class Visit>
void ForEachSharedName(Visit visit)
{
    // Each step skips a name and its terminator: AABB is at offset 0, AnimationClip at 0 + 4 + 1 =
    // 5 and AnimationCurve at 5 + 13 + 1 = 19. The size counts the last terminator, so the final
    // step lands on the end and stops the loop. If the size were larger than the literal, the
    // build would still pass, but the spare zero bytes would be visited as empty names.
    for (const char* name = TypeTreeSharedStrings; name < TypeTreeSharedStrings + kTypeTreeSharedStringsSize;
         name += strlen(name) + 1)
        visit(name);
}
} // namespace

// Walks the buffer twice, first to count the names per bucket and then to store them. It reads
// only static data, so it does not depend on another table having been built.
CommonStringTable::CommonStringTable()
{
    // Counted first so that every bucket holds exactly its entries.
    size_t counts[kBucketCount] = {};
    // The bucket choice here must stay the same as in the second pass and in Find. If it differed
    // from the second pass the reserved sizes would be wrong, and if it differed from Find names
    // would be missed.
    ForEachSharedName([&](const char* name) { ++counts[Hash(name) % kBucketCount]; });
    for (int i = 0; i < kBucketCount; ++i)
    {
        // The member arrays start out default-constructed; assigning a fresh one puts the bucket
        // under kMemString before its storage is reserved.
        m_Buckets[i] = dynamic_array<Entry>(kMemString);
        m_Buckets[i].reserve(counts[i]);
    }
    ForEachSharedName([&](const char* name) {
        uint32_t hash = Hash(name);
        // Stores the full hash beside the pointer, so Find can reject most other names in the
        // bucket without reading their text.
        m_Buckets[hash % kBucketCount].push_back(Entry{hash, name});
    });
}

// Each byte is added to the hash shifted left by four bits, and the top four bits are then folded
// back in. For "int" the value goes 0x69, 0x6FE, 0x7054; 28756 % 19 is 9, so the name belongs in
// bucket 9. The text must not be null.
uint32_t CommonStringTable::Hash(const char* text)
{
    uint32_t hash = 0;
    // Reading through signed char fixes the sign of bytes above 127, which plain char leaves to
    // the platform.
    for (const signed char* byte = reinterpret_cast<const signed char*>(text); *byte != 0; ++byte)
    {
        // A negative byte is sign-extended and then added modulo 2^32, which amounts to a
        // subtraction: 0xC3 is -61 and adds 0xFFFFFFC3.
        hash = (hash << 4) + uint32_t(int32_t(*byte));
        uint32_t high = hash & 0xF0000000u;
        // Clears the top four bits after mixing them into bits 4 to 7: 0x12345678 has high
        // 0x10000000 and becomes 0x02345668. The hash therefore stays below 2^28, and the next
        // shift by four loses no bits.
        hash = hash ^ high ^ (high >> 24);
    }
    return hash;
}

// Changes nothing in the table and allocates nothing. A null result means that the text is null or
// is not a shared name, so a caller that needs a lasting copy has to make one, as ConstantString
// does.
const char* CommonStringTable::Find(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    // This is a range test on the address, so it costs no hashing. It also accepts a pointer into
    // the middle of a name: offset 14 reads as "Clip", the tail of AnimationClip, and comes back
    // as it is although no entry has that name.
    if (IsInTypeTreeSharedStrings(text))
        return text;
    uint32_t hash = Hash(text);
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
    {
        // Different texts can share a hash, so equal hashes still need the strcmp. The order
        // matters for speed only.
        if (entry.hash == hash && strcmp(entry.name, text) == 0)
            return entry.name;
    }
    return nullptr;
}

// Callers must test for null before using the result, and must not keep it past clean-up.
const CommonStringTable* GetCommonStringTable()
{
    return gCommonStringTable;
}
