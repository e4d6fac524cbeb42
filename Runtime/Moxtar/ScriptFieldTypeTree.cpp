// The type tree of script fields: one node per field and per part of it, in
// the order and with the alignment marks of the stored layout, each with the
// address of its value in the instance described (none without one). Nothing
// here reads a field's value; nested class fields holding null get their
// object so that its own fields can be described.

#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
typedef TypeTreeBuilder Builder;

// Goes on the nodes of the vectors, the quaternion and the float color, and on the two vectors
// inside a bounds. Rect, matrix and Color32 nodes go without it.
constexpr uint32_t kMetaVectorLike = 0x200000;
constexpr uint32_t kMetaComponent = 1;
constexpr uint32_t kMetaLayerBits = 0x400001;

// The building block of the tree: each plain number, at whatever depth, ends here as one node
// opened, given its basic type and closed. T and the type text are passed separately, so a caller
// must keep the two in agreement.
template<class T>
void DeclareLeaf(Builder& builder, const char* name, const char* type, uint32_t metaFlags,
                 const char* address = nullptr)
{
    T value{};
    builder.BeginNode(name, type, address, metaFlags);
    builder.TransferBasicData(value);
    builder.EndNode();
}

// A record held by value describes itself from a default instance.
template<class T>
void DeclareBuiltin(Builder& builder, const char* name, uint32_t metaFlags)
{
    // No address is passed on, so the nodes of these records do not point into the script
    // instance.
    T value;
    builder.Transfer(value, name, metaFlags);
}

// The component at index i of a struct of floats.
const char* FloatAt(const char* address, int i)
{
    // Null has to stay null: adding the offset to it would turn "no instance" into a small but
    // non-null address. With a real address, index 3 gives address + 12.
    return address != nullptr ? address + i * int(sizeof(float)) : nullptr;
}

// The names array must hold at least count entries. A longer one is fine: Vector2 takes just x and
// y from the four names of kXYZW.
void DeclareFloats(Builder& builder, const char* const* names, int count, uint32_t componentFlags, const char* address)
{
    for (int i = 0; i < count; ++i)
        DeclareLeaf<float>(builder, names[i], "float", componentFlags, FloatAt(address, i));
}

// The node and its first component share one address, since the floats lie back to back from the
// start of the struct.
void DeclareFloatStruct(Builder& builder, const char* name, const char* type, uint32_t metaFlags,
                        const char* const* names, int count, const char* address, uint32_t componentFlags = 0,
                        int version = 1)
{
    builder.BeginNode(name, type, address, metaFlags);
    // The version belongs to the node just opened, so it is set before any component node begins.
    if (version != 1)
        builder.SetVersion(version);
    DeclareFloats(builder, names, count, componentFlags, address);
    builder.EndNode();
}

// A string is a node around an array of char. The characters get no address, and the single char
// node stands for all of them, which is why a count of 0 does.
void DeclareString(Builder& builder, const char* name, uint32_t metaFlags)
{
    int32_t count = 0;
    builder.BeginNode(name, "string", nullptr, metaFlags);
    builder.BeginArray("Array", "Array", &count, 1);
    DeclareLeaf<char>(builder, "data", "char", 0);
    builder.EndArray();
    // Called once the characters are closed but while the string node is still open, so a string
    // needs no further alignment from DeclareField or DeclareElement.
    builder.Align();
    builder.EndNode();
}

// Only the outer node carries the field's address. The file and path ids are parts of the stored
// form and are described without one.
void DeclareReference(Builder& builder, const char* name, ScriptClass* klass, uint32_t metaFlags, const char* address)
{
    // The type name is a temporary string that lives just until this call returns.
    builder.BeginNode(name, MakeScriptPPtrTypeName(klass).c_str(), address, metaFlags);
    DeclareLeaf<int32_t>(builder, "m_FileID", "int", kMetaComponent);
    DeclareLeaf<int64_t>(builder, "m_PathID", "SInt64", kMetaComponent);
    builder.EndNode();
}

