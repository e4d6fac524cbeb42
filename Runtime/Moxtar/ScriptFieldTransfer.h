#pragma once

// The fields of a script object, transferred after the native fields of the
// object that owns it. For every script class and back-end one walk over the
// class's metadata compiles a flat plan of commands; a transfer runs that plan
// on the instance's memory. A nested object or array element runs a slice of
// the same plan on its own data.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class BinaryObjectReader;
class BinaryObjectWriter;
class PPtrRemapper;
class SwappedBinaryObjectReader;
class TypeTreeBuilder;
class TypeTreeMatchingReader;
class MoxtarScriptCache;
struct CommonScriptingClasses;

// What a serialized field holds. The kinds from SByte to LayerMask have a
// fixed layout. Bool fields take the Byte operations and Char
// fields the UInt16 ones, with their own meta flags; enums take Int32 or Byte.
enum ScriptFieldKind : uint8_t
{
    kScriptFieldNone,
    kScriptFieldSByte,
    kScriptFieldByte,
    kScriptFieldInt16,
    kScriptFieldUInt16,
    kScriptFieldInt32,
    kScriptFieldUInt32,
    kScriptFieldInt64,
    kScriptFieldUInt64,
    kScriptFieldSingle,
    kScriptFieldDouble,
    kScriptFieldVector2,
    kScriptFieldVector3,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldQuaternion,
    kScriptFieldMatrix4x4,
    kScriptFieldBounds,
    kScriptFieldColor,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldString,
    kScriptFieldAnimationCurve,
    kScriptFieldGradient,
    kScriptFieldRectOffset,
    kScriptFieldGUIStyle,
    kScriptFieldObjectReference,
    kScriptFieldKindCount,
    kScriptFieldFirstPlain = kScriptFieldSByte,
    kScriptFieldLastPlain = kScriptFieldLayerMask,
};

enum ScriptFieldMetaFlags : uint32_t
{
    kScriptFieldMetaDefault = 0x800,
    kScriptFieldMetaBool = 0x100,
    kScriptFieldMetaChar = 0x2000000,
};

// The 16-bit plan key: the back-end in the low byte, 1 in the high byte for a
// plan that keeps only the fields holding references.
enum ScriptTransferKey : uint16_t
{
    kScriptTransferBinaryRead = 1,
    kScriptTransferSwappedRead = 2,
    kScriptTransferBinaryWrite = 3,
    kScriptTransferMatchingRead = 5,
    kScriptTransferTypeTree = 6,
    kScriptTransferRemap = 7,
    kScriptTransferReferencesOnly = 0x100,
};

constexpr int kScriptFieldDepthLimit = 8;

// Where the fields of one instance lie. An object or boxed value has its
// header; the inline data of a struct in a field or array element has none,
// and its field offsets (which count the header) are shifted by its size.
struct ScriptInstanceRef
{
    bool hasHeader = true;
    char* data = nullptr;
    ScriptClass* klass = nullptr;

    char* FieldAddress(int32_t offset) const { return data + offset - (hasHeader ? 0 : Moxtar::kObjectHeaderSize); }
};

struct ScriptFieldCandidate
{
    const ScriptField* field = nullptr;
    ScriptClass* klass = nullptr;
    int32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = nullptr;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CommonScriptingClasses* common = nullptr;
};

// The names older data stored a field under, from its former-name attributes,
// in the order they were placed.
typedef std::vector<std::string> ScriptFieldFormerNames;

struct ScriptTransferState;
struct ScriptFieldDescriptor;
typedef void (*ScriptTransferOperation)(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state);

struct ScriptFieldDescriptor
{
    const char* name = nullptr;
    ScriptClass* klass = nullptr;
    int32_t typeCode = 0;
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    // The element class for an array field, else the field's class.
    ScriptClass* elementClass = nullptr;
    ScriptTransferOperation elementOperation = nullptr;
    // Nested steps: how many commands that follow belong to the nested type.
    int32_t subCommandCount = 0;
    // The converting reader's plan only: the names it looks the field up under
    // when it is not stored under its own; null for none. Kept for the process.
    const ScriptFieldFormerNames* formerNames = nullptr;
};

