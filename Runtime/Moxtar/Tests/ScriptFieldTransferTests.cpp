/*
 * Checks the byte layout of script fields and what reading does to objects that already hold
 * values. A typical test fills an object, turns it into bytes with Write, then feeds those bytes,
 * or hand-made ones, to Read and compares the result. Both work from a plan of the class's fields,
 * built for the call unless a script cache is passed in; Plan returns that list by itself, so the
 * choice of fields is tested apart from their layout. Errors arrive in m_Console, which a test
 * clears just before the step whose messages it counts.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/Tests/ScriptFieldTestScripts.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace FieldScripts
{
namespace
{
using Moxtar::NewString;
using Moxtar::TypeOf;

typedef std::vector<uint8_t> Bytes;

// Builds an array of exactly the listed length, in the listed order. Pointer elements go in as
// given, so a nullptr in the list makes a null slot, which several tests rely on.
template<class T>
Array<T>* ArrayOf(std::initializer_list<T> values)
{
    Array<T>* array = Array<T>::New(int32_t(values.size()));
    int32_t i = 0;
    for (const T& value : values)
        (*array)[i++] = value;
    return array;
}

// Lists the plan's field names in command order, so comparing the result checks both which fields
// were kept and their sequence. Commands with no name are skipped, because a plan may hold steps
// that stand for no field.
std::vector<std::string> FieldNames(const ScriptTransferCommandList& plan)
{
    std::vector<std::string> names;
    for (const ScriptTransferCommand& command : plan.commands)
        if (command.descriptor.name != nullptr)
            names.push_back(command.descriptor.name);
    return names;
}

// Keeps a null string apart from an empty one: null gives "<null>", count 0 read back gives "".
// Comparing with "" therefore also proves that a string object was made.
std::string Text(System::String* string)
{
    return string != nullptr ? Moxtar::ToUTF8(string) : "<null>";
}

// An engine object holding a script object: its own field, then the script fields.
struct Owner
{
    int32_t m_Native = 0;
    // Must be set before a transfer, in reading too: the class whose fields are transferred is
    // taken from this object, and the reader fills it in place.
    ScriptObject* m_Script = nullptr;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Native, "m_Native");
        // The null cache makes this call build its own plan, so an Owner leaves no shared state
        // behind.
        TransferScriptFields(transfer, m_Script, ScriptObjectClass(m_Script), nullptr);
    }
};

// Releases a script cache made for one test.
struct ScopedScriptCache
{
    // Acquire and Release are paired through the scope, so the cache is given back even when a
    // failed ASSERT leaves the test early.
    explicit ScopedScriptCache(ScriptClass* klass) : cache(MoxtarScriptCache::Acquire(klass, nullptr)) {}
    ~ScopedScriptCache() { MoxtarScriptCache::Release(cache); }
    MoxtarScriptCache* cache;
};

TEST_F(ScriptFieldTest, FieldsWriteTheirExactBytes)
{
    Table* table = New<Table>();
    table->number = 1;
    table->flag = true;
    table->text = NewString("hi");
    table->values = ArrayOf<float>({0.5f});
    // Six groups of 4 bytes, little-endian: number 1; flag 1 with three padding bytes; text length
    // 2; "hi" with two padding bytes; array count 1; and 0.5f, which is 0x3F000000. That makes 24
    // bytes.
    EXPECT_EQ(Write(table),
              (Bytes{0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x68, 0x69, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x3F}));

    Words* words = New<Words>();
    words->words = ArrayOf<System::String*>({NewString("a"), NewString("bcd")});
    // The array count 2 comes first, then a length and padding per string: "a" takes 4 + 1 + 3
    // bytes and "bcd" takes 4 + 3 + 1, for 20 bytes in all.
    EXPECT_EQ(Write(words), (Bytes{0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x61, 0, 0, 0, 0x03, 0, 0, 0, 0x62, 0x63, 0x64, 0}));

    References* references = New<References>();
    references->texture = New<Texture>();
    // A negative ID shows that the sign survives: -4 is 0xFFFFFFFC, stored as FC FF FF FF.
    references->texture->m_InstanceID = -4;
    EXPECT_EQ(Write(references), (Bytes{0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,   // texture
                                        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0})) // null material
        << "without file form: the instance ID, then 8 zero bytes";

    table->text = nullptr;
    table->values = nullptr;
    EXPECT_EQ(Write(table), (Bytes{0x01, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "a null string and a null array are written as count 0";
}

TEST_F(ScriptFieldTest, NarrowValuesArePaddedOnceStructsLieInPlaceAndNullClassElementsAreWrittenAsNewObjects)
{
    Packed* packed = New<Packed>();
    packed->s = 0x0102;
    packed->b = 3;
    packed->bytes = ArrayOf<uint8_t>({1, 2, 3, 4, 5});
    packed->pair = {1.0f, 2.0f};
    packed->inners = List<Inner*>::New();
    // The null element matters for the write below: the writer has to put a new Inner in the slot,
    // and its constructor's 7 is what appears in the bytes.
    packed->inners->Add(nullptr);
    EXPECT_EQ(Write(packed), (Bytes{0x02, 0x01, 0,    0,                                  // the short, padded
                                    0x03, 0,    0,    0,                                  // the byte, padded
                                    5,    0,    0,    0,    1, 2, 3, 4,    5, 0, 0, 0,    // count, bytes, one padding
                                    0,    0,    0x80, 0x3F, 0, 0, 0, 0x40,                // the struct's floats alone
                                    1,    0,    0,    0,    7, 0, 0, 0,    0, 0, 0, 0})); // a new Inner: 7, no label
    ASSERT_NE((*packed->inners)[0], nullptr) << "the list now holds the new element";
    EXPECT_EQ((*packed->inners)[0]->value, 7);

    packed->inners = nullptr;
    // inners is the last field of Packed, so the last four bytes of the stream are its count.
    const Bytes bytes = Write(packed);
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0, 0, 0, 0})) << "a null list is written as count 0";
    EXPECT_EQ(packed->inners, nullptr) << "and stays null";
}

TEST_F(ScriptFieldTest, AnOwnerTransfersTheScriptFieldsAfterItsOwn)
{
    Table* table = New<Table>();
    table->number = 6;
    Owner owner{0x11223344, table};
    const Bytes bytes = WriteToBytes(owner);
    // Eight bytes cover the native int and the first script field, number. They touch with nothing
    // between them: script fields add no header or count of their own.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x44, 0x33, 0x22, 0x11, 6, 0, 0, 0}));

    Owner read{0, New<Table>()};
    // Ending at bytes.size() shows that the reader consumed exactly what the writer produced, for
    // the native and the script part together.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    EXPECT_EQ(read.m_Native, 0x11223344);
    EXPECT_EQ(static_cast<Table*>(read.m_Script)->number, 6);
}

TEST_F(ScriptFieldTest, MatrixIsWrittenRowByRowAndReadBackColumnMajor)
{
    Everything* object = New<Everything>();
    // Identity with the translation (1, 2, 3): column 3 holds it.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // The translation sits at m[12], m[13] and m[14]. Written by rows, those values move to
    // positions 3, 7 and 11, as the expected array below shows.
    std::memcpy(object->matrix.m, identity, sizeof(identity));
    const Bytes bytes = Write(object);
    // Every field before the matrix: b, c, i8, u8, i16, u16 padded to 4; i32, u32 4; i64, u64, d 8; f 4;
    // s count 4; v2 8, v3 12, v4 16, rect 16, q 16.
    const size_t matrixAt = 6 * 4 + 2 * 4 + 3 * 8 + 4 + 4 + 8 + 12 + 16 + 16 + 16;
    // The sum gives 132, which holds only because s is unset and takes just its 4-byte count; text
    // in it would push the matrix further back. The check must stop the test here, since the
    // memcpy below reads 64 bytes from that offset.
    ASSERT_GE(bytes.size(), matrixAt + 64);
    float rows[16];
    std::memcpy(rows, bytes.data() + matrixAt, sizeof(rows));
    const float expected[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rows[i], expected[i]) << i;

    Everything* read = New<Everything>();
    // The reader has to undo the reordering. Comparing with the original column-major array
    // catches a transposition done on one side only.
    Read(bytes, read);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read->matrix.m[i], identity[i]) << i;
}

TEST_F(ScriptFieldTest, NarrowValuesArePaddedAndABoolStoredAsTwoStaysTwo)
{
    Table* table = New<Table>();
    // Four groups of 4 bytes: number 1, flag 2, text length 0, array count 0. Writing the object
    // again must give the same 16 bytes, so the 2 has to survive in memory.
    const Bytes bytes{0x01, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Read(bytes, table), bytes.size());
    uint8_t stored;
    // Copies the raw byte, because using a bool whose storage holds 2 is undefined in C++ and
    // could show up as 1.
    std::memcpy(&stored, &table->flag, 1);
    EXPECT_EQ(stored, 2) << "the byte as stored, never normalised through a C++ bool";
    EXPECT_EQ(Write(table), bytes);
    ASSERT_NE(table->text, nullptr) << "count 0 gives an empty string";
    EXPECT_EQ(table->text->get_Length(), 0);
    ASSERT_NE(table->values, nullptr) << "count 0 gives an empty array";
    EXPECT_EQ(table->values->get_Length(), 0);

    // number and flag are zero, then comes a string of stored length 3 holding 'a', 0, 'b' and one
    // padding byte. The array count after it is still found in its place: the cut shortens the
    // string, not the bytes consumed.
    Read(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0}, table);
    EXPECT_EQ(Text(table->text), "a") << "a string is cut at its first zero byte";
}

TEST_F(ScriptFieldTest, AStreamTruncatedInsideAnArrayReadsThatArrayEmptyAndEveryLaterFieldAsZero)
{
    Truncated* source = New<Truncated>();
    source->first = 5;
    source->ints = ArrayOf<int32_t>({1, 2, 3, 4});
    source->after = 9;
    source->text = NewString("abc");
    source->later = ArrayOf<float>({1.5f});
    Bytes bytes = Write(source);
    // Keeps first, the array count and two of the four ints, 16 bytes in all. The count of 4 now
    // asks for 16 bytes of elements where 8 remain.
    bytes.resize(4 + 4 + 2 * 4);

    Truncated* read = New<Truncated>();
    // Values unlike the expected ones, so the zero and the empty array checked below can only come
    // from the reader and not from fields it left alone.
    read->after = 3;
    read->later = ArrayOf<float>({2.0f, 3.0f});
    m_Console.Clear();
    Read(bytes, read);
    EXPECT_EQ(read->first, 5);
    ASSERT_NE(read->ints, nullptr);
    EXPECT_EQ(read->ints->get_Length(), 0) << "the stored count does not fit in what remains";
    EXPECT_EQ(read->after, 0);
    EXPECT_EQ(Text(read->text), "");
    ASSERT_NE(read->later, nullptr);
    EXPECT_EQ(read->later->get_Length(), 0);
    // Four fields are affected by the cut, yet the damage is reported a single time.
    EXPECT_EQ(m_Console.Count("corrupted"), 1) << m_Console.Text();
}

TEST_F(ScriptFieldTest, ReadingKeepsArraysAndListsWhoseCountMatchesAndReplacesTheOthers)
{
    Everything* object = New<Everything>();
    object->ints = ArrayOf<int32_t>({1, 2, 3, 4, 5});
    object->intList = List<int32_t>::New();
    for (int32_t i = 0; i < 4; ++i)
        object->intList->Add(i);
    const Bytes same = Write(object);

    Array<int32_t>* ints = object->ints;
    // Adding one element at a time may leave spare capacity in this array. The reader must
    // therefore compare the list's count, 4, with the stored count, not the length of the items
    // array.
    System::Array* items = object->intList->_items;
    // A new array of five zeros: its length matches the stored count, while the 5 checked in its
    // last slot has to come from the stream.
    object->ints = ArrayOf<int32_t>({0, 0, 0, 0, 0});
    ints = object->ints;
    Read(same, object);
    EXPECT_EQ(object->ints, ints) << "same count: overwritten in place";
    EXPECT_EQ((*object->ints)[4], 5);
    EXPECT_EQ(object->intList->_items, items) << "same count: the items array is kept, whatever its capacity";
    EXPECT_EQ(object->intList->get_Count(), 4);

    Everything* longer = New<Everything>();
    longer->ints = ArrayOf<int32_t>({7, 8, 9});
    longer->intList = List<int32_t>::New();
    for (int32_t i = 0; i < 6; ++i)
        longer->intList->Add(10 + i);
    // Both counts now differ from what object holds, 3 against 5 and 6 against 4, so both arrays
    // have to be replaced. The last list element is 10 + 5 = 15.
    Read(Write(longer), object);
    EXPECT_NE(object->ints, ints);
    EXPECT_EQ(object->ints->get_Length(), 3);
    EXPECT_EQ((*object->ints)[2], 9);
    EXPECT_EQ(object->intList->get_Count(), 6);
    EXPECT_EQ(object->intList->_items->get_Length(), 6) << "a replaced items array has exactly the count";
    EXPECT_EQ((*object->intList)[5], 15);

    Everything* empty = New<Everything>();
    // The default object writes its null array and null list as count 0, and reading count 0
    // leaves empty containers. Null is thus not preserved across a write and a read.
    Read(Write(New<Everything>()), empty);
    EXPECT_NE(empty->ints, nullptr);
    EXPECT_NE(empty->intList, nullptr) << "a null list field gets a new list";
    EXPECT_EQ(empty->intList->get_Count(), 0);
}

TEST_F(ScriptFieldTest, ReadingKeepsTheElementObjectsOfAClassArrayAndGivesANullSlotANewOne)
{
    Transposed* source = New<Transposed>();
    source->inners = ArrayOf<Inner*>({New<Inner>(), New<Inner>()});
    (*source->inners)[0]->value = 1;
    (*source->inners)[1]->value = 2;
    const Bytes bytes = Write(source);

    Transposed* read = New<Transposed>();
    Inner* kept = New<Inner>();
    // Two slots match the stored count of 2, so the array itself stays. That leaves the treatment
    // of the slots to check: kept is filled in place, and the null slot gets an object.
    read->inners = ArrayOf<Inner*>({kept, nullptr});
    Array<Inner*>* array = read->inners;
    EXPECT_EQ(Read(bytes, read), bytes.size());
    EXPECT_EQ(read->inners, array);
    EXPECT_EQ((*array)[0], kept);
    EXPECT_EQ(kept->value, 1);
    ASSERT_NE((*array)[1], nullptr);
    EXPECT_EQ((*array)[1]->value, 2);
}

// The same 12 bytes name the object by its instance ID, and in file form a
// file with path ID 0: no object.
TEST_F(ScriptFieldTest, AReferenceInFileFormWithPathIDZeroReadsAsNull)
{
    ScopedObject<Transform> transform;
    Texture* texture = static_cast<Texture*>(BindScriptObject(New<Texture>(), transform.object));
    // Two references of 12 bytes. The first starts with the texture's instance ID; the second
    // stays zero, so material reads as null.
    Bytes bytes(24, 0);
    std::memcpy(bytes.data(), &texture->m_InstanceID, sizeof(InstanceID));
    References* read = New<References>();
    Read(bytes, read);
    EXPECT_EQ(read->texture, texture);
    // read still holds the texture from the first pass, so the null checked next shows that the
    // reader stores null rather than skipping the field.
    Read(bytes, read, nullptr, kSerializeFileReferences);
    EXPECT_EQ(read->texture, nullptr);
}

TEST_F(ScriptFieldTest, EveryFieldKindSurvivesAWriteAndARead)
{
    Everything* source = New<Everything>();
    source->b = true;
    source->c = u'Z';
    source->i8 = -8;
    // The narrow and unsigned values lie beyond the signed range of their size, 200 above 127,
    // 60000 above 32767 and 4000000000 above 2147483647, so a mix-up of signs on the way would
    // change them.
    source->u8 = 200;
    source->i16 = -1600;
    source->u16 = 60000;
    source->i32 = -32;
    source->u32 = 4000000000u;
    source->i64 = -64;
    source->u64 = 0x123456789abcdef0ull;
    source->f = 1.25f;
    source->d = -2.5;
    source->s = NewString("text");
    source->v2 = {1, 2};
    source->v3 = {3, 4, 5};
    source->v4 = {6, 7, 8, 9};
    source->rect = {1, 2, 3, 4};
    source->q = {0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        source->matrix.m[i] = float(i);
    source->bounds = {{1, 2, 3}, {4, 5, 6}};
    source->color = {0.1f, 0.2f, 0.3f, 0.4f};
    source->color32 = {1, 2, 3, 4};
    source->mask = {0x80000001u};
    source->small = SmallKind::B;
    source->wide = WideKind::Y;
    // The constructor of these wrappers adds a native record to a pool and points m_Ptr at it, so
    // Get() is usable only after New.
    source->curve = New<ScriptAnimationCurve>();
    source->curve->Get().AddKey(Keyframe(0.5f, 2.0f));
    source->gradient = New<ScriptGradient>();
    source->gradient->Get().m_NumColorKeys = 3;
    source->offset = New<ScriptRectOffset>();
    source->offset->Get() = RectOffset{1, 2, 3, 4};
    source->style = New<ScriptGUIStyle>();
    source->style->Get().m_Name = "box";
    source->style->Get().m_FontSize = 12;
    source->pair = {0.5f, 1.5f};
    source->inner = New<Inner>();
    source->inner->value = 11;
    source->inner->label = NewString("in");
    source->ints = ArrayOf<int32_t>({1, 2, 3});
    source->intList = List<int32_t>::New();
    source->intList->Add(4);
    source->bools = ArrayOf<bool>({true, false, true});
    source->strings = ArrayOf<System::String*>({NewString("x"), nullptr});
    source->points = ArrayOf<Vector3>({{1, 2, 3}, {4, 5, 6}});
    // Only m[1], row 1 of column 0, is set to 2. A matrix element transposed on one side only
    // would come back with the 2 in m[4], so array elements are checked for the reordering as
    // well.
    source->matrices = Array<Matrix4x4>::New(1);
    (*source->matrices)[0].m[1] = 2.0f;
    source->inners = ArrayOf<Inner*>({New<Inner>(), nullptr});
    source->pairs = List<Pair>::New();
    source->pairs->Add({3, 4});
    source->offsets = ArrayOf<ScriptRectOffset*>({New<ScriptRectOffset>()});
    (*source->offsets)[0]->Get().bottom = 9;
    source->textures = ArrayOf<Texture*>({nullptr});
    const Bytes bytes = Write(source);

    Everything* read = New<Everything>();
    EXPECT_EQ(Read(bytes, read), bytes.size());
    // Covers the fields not compared one by one below. The null string and the null Inner do not
    // upset it: an empty string writes the same count 0, and the new Inner is already part of the
    // first write.
    EXPECT_EQ(Write(read), bytes) << "the read object writes the same bytes";
    EXPECT_EQ(read->u64, source->u64);
    EXPECT_EQ(read->c, u'Z');
    EXPECT_EQ(Text(read->s), "text");
    EXPECT_EQ(read->bounds.extents.z, 6);
    EXPECT_EQ(read->color32.b, 3);
    EXPECT_EQ(read->small, SmallKind::B);
    ASSERT_NE(read->curve, nullptr);
    EXPECT_EQ(read->curve->Get().GetKeyCount(), 1);
    EXPECT_EQ(read->gradient->Get().m_NumColorKeys, 3);
    EXPECT_EQ(read->offset->Get(), (RectOffset{1, 2, 3, 4}));
    EXPECT_EQ(read->style->Get().m_Name, "box");
    EXPECT_EQ(read->pair.b, 1.5f);
    EXPECT_EQ(read->inner->value, 11);
    EXPECT_EQ(Text(read->inner->label), "in");
    EXPECT_EQ(read->intList->get_Count(), 1);
    EXPECT_EQ(Text((*read->strings)[1]), "") << "a null element is written as an empty string";
    EXPECT_EQ((*read->points)[1].y, 5);
    EXPECT_EQ((*read->matrices)[0].m[1], 2.0f);
    ASSERT_NE((*read->inners)[1], nullptr);
    EXPECT_EQ((*read->inners)[1]->value, 7) << "a null element was written as a new default object";
    EXPECT_EQ((*read->pairs)[0].b, 4);
    EXPECT_EQ((*read->offsets)[0]->Get().bottom, 9);
    EXPECT_EQ((*read->textures)[0], nullptr);
    ASSERT_NE((*source->inners)[1], nullptr) << "writing stored the new element in the array";
}

TEST_F(ScriptFieldTest, AnArrayAndAListOfTheSameIntsAreStoredAlikeAndNullIsEmpty)
{
    IntArray* array = New<IntArray>();
    IntList* list = New<IntList>();
    // Both containers are still null here, so they write a bare count and their streams cannot be
    // told apart.
    EXPECT_EQ(Write(array), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Write(list), (Bytes{0, 0, 0, 0}));

    array->values = ArrayOf<int32_t>({4, 5, 6});
    list->values = List<int32_t>::New();
    for (int32_t value : {4, 5, 6})
        list->values->Add(value);
    const Bytes bytes = Write(array);
    EXPECT_EQ(bytes, (Bytes{3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
    EXPECT_EQ(Write(list), bytes) << "the list is written through its items array and count";

    // The bytes came from the array field, so this also shows that a list can read what an array
    // stored.
    IntList* read = New<IntList>();
    Read(bytes, read);
    ASSERT_NE(read->values, nullptr) << "a null list is made when its elements are read";
    EXPECT_EQ(read->values->get_Count(), 3);
    EXPECT_EQ((*read->values)[2], 6);
}

TEST_F(ScriptFieldTest, TheWalkKeepsSerializableFieldsOnlyBaseClassesFirst)
{
    m_Console.Clear();
    // The names come in declaration order, with the refused fields leaving no trace in the plan.
    // self is kept because Access derives from MoxtarBehaviour; a plain serializable class with
    // such a field is refused, as the Node case in the depth test shows.
    EXPECT_EQ(FieldNames(Plan(TypeOf<Access>(), kScriptFieldReadOperations)),
              (std::vector<std::string>{"open", "marked", "self", "last"}))
        << "protected, non-serialized, readonly, static, const, dotted, long enum, delegate and closed generic "
           "fields are refused; a behaviour's field of its own type is a reference";
    EXPECT_EQ(m_Console.Count("Unsupported enum type"), 1);
    EXPECT_TRUE(m_Console.Contains("used for field 'longKind' in class 'Access'")) << m_Console.Text();
    EXPECT_EQ(FieldNames(Plan(TypeOf<PrivateSerialized>(), kScriptFieldReadOperations)),
              (std::vector<std::string>{"hidden"}));
    // DerivedFields declares only derived. base comes from its parent and goes first, so the
    // parent's fields keep their place whatever the derived class adds.
    EXPECT_EQ(FieldNames(Plan(TypeOf<DerivedFields>(), kScriptFieldReadOperations)),
              (std::vector<std::string>{"base", "derived"}));
}

TEST_F(ScriptFieldTest, AReferencesOnlyPlanKeepsTheFieldsThatHoldReferences)
{
    // Starts from the write operations and replaces only the key, which is what narrows the plan.
    // Of the classes held by value only style stays; curve, gradient and offset are dropped.
    ScriptFieldOperations referencesOnly = kScriptFieldWriteOperations;
    referencesOnly.key = kScriptTransferRemap | kScriptTransferReferencesOnly;
    EXPECT_EQ(FieldNames(Plan(TypeOf<Everything>(), referencesOnly)),
              (std::vector<std::string>{"style", "texture", "textures"}))
        << "nested objects and arrays without references are dropped";
}

TEST_F(ScriptFieldTest, TwoThreadsTransferringTheFirstObjectsOfAClassShareOneCache)
{
    ScopedScriptCache scriptCache(TypeOf<Table>());
    Table* table = New<Table>();
    table->number = 3;
    table->text = NewString("shared");
    table->values = ArrayOf<float>({1, 2});
    // Written without the cache, this gives the reference bytes and leaves the cache empty, so the
    // threads below really are the first to fill it.
    const Bytes expected = Write(table);
    ASSERT_EQ(scriptCache.cache->m_TransferCache.load(), nullptr) << "a call without the cache builds its own plan";

    Bytes written[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            // A thread has to be attached to the script domain before it touches script objects,
            // and detached before it ends. The index is captured by value because the loop goes on
            // changing it; the two threads write to separate slots, so the results need no lock.
            AttachScriptThread(ScriptDomainGet());
            written[i] = Write(table, scriptCache.cache);
            DetachScriptThread();
        });
    // Joining first makes the results complete before they are read; destroying a thread that is
    // still joinable would end the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(written[0], expected);
    EXPECT_EQ(written[1], expected);
    ScriptTransferCache* installed = scriptCache.cache->m_TransferCache.load();
    ASSERT_NE(installed, nullptr);
    // Collects the keys in entry order, so a plan that is added, lost or moved within the cache
    // fails the comparison.
    std::vector<uint16_t> keys;
    for (int32_t i = 0; i < installed->count; ++i)
        keys.push_back(installed->entries[i].key);
    EXPECT_EQ(keys, (std::vector<uint16_t>{1, 3, 6, 263, 5})) << "the plans in the order they are built";
    EXPECT_EQ(Write(table, scriptCache.cache), expected);
    // Compares the pointer, not the contents: a later transfer has to reuse the very cache the
    // threads installed.
    EXPECT_EQ(scriptCache.cache->m_TransferCache.load(), installed) << "the installed cache is never replaced";
}

TEST_F(ScriptFieldTest, TooDeepCompositionIsCutAtDepthEightAndReportedOncePerCache)
{
    ScopedScriptCache scriptCache(TypeOf<Chain<1>>());
    m_Console.Clear();
    Chain<1>* chain = New<Chain<1>>();
    const Bytes bytes = Write(chain, scriptCache.cache);
    // An empty list count and a value take 8 bytes per level, so eight levels give 64; the ninth
    // adds its 4-byte value, for 68.
    EXPECT_EQ(bytes.size(), 8 * 8 + 4u) << "list and value on levels one to eight, the value alone on the ninth";
    Read(bytes, chain, scriptCache.cache);
    // A second object of the same class goes through the same cache. The write and both reads
    // together must leave one message, because the report belongs to building the plans and not to
    // each transfer.
    Read(bytes, New<Chain<1>>(), scriptCache.cache);
    EXPECT_EQ(m_Console.Count("Serialization depth limit exceeded at 'Ns::C9'. There may be an object composition "
                              "cycle in one or more of your serialized classes."),
              1)
        << m_Console.Text();

    m_Console.Clear();
    // Node holds a list of Node, so following the element type would never end by itself; the
    // depth limit is what stops it.
    const ScriptTransferCommandList plan = Plan(TypeOf<NodeOwner>(), kScriptFieldReadOperations);
    EXPECT_FALSE(plan.commands.empty()) << "a class holding a list of itself gives a finite plan";
    for (const std::string& name : FieldNames(plan))
        EXPECT_NE(name, "self") << "a serializable class's field of its own type is refused";
    EXPECT_TRUE(m_Console.Contains("exceeded at 'Fields::Node'")) << m_Console.Text();

    // A nested object passes its report back only when the plan keeps it: a
    // references-only plan drops both chains, and each reports on its own.
    for (const auto& [operations, reports] :
         {std::pair{&kScriptFieldReadOperations, 1}, std::pair{&kScriptFieldRemapOperations, 2}})
    {
        m_Console.Clear();
        // The returned plan is dropped, since only the messages from building it count. The
        // console is cleared in each round, so the two totals do not add up.
        Plan(TypeOf<TwoChains>(), *operations);
        EXPECT_EQ(m_Console.Count("Serialization depth limit exceeded at 'Ns::C9'"), reports) << operations->key;
    }
}

TEST_F(ScriptFieldTest, AStyleArrayWithANullElementIsWrittenWholeAndReadBackWithOneHookCallPerElement)
{
    Styles* styles = New<Styles>();
    styles->styles = ArrayOf<ScriptGUIStyle*>({New<ScriptGUIStyle>(), nullptr, New<ScriptGUIStyle>()});
    (*styles->styles)[0]->Get().m_Name = "hello";
    (*styles->styles)[2]->Get().m_FontSize = 14;
    ScriptGUIStyle* first = (*styles->styles)[0];
    ScriptGUIStyle* last = (*styles->styles)[2];
    System::Array* array = styles->styles;

    const Bytes bytes = Write(styles);
    EXPECT_EQ((*styles->styles)[1], nullptr) << "writing leaves a null element null";
    ASSERT_GE(bytes.size(), 16u);
    // The count 3 takes 4 bytes, the length 5 another 4, and "hello" with three padding bytes
    // takes 8, which makes 16. The rest of the style's record is left unchecked.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{3, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}))
        << "the count, then the name padded to 4";

    Read(bytes, styles);
    EXPECT_EQ(styles->styles, array);
    EXPECT_EQ((*styles->styles)[0], first);
    EXPECT_EQ((*styles->styles)[2], last);
    ASSERT_NE((*styles->styles)[1], nullptr);
    EXPECT_TRUE((*styles->styles)[1]->Get().m_RichText) << "the default style";
    // The exact list shows three things: the hook runs in element order, it also runs for the
    // object made for the null slot, and the earlier write did not call it.
    EXPECT_EQ(ScriptGUIStyle::s_AfterDeserialize, (std::vector<ScriptGUIStyle*>{first, (*styles->styles)[1], last}));
}

TEST_F(ScriptFieldTest, AThrowingStyleHookIsLoggedAndReadingGoesOn)
{
    Everything* source = New<Everything>();
    // Two null references give textures a length of 2, which a field skipped after the exception
    // would not have. textures is declared after style, so it is read later.
    source->textures = ArrayOf<Texture*>({nullptr, nullptr});
    const Bytes bytes = Write(source);
    ScriptGUIStyle::s_Throw = true;
    m_Console.Clear();
    Everything* read = New<Everything>();
    EXPECT_EQ(Read(bytes, read), bytes.size());
    // Everything holds a single style, so one throw gives one logged message. The reader still
    // reaches the end of the bytes.
    EXPECT_EQ(m_Console.Count("style hook"), 1) << m_Console.Text();
    ASSERT_NE(read->textures, nullptr);
    EXPECT_EQ(read->textures->get_Length(), 2) << "the fields after the style are read";
}

TEST_F(ScriptFieldTest, AReferenceToAnObjectOfAnotherClassIsReadAsNullWithAnError)
{
    ScopedObject<Transform> transform;
    Texture* texture = static_cast<Texture*>(BindScriptObject(New<Texture>(), transform.object));
    References* source = New<References>();
    source->texture = texture;
    Bytes bytes = Write(source);
    // Copies the texture's 12-byte reference over the material's. Both fields now name the same
    // object, which has the wrong class for the second one.
    std::memcpy(bytes.data() + 12, bytes.data(), 12);

    References* read = New<References>();
    m_Console.Clear();
    Read(bytes, read);
    EXPECT_EQ(read->texture, texture);
    EXPECT_EQ(read->material, nullptr);
    EXPECT_EQ(m_Console.Count("field 'material' is a Texture, not a Material"), 1) << m_Console.Text();

    read->texture = texture;
    // An unset reference writes ID 0. read->texture holds an object at this point, so the null
    // below has to come from the reader.
    Read(Write(New<References>()), read);
    EXPECT_EQ(read->texture, nullptr) << "instance ID 0 stores null";
}

TEST_F(ScriptFieldTest, SerializationCallbacksRunAroundTheirOwnFields)
{
    OuterCallbacks* outer = New<OuterCallbacks>();
    outer->nested = New<Callbacks>();
    outer->nested->id = 2;
    // The outer call comes first, so whatever it changes in the nested object can still reach the
    // bytes.
    const Bytes bytes = Write(outer);
    EXPECT_EQ(Callbacks::s_Calls, (std::vector<std::string>{"before outer", "before 2"}));

    // Without this, the two "before" entries from the write would stand ahead of the calls made by
    // the read.
    Callbacks::s_Calls.clear();
    Read(bytes, New<OuterCallbacks>());
    // The outer callback puts nested->id into its text. Seeing 2 there proves that the nested
    // object existed and was filled before the outer callback ran.
    EXPECT_EQ(Callbacks::s_Calls, (std::vector<std::string>{"after 2", "after outer 2"}))
        << "the nested object's call comes after its fields, before the outer one";
}
} // namespace
} // namespace FieldScripts