// The node of one value of the kind, without the padding that follows a narrow value.
void DeclareValue(ScriptFieldKind kind, Builder& builder, const char* name, ScriptClass* klass, uint32_t metaFlags,
                  const char* address = nullptr)
{
    static const char* const kXYZW[] = {"x", "y", "z", "w"};
    static const char* const kRect[] = {"x", "y", "width", "height"};
    static const char* const kRGBA[] = {"r", "g", "b", "a"};
    static const char* const kMatrix[] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                          "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // The switch emits the node alone and leaves alignment to the caller, because a single field
    // and an array element differ in it. The class matters for object references alone, and the
    // string and record kinds drop the address.
    switch (kind)
    {
    case kScriptFieldSByte: DeclareLeaf<int8_t>(builder, name, "SInt8", metaFlags, address); break;
    case kScriptFieldByte: DeclareLeaf<uint8_t>(builder, name, "UInt8", metaFlags, address); break;
    case kScriptFieldInt16: DeclareLeaf<int16_t>(builder, name, "SInt16", metaFlags, address); break;
    case kScriptFieldUInt16: DeclareLeaf<uint16_t>(builder, name, "UInt16", metaFlags, address); break;
    case kScriptFieldInt32: DeclareLeaf<int32_t>(builder, name, "int", metaFlags, address); break;
    case kScriptFieldUInt32: DeclareLeaf<uint32_t>(builder, name, "unsigned int", metaFlags, address); break;
    case kScriptFieldInt64: DeclareLeaf<int64_t>(builder, name, "SInt64", metaFlags, address); break;
    case kScriptFieldUInt64: DeclareLeaf<uint64_t>(builder, name, "UInt64", metaFlags, address); break;
    case kScriptFieldSingle: DeclareLeaf<float>(builder, name, "float", metaFlags, address); break;
    case kScriptFieldDouble: DeclareLeaf<double>(builder, name, "double", metaFlags, address); break;
    case kScriptFieldVector2:
        DeclareFloatStruct(builder, name, "Vector2f", metaFlags | kMetaVectorLike, kXYZW, 2, address);
        break;
    case kScriptFieldVector3:
        DeclareFloatStruct(builder, name, "Vector3f", metaFlags | kMetaVectorLike, kXYZW, 3, address);
        break;
    case kScriptFieldVector4:
        DeclareFloatStruct(builder, name, "Vector4f", metaFlags | kMetaVectorLike, kXYZW, 4, address);
        break;
    case kScriptFieldRect: DeclareFloatStruct(builder, name, "Rectf", metaFlags, kRect, 4, address, 0, 2); break;
    case kScriptFieldQuaternion:
        DeclareFloatStruct(builder, name, "Quaternionf", metaFlags | kMetaVectorLike, kXYZW, 4, address);
        break;
    case kScriptFieldMatrix4x4: DeclareFloatStruct(builder, name, "Matrix4x4f", metaFlags, kMatrix, 16, address); break;
    case kScriptFieldBounds:
        // The field's own flags stay on this outer node; the two vectors inside get fixed ones.
        builder.BeginNode(name, "AABB", address, metaFlags);
        DeclareFloatStruct(builder, "m_Center", "Vector3f", kMetaVectorLike, kXYZW, 3, address);
        // The extent follows the three floats of the center, so it starts at address + 12.
        DeclareFloatStruct(builder, "m_Extent", "Vector3f", kMetaVectorLike, kXYZW, 3, FloatAt(address, 3));
        builder.EndNode();
        break;
    case kScriptFieldColor:
        DeclareFloatStruct(builder, name, "ColorRGBA", metaFlags | kMetaVectorLike, kRGBA, 4, address, kMetaComponent);
        break;
    case kScriptFieldColor32:
        // Shares its type name with the float color. Version 2 and the single packed child tell
        // this form from the one with four floats.
        builder.BeginNode(name, "ColorRGBA", address, metaFlags);
        builder.SetVersion(2);
        DeclareLeaf<uint32_t>(builder, "rgba", "unsigned int", kMetaComponent, address);
        builder.EndNode();
        break;
    case kScriptFieldLayerMask:
        builder.BeginNode(name, "BitField", address, metaFlags);
        builder.SetVersion(2);
        DeclareLeaf<uint32_t>(builder, "m_Bits", "unsigned int", kMetaLayerBits, address);
        builder.EndNode();
        break;
    case kScriptFieldString: DeclareString(builder, name, metaFlags); break;
    case kScriptFieldAnimationCurve: DeclareBuiltin<AnimationCurve>(builder, name, metaFlags); break;
    case kScriptFieldGradient: DeclareBuiltin<Gradient>(builder, name, metaFlags); break;
    case kScriptFieldRectOffset: DeclareBuiltin<RectOffset>(builder, name, metaFlags); break;
    case kScriptFieldGUIStyle: DeclareBuiltin<GUIStyle>(builder, name, metaFlags); break;
    case kScriptFieldObjectReference: DeclareReference(builder, name, klass, metaFlags, address); break;
    default: break;
    }
}

constexpr bool IsNarrow(ScriptFieldKind kind)
{
    // The range test comes first so that strings, records and references never index the table of
    // plain kinds. A 2-byte kind passes, a 4-byte one does not.
    return kind <= kScriptFieldLastPlain && kScriptPlainKinds[kind].size < 4 && kind != kScriptFieldNone;
}

// One instance is made per kind, so a plan command needs just the function pointer and the
// descriptor does not have to record the kind.
template<ScriptFieldKind kKind>
void DeclareField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Builder& builder = state.Get<Builder>();
    // Without an instance the address must be null before the offset is added; otherwise a field
    // at offset 24 of an object would be described as lying at address 24.
    const char* address = state.instance.data != nullptr ? state.instance.FieldAddress(descriptor.offset) : nullptr;
    DeclareValue(kKind, builder, descriptor.name, descriptor.klass, descriptor.metaFlags, address);
    // The padding follows the closed node of a narrow single field. Elements skip this step
    // because they are packed, and DeclareArray aligns once after them.
    if constexpr (IsNarrow(kKind))
        builder.Align();
}