struct ScriptTransferCommand
{
    ScriptTransferOperation operation = nullptr;
    ScriptFieldDescriptor descriptor;
    // A serialization-callback step: the method and which of the two it is.
    ScriptMethodRef callback;
    bool beforeSerialize = false;
    bool afterDeserialize = false;
};

struct ScriptTransferCommandList
{
    dynamic_array<ScriptTransferCommand> commands{kMemDynamicArray};
    // The depth error has been logged for this plan.
    bool reported = false;
};

// A back-end's operations, by field kind for single fields and for the
// elements of arrays and lists.
struct ScriptFieldOperations
{
    uint16_t key;
    ScriptTransferOperation single[kScriptFieldKindCount];
    ScriptTransferOperation element[kScriptFieldKindCount];
    ScriptTransferOperation nested;
    ScriptTransferOperation nestedElements;
    ScriptTransferOperation array;
    ScriptTransferOperation callback;
};

struct ScriptTransferState
{
    ScriptInstanceRef instance;
    const ScriptTransferCommand* current = nullptr;
    const ScriptTransferCommand* end = nullptr;
    void* transfer = nullptr;
    // The command running.
    const ScriptTransferCommand* command = nullptr;
    // The array step's (array, count) pair; count -1 for a null array.
    ScriptArray* array = nullptr;
    int32_t count = -1;

    template<class Transfer>
    Transfer& Get() const
    {
        return *static_cast<Transfer*>(transfer);
    }
    // The following count commands, skipped by the outer loop.
    void TakeSubCommands(int32_t count, const ScriptTransferCommand*& begin, const ScriptTransferCommand*& subEnd)
    {
        begin = current;
        subEnd = current + count;
        current = subEnd;
    }
};

struct ScriptFieldWalkContext
{
    ScriptClass* klass = nullptr;
    // The class the top-level walk started from; its script is the depth error's context.
    ScriptClass* startClass = nullptr;
    const CommonScriptingClasses* common = nullptr;
    int32_t depth = 0;
    uint16_t key = 0;
};

// Reads and replaces the elements of a T[] or List<T> field. A list is seen
// through its items array and the count that follows it in the list object.
struct ScriptArrayFieldAccess
{
    bool isArray = true;
    // Where the field lies in its holder; null without a holder.
    char* fieldAddress = nullptr;
    ScriptObject* list = nullptr;

    // For a null list field a new list is made; it reaches the field only through Store.
    static ScriptArrayFieldAccess For(const ScriptFieldDescriptor& descriptor, const ScriptInstanceRef& instance);
    // count -1 for a null array or a list without items.
    void Get(ScriptArray*& array, int32_t& count) const;
    void Store(ScriptArray* array, int32_t count) const;
};

// For the readers: keeps the pair's array when its count is the stored one,
// else replaces it with a new, zeroed array of exactly count elements.
void PrepareScriptFieldArray(ScriptTransferState& state, ScriptClass* elementClass, int32_t count);
// For the readers: runs the after-deserialize callback where the command has one.
void ReadScriptFieldCallback(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state);

// The class of an array's or list's elements, or null for any other class.
ScriptClass* ScriptArrayOrListElementClass(ScriptClass* klass);
bool IsScriptArrayOrList(ScriptClass* klass);
bool IsSerializableNestedType(ScriptClass* klass);

bool ShouldSerializeScriptField(ScriptTransferCommandList& target, const ScriptFieldWalkContext& context,
                                ScriptFieldCandidate& candidate);
// The kind of a single field or array element; may add meta flags.
ScriptFieldKind SelectScriptFieldKind(const ScriptFieldCandidate& candidate, uint32_t& metaFlags,
                                      bool& holdsReferences);
void BuildScriptTransferCommands(const ScriptFieldWalkContext& context, const ScriptFieldOperations& operations,
                                 ScriptTransferCommandList& target, bool inner);
void RunScriptTransferCommands(const ScriptTransferCommand* begin, const ScriptTransferCommand* end, void* transfer,
                               const ScriptInstanceRef& instance);

// The object in a class field, or a new default-constructed one (stored when
// asked); a holder without data gets an unstored new object.
ScriptInstanceRef GetOrCreateNestedScriptObject(const ScriptFieldDescriptor& descriptor,
                                                const ScriptInstanceRef& holder, bool store);
// The instance a nested step fills: a struct in place, else the class object.
ScriptInstanceRef NestedScriptInstanceRef(const ScriptFieldDescriptor& descriptor, const ScriptInstanceRef& holder);
// The element at index of an array of nested objects; a null class element
// is replaced by a new default-constructed object.
ScriptInstanceRef NestedScriptElementRef(ScriptArray* array, int32_t index, ScriptClass* elementClass);
// Runs the nested type's sub-commands that follow the current step on the
// nested instance of the field.
void RunNestedScriptStep(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state);
// A new object of the class whose parameterless constructor ran (a throwing
// constructor is logged).
ScriptObject* NewDefaultScriptObject(ScriptClass* klass);
// Invokes a method without arguments on an instance (in place for a struct);
// an exception is logged and not passed on.
void InvokeScriptFieldCallback(ScriptMethodRef method, const ScriptInstanceRef& instance);

// The plans of one script class: built together on first use, installed once.
struct ScriptTransferCache
{
    static constexpr int kMaxEntries = 7;
    struct Entry
    {
        uint16_t key = 0;
        ScriptTransferCommandList list;
    };
    Entry entries[kMaxEntries];
    int32_t count = 0;

    const ScriptTransferCommandList* Find(uint16_t key) const;
};

void DeleteScriptTransferCache(ScriptTransferCache* cache);

extern const ScriptFieldOperations kScriptFieldReadOperations;
extern const ScriptFieldOperations kScriptFieldSwappedReadOperations;
extern const ScriptFieldOperations kScriptFieldWriteOperations;
extern const ScriptFieldOperations kScriptFieldTypeTreeOperations;
extern const ScriptFieldOperations kScriptFieldMatchingReadOperations;
extern const ScriptFieldOperations kScriptFieldRemapOperations;

// "PPtr<$" + class name + ">", the type of a reference field's node; any length.
std::string MakeScriptPPtrTypeName(ScriptClass* klass);

// Transfers the fields of a script object of the class with the back-end, the
// class's shared plan taken from (or built into) the script cache; without a
// cache a plan is built for this call alone. The owner calls it after its own
// fields.
void TransferScriptFields(void* transfer, const ScriptFieldOperations& operations, ScriptObject* object,
                          ScriptClass* klass, MoxtarScriptCache* cache);

inline void TransferScriptFields(BinaryObjectReader& reader, ScriptObject* object, ScriptClass* klass,
                                 MoxtarScriptCache* cache)
{
    TransferScriptFields(&reader, kScriptFieldReadOperations, object, klass, cache);
}
inline void TransferScriptFields(BinaryObjectWriter& writer, ScriptObject* object, ScriptClass* klass,
                                 MoxtarScriptCache* cache)
{
    TransferScriptFields(&writer, kScriptFieldWriteOperations, object, klass, cache);
}
// Data of the other byte order is rare: its plan is built for each object read and not kept.
inline void TransferScriptFields(SwappedBinaryObjectReader& reader, ScriptObject* object, ScriptClass* klass,
                                 MoxtarScriptCache*)
{
    TransferScriptFields(&reader, kScriptFieldSwappedReadOperations, object, klass, nullptr);
}
inline void TransferScriptFields(TypeTreeBuilder& builder, ScriptObject* object, ScriptClass* klass,
                                 MoxtarScriptCache* cache)
{
    TransferScriptFields(&builder, kScriptFieldTypeTreeOperations, object, klass, cache);
}
// The reader's current field is renamed to the script class first: old names
// of the script's fields are registered under it.
void TransferScriptFields(TypeTreeMatchingReader& reader, ScriptObject* object, ScriptClass* klass,
                          MoxtarScriptCache* cache);
inline void TransferScriptFields(PPtrRemapper& remapper, ScriptObject* object, ScriptClass* klass,
                                 MoxtarScriptCache* cache)
{
    TransferScriptFields(&remapper, kScriptFieldRemapOperations, object, klass, cache);
}