template<ScriptFieldKind kKind>
void DeclareElement(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    DeclareValue(kKind, state.Get<Builder>(), "data", descriptor.elementClass, 0);
}

// The instance whose nested fields are described: a struct in place, a class
// field's object (a null field gets a new one, stored); with no enclosing
// instance a struct has no data and a class an unconstructed, unstored object.
ScriptInstanceRef DescribedNestedInstance(const ScriptFieldDescriptor& descriptor, const ScriptInstanceRef& holder)
{
    // There is no holder to store the object in, so it serves only to give the nested fields
    // addresses. Should the allocation yield null, those fields are simply described without
    // addresses.
    if (holder.data == nullptr && descriptor.typeCode != Moxtar::kTypeValueType)
        return {true, reinterpret_cast<char*>(ScriptObjectNewOrNull(descriptor.klass)), descriptor.klass};
    return NestedScriptInstanceRef(descriptor, holder);
}

void DeclareNested(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    // Moves the outer position past the nested type's commands before they run. With a count of 3,
    // the next three describe the nested object and the outer loop resumes at the fourth; left in
    // place, they would be repeated as fields of the holder.
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    const ScriptInstanceRef nested = DescribedNestedInstance(descriptor, state.instance);
    Builder& builder = state.Get<Builder>();
    builder.BeginNode(descriptor.name, ScriptClassName(descriptor.klass), nullptr, descriptor.metaFlags);
    RunScriptTransferCommands(begin, end, state.transfer, nested);
    builder.EndNode();
}

// The element nodes are described once, from no element.
void DeclareNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    Builder& builder = state.Get<Builder>();
    builder.BeginNode("data", "Generic Moxtar", nullptr, 0);
    // With null data, plain fields of the element get no address. A class field inside it still
    // gets a temporary object through DescribedNestedInstance.
    RunScriptTransferCommands(begin, end, state.transfer,
                              {!ScriptClassIsValueType(descriptor.elementClass), nullptr, descriptor.elementClass});
    builder.EndNode();
}

// The descriptor does not record the element kind, so it is recovered by comparing the operation
// with this back-end's table. This relies on each kind having its own DeclareElement instance.
bool IsElementOf(const ScriptFieldDescriptor& descriptor, std::initializer_list<ScriptFieldKind> kinds)
{
    for (ScriptFieldKind kind : kinds)
        if (descriptor.elementOperation == kScriptFieldTypeTreeOperations.element[kind])
            return true;
    return false;
}

// An int array becomes a "vector" node holding "Array" with one int node "data". An array of a
// nested type Foo becomes a "Foo" node whose "data" has the type "Generic Moxtar" and holds Foo's
// fields.
void DeclareArray(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Builder& builder = state.Get<Builder>();
    const bool nested = descriptor.elementOperation == &DeclareNestedElements;
    builder.BeginNode(descriptor.name, nested ? ScriptClassName(descriptor.elementClass) : "vector", nullptr,
                      descriptor.metaFlags);
    int32_t count = 0;
    builder.BeginArray("Array", "Array", &count, 0);
    // Runs exactly once, although the count is 0, because the tree describes the element type and
    // not the elements. For nested elements this call also takes the sub-commands off the state;
    // skipping it would leave them to run on the holder.
    descriptor.elementOperation(descriptor, state);
    builder.EndArray();
    // Bool elements take the Byte operation; Char elements the UInt16 one.
    if (IsElementOf(descriptor, {kScriptFieldByte}))
        builder.Align();
    builder.EndNode();
    // Byte and Bool arrays are thus aligned twice, inside the node and after it. SByte and the
    // 16-bit kinds, Char included, are aligned just here, and wider elements not at all.
    if (IsElementOf(descriptor, {kScriptFieldByte, kScriptFieldSByte, kScriptFieldInt16, kScriptFieldUInt16}))
        builder.Align();
}

// Describing a type adds no node for a callback and does not invoke the script method.
void DeclareCallback(const ScriptFieldDescriptor&, ScriptTransferState&) {}

constexpr ScriptFieldOperations MakeTypeTreeOperations()
{
    // Value-initialized, so a slot that is not filled below, such as the one for kScriptFieldNone,
    // stays null.
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferTypeTree;
    SCRIPT_FIELD_FILL_KINDS(operations, DeclareField, DeclareElement, kScriptFieldFirstPlain,
                            kScriptFieldObjectReference);
    operations.nested = &DeclareNested;
    operations.nestedElements = &DeclareNestedElements;
    operations.array = &DeclareArray;
    operations.callback = &DeclareCallback;
    return operations;
}
} // namespace

std::string MakeScriptPPtrTypeName(ScriptClass* klass)
{
    // A class named Texture gives "PPtr<$Texture>"; a null class gives "PPtr<$>".
    return std::string("PPtr<$") + (klass != nullptr ? ScriptClassName(klass) : "") + ">";
}

// The extern declaration in the header gives this const table external linkage. IsElementOf reads
// it back while a plan runs, so the plan's element operations must come from this same table.
const ScriptFieldOperations kScriptFieldTypeTreeOperations = MakeTypeTreeOperations();
