/*
 * Checks how the fields of a script object pass through the serialization backends: type tree
 * building, native and byte-swapped binary reads, writing, the converting read that matches stored
 * data by its type tree, and the reference remapper. Tests wrap the object in a ScriptHolder,
 * whose Serialize sends one native int and then the script fields to whichever backend is running.
 * A typical converting test builds a tree and bytes from one object, reads them into another,
 * often of a different class, and compares values or the bytes written again. Several backends
 * change the object they walk, for instance by filling null fields, so the tests also check the
 * source side.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/Tests/ScriptFieldTestScripts.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace FieldScripts
{
namespace
{
using Moxtar::NewString;

typedef std::vector<uint8_t> Bytes;

// An engine value holding a script object: its own field, then the script fields.
struct ScriptHolder
{
    // Comes first in the stream, so the byte tables below start with these four bytes. A non-zero
    // value shows that the script fields begin at the right offset.
    int32_t m_Native = 0;
    // The holder only points at the object and never frees it.
    ScriptObject* m_Script = nullptr;

    static const char* GetTypeString() { return "ScriptHolder"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The order of these two calls is the stored layout. The class is taken from the object
        // itself, so the same holder type serves every script class in the tests.
        transfer.Transfer(m_Native, "m_Native");
        TransferScriptFields(transfer, m_Script, ScriptObjectClass(m_Script), nullptr);
    }
};

// One line per node below the holder's own: depth, type, name, byte size, meta flags, array flag.
std::string Dump(const TypeTree& tree, size_t first = 2)
{
    std::string text;
    // The default start of 2 skips the root and the m_Native node, which are the same for every
    // holder.
    for (size_t i = first; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        // snprintf cuts a line that does not fit, so a node with very long names would lose its
        // end and its newline but not overrun the buffer.
        char line[160];
        std::snprintf(line, sizeof(line), "%d %s %s %d 0x%x%s\n", node.Node().m_Depth, node.Type(), node.Name(),
                      node.Node().m_ByteSize, node.Node().m_MetaFlag, node.Node().m_IsArray ? " array" : "");
        text += line;
    }
    return text;
}

// Reverses every stored number of bytes laid out as tree says, as a machine
// of the other byte order stores them.
void SwapNode(const TypeTree& tree, TypeTreeIterator node, Bytes& bytes, size_t& position)
{
    const TypeTreeNode& record = node.Node();
    // An array node has two children: the size, then one element node that describes all the
    // elements.
    if (record.m_IsArray)
    {
        const TypeTreeIterator size = node.FirstChild();
        // The count is copied out before its bytes are reversed, because the input is in native
        // order. Running this on bytes already swapped would read a wrong count.
        int32_t count;
        std::memcpy(&count, bytes.data() + position, 4);
        std::reverse(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position) + 4);
        position += 4;
        // Each pass uses the same element node while position, passed by reference, moves on
        // through the data. A count of zero consumes the four size bytes alone.
        for (int32_t i = 0; i < count; ++i)
            SwapNode(tree, size.NextSibling(), bytes, position);
    }
    else if (node.FirstChild().IsEnd())
    {
        // A node without children is a plain number, and its byte size is the width to reverse and
        // to step over. Single bytes have no order to change.
        const size_t width = size_t(record.m_ByteSize);
        // A 32-bit colour keeps its byte order in both.
        if (width > 1 && std::strcmp(node.Name(), "rgba") != 0)
            std::reverse(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position + width));
        position += width;
    }
    else
    {
        // Children are laid out one after another in sibling order, so the walk must follow that
        // order to keep position right.
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            SwapNode(tree, child, bytes, position);
    }
    // Padding follows the whole node, so this comes after its children or elements. A position of
    // 6 moves to 8, while 8 stays. Without it, every number after a short field would be reversed
    // at the wrong place.
    if (record.m_MetaFlag & 0x4000)
        position = (position + 3) & ~size_t(3);
}

void SwapBytesByTree(const TypeTree& tree, Bytes& bytes)
{
    // The bytes must start at the tree's root, with the holder's own field included, and must be
    // in native order.
    size_t position = 0;
    SwapNode(tree, tree.Root(), bytes, position);
}

TEST_F(ScriptFieldTest, TypeTreeNodesCarryTheFieldFlagsAndTheAlignmentMarks)
{
    // The tree is built from a live object, yet the arrays appear with their element layout
    // whatever they hold.
    ScriptHolder holder{0, New<Narrow>()};
    TypeTree tree;
    BuildTypeTree(holder, tree);
    // All the nodes carry 0x800. The bit 0x4000 marks nodes followed by padding, such as the
    // one-byte b and the two-byte c, and 0x8000 marks nodes with such a node below them, so inners
    // has it and ints does not. A byte size of -1 means that the size varies; a fixed structure
    // has the sum of its parts, as in texture with 4 + 8 = 12.
    EXPECT_EQ(Dump(tree), "1 UInt8 b 1 0x4900\n"
                          "1 UInt16 c 2 0x2004800\n"
                          "1 int i 4 0x800\n"
                          "1 vector bytes -1 0xc800\n"
                          "2 Array Array -1 0x4800 array\n"
                          "3 int size 4 0x800\n"
                          "3 UInt8 data 1 0x800\n"
                          "1 vector ints -1 0x800\n"
                          "2 Array Array -1 0x800 array\n"
                          "3 int size 4 0x800\n"
                          "3 int data 4 0x800\n"
                          "1 Inner inners -1 0x8800\n"
                          "2 Array Array -1 0x8800 array\n"
                          "3 int size 4 0x800\n"
                          "3 Generic Moxtar data -1 0x8800\n"
                          "4 int value 4 0x800\n"
                          "4 string label -1 0x8800\n"
                          "5 Array Array -1 0x4801 array\n"
                          "6 int size 4 0x801\n"
                          "6 char data 1 0x801\n"
                          "1 Vector3f v3 12 0x200800\n"
                          "2 float x 4 0x200800\n"
                          "2 float y 4 0x200800\n"
                          "2 float z 4 0x200800\n"
                          "1 PPtr<$Texture> texture 12 0x800\n"
                          "2 int m_FileID 4 0x801\n"
                          "2 SInt64 m_PathID 8 0x801\n");
}
// A style's colours and its content offset are vector values in its type
// tree, as the same values in script fields are.
TEST_F(ScriptFieldTest, AStylesColoursAndContentOffsetAreMarkedAsVectorValues)
{
    ScriptHolder holder{0, New<Everything>()};
    TypeTree tree;
    BuildTypeTree(holder, tree);
    int marked = 0;
    // The whole tree is scanned by name, since the style's nodes lie several levels down among the
    // other fields.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const std::string name = node.Name();
        const bool styleValue = name == "m_TextColor" || name == "m_ContentOffset";
        // Lets through the two kinds of style value and also the one-letter components directly
        // below a text colour, because the mark must reach those as well.
        if (!styleValue && !(name.size() == 1 && std::strcmp(node.Parent().Name(), "m_TextColor") == 0))
            continue;
        SCOPED_TRACE(name);
        EXPECT_NE(node.Node().m_MetaFlag & 0x200000, 0u);
        // Components are checked but not counted, so the total stays one per value.
        marked += styleValue ? 1 : 0;
    }
    // Without the count the test would pass if no node matched a name at all.
    EXPECT_EQ(marked, 9) << "eight state colours and the content offset";
}

// Records every visit; maps one instance ID to another.
struct RecordingFunctor : GenerateIDFunctor
{
    // With both IDs left at zero the functor returns each ID unchanged, so it only records.
    InstanceID from = 0;
    InstanceID to = 0;
    std::vector<std::pair<InstanceID, uint32_t>> visits;

    InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t metaFlags) override
    {
        // The ID is recorded before it is mapped, so the list shows what the object held and not
        // what replaces it.
        visits.emplace_back(instanceID, metaFlags);
        return instanceID == from ? to : instanceID;
    }
};

TEST_F(ScriptFieldTest, DescribingANullClassFieldGivesItADefaultObject)
{
    // Building a type tree is not read-only: the nested object is needed to describe its fields,
    // so the null field is filled in the caller's own object.
    Everything* object = New<Everything>();
    object->inner = nullptr;
    ScriptHolder holder{0, object};
    TypeTree tree;
    BuildTypeTree(holder, tree);
    ASSERT_NE(object->inner, nullptr);
    // Seven is the value a fresh Inner starts with, which shows that the object was constructed
    // and not merely allocated as zeros.
    EXPECT_EQ(object->inner->value, 7);
}

TEST_F(ScriptFieldTest, ACollectorVisitsTheNineReferencesOfANullStyleWhichThenHoldsANewStyle)
{
    Everything* object = New<Everything>();
    object->style = nullptr;
    ScriptHolder holder{0, object};
    RecordingFunctor functor;
    // The second argument selects write-back. With false the remapper only reports references,
    // which is what these tests call collecting.
    PPtrRemapper collector(kSerializeNoFlags, false);
    collector.SetGenerateIDFunctor(&functor);
    collector.Transfer(holder, "Base");
    // Nine is eight state backgrounds plus the font. The style is null at the start, so these
    // visits come from the new object put in its place.
    EXPECT_EQ(functor.visits.size(), 9u + 1u) << "the style's nine references, then the texture field";
    EXPECT_NE(object->style, nullptr);
    // The new style's callback is recorded once, even though this pass writes no IDs back.
    EXPECT_EQ(ScriptGUIStyle::s_AfterDeserialize.size(), 1u);
}

// Every ID of a reference array is visited before any is resolved again: a
// functor that destroys an element's object while visiting a later element
// leaves null in that element. A field whose object is gone reads null.
TEST_F(ScriptFieldTest, ACollectorResolvesTheReferencesAgainAfterVisitingThemSoDestroyedObjectsReadNull)
{
    // An optional lets the functor destroy the native object in the middle of the transfer, while
    // the script object bound to it stays reachable through a.
    std::optional<ScopedObject<Transform>> first(std::in_place);
    ScopedObject<Transform> second;
    Texture* a = static_cast<Texture*>(BindScriptObject(New<Texture>(), first->object));
    Texture* b = static_cast<Texture*>(BindScriptObject(New<Texture>(), second.object));
    Everything* object = New<Everything>();
    object->textures = Array<Texture*>::New(2);
    (*object->textures)[0] = a;
    (*object->textures)[1] = b;
    ScriptHolder holder{0, object};

    struct DestroyingFunctor : GenerateIDFunctor
    {
        InstanceID trigger = 0;
        std::optional<ScopedObject<Transform>>* victim = nullptr;
        InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t) override
        {
            // The trigger is the second element's ID, so the first element has already been
            // visited when its object goes away.
            if (instanceID == trigger)
                victim->reset();
            // IDs come back unchanged, so a null element can only result from looking up an ID
            // whose object is gone.
            return instanceID;
        }
    } functor;
    functor.trigger = b->m_InstanceID;
    functor.victim = &first;
    PPtrRemapper collector(kSerializeNoFlags, false);
    collector.SetGenerateIDFunctor(&functor);
    collector.Transfer(holder, "Base");
    // Shows that the array is written even by a collector: the IDs are resolved again after the
    // last visit, and the first no longer finds an object.
    EXPECT_EQ((*object->textures)[0], nullptr);
    EXPECT_EQ((*object->textures)[1], b);

    // The second pass covers a single field whose object was dead before the pass began. The
    // trigger fires again for b, but resetting an empty optional does nothing.
    object->texture = a;
    collector.Transfer(holder, "Base");
    EXPECT_EQ(object->texture, nullptr);
}

// Only callbacks in a class without references; the nested object that is
// null gets a new one whether the remapper writes back or not.
TEST_F(ScriptFieldTest, AClassWithoutReferencesRunsOnlyItsCallbacksAroundAnEmptyRemap)
{
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "remap" : "collect");
        // The call list is static, so it is cleared in each round; otherwise the second round
        // would also see the calls of the first.
        Callbacks::s_Calls.clear();
        OuterCallbacks* outer = New<OuterCallbacks>();
        ScriptHolder holder{0, outer};
        RecordingFunctor functor;
        PPtrRemapper remapper(kSerializeNoFlags, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        remapper.Transfer(holder, "Base");
        EXPECT_TRUE(functor.visits.empty());
        ASSERT_NE(outer->nested, nullptr);
        // The number in each entry is the nested object's value. "before 0" already appears for
        // the collector, so the replacement object exists before its own callback runs. Write-back
        // adds the after calls, the nested object ahead of the outer one.
        EXPECT_EQ(Callbacks::s_Calls,
                  writeBack ? (std::vector<std::string>{"before outer", "before 0", "after 0", "after outer 0"})
                            : (std::vector<std::string>{"before outer", "before 0"}));
    }
}

TEST_F(ScriptFieldTest, AConvertingReadFindsRenamedFieldsConvertsTypesAndKeepsWhatIsNotStored)
{
    // Table is the stored class and Reshaped the one read into; they agree on some names and
    // differ on others.
    Table* table = New<Table>();
    table->number = 5;
    table->flag = true;
    table->text = NewString("hi");
    ScriptHolder stored{3, table};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const Bytes bytes = WriteToBytes(stored);

    // The arguments are the class, the old name and the new name. Table's number is thus a
    // candidate for two fields of Reshaped: number by its own name and numberText by the old one.
    RegisterRenamedField("Reshaped", "flag", "switched");
    RegisterRenamedField("Reshaped", "number", "numberText");
    Reshaped* reshaped = New<Reshaped>();
    // Two fields get values in advance, so that keeping the old value can be told apart from
    // resetting it to a default.
    Array<int32_t>* kept = Array<int32_t>::New(2);
    reshaped->absent = kept;
    reshaped->numberText = NewString("kept");
    ScriptHolder read{0, reshaped};
    // The tree describes the stored layout and the holder supplies the target class; the read
    // matches one against the other by name.
    ReadMatching(tree, bytes, read);
    EXPECT_EQ(read.m_Native, 3);
    EXPECT_EQ(reshaped->number, 5.0f) << "a stored int converts to the float field";
    EXPECT_TRUE(reshaped->switched) << "read from its old name";
    EXPECT_EQ(Moxtar::ToUTF8(reshaped->text), "hi");
    EXPECT_EQ(reshaped->absent, kept) << "a field that is not stored keeps its array";
    // The stored field is found under the old name, but an int does not convert to a string, so
    // the field is left alone and not emptied.
    EXPECT_EQ(Moxtar::ToUTF8(reshaped->numberText), "kept") << "no converter makes a string of the stored int";
}

TEST_F(ScriptFieldTest, AConvertingReadFindsFieldsStoredUnderTheFormerNamesTheirAttributesGive)
{
    // Values are chosen to be distinct, so a field filled from the wrong stored name would show.
    OldNames* old = New<OldNames>();
    old->count = 4;
    old->current = 9;
    old->holder = New<Inner>();
    old->holder->value = 12;
    old->holder->label = NewString("lid");
    old->samples = Array<float>::New(2);
    (*old->samples)[1] = 2.5f;
    ScriptHolder stored{0, old};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const Bytes bytes = WriteToBytes(stored);

    Renamed* renamed = New<Renamed>();
    // Set beforehand because nothing stored matches this field or its former names; the read must
    // leave the 3 in place.
    renamed->kept = 3;
    ScriptHolder read{0, renamed};
    ReadMatching(tree, bytes, read);
    EXPECT_EQ(renamed->total, 4) << "a base class's field";
    EXPECT_EQ(renamed->current, 9) << "stored under its own name as well, which wins";
    // Former names work on two levels here: the stored holder is found for box, and inside it the
    // stored value for amount, while label keeps its name.
    ASSERT_NE(renamed->box, nullptr);
    EXPECT_EQ(renamed->box->amount, 12) << "the nested object's field, under its own former name";
    EXPECT_EQ(Moxtar::ToUTF8(renamed->box->label), "lid");
    ASSERT_NE(renamed->values, nullptr) << "the second former name";
    ASSERT_EQ(renamed->values->get_Length(), 2);
    EXPECT_EQ((*renamed->values)[1], 2.5f);
    EXPECT_EQ(renamed->kept, 3) << "stored under none of its names";
}

TEST_F(ScriptFieldTest, AConvertingReadIntoAReusedArrayGivesElementsThatAreNotStoredFreshValues)
{
    // Both classes have words and points, but with other element types: floats become strings and
    // Vector2 becomes Vector3.
    Flat* flat = New<Flat>();
    flat->words = Array<float>::New(2);
    flat->points = Array<Vector2>::New(2);
    (*flat->points)[1] = {7, 8};
    ScriptHolder stored{0, flat};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const Bytes bytes = WriteToBytes(stored);

    Deeper* deeper = New<Deeper>();
    // Old contents are put into the target arrays so that a value left over from before the read
    // would be noticed.
    Array<System::String*>* words = Array<System::String*>::New(2);
    (*words)[0] = (*words)[1] = NewString("old");
    Array<Vector3>* points = Array<Vector3>::New(2);
    (*points)[1] = {1, 2, 3};
    deeper->words = words;
    deeper->points = points;
    ScriptHolder read{0, deeper};
    ReadMatching(tree, bytes, read);
    ASSERT_EQ(deeper->words, words) << "the stored count equals the length: the array is reused";
    ASSERT_EQ(deeper->points, points);
    // A whole field that cannot be converted keeps its value, as numberText does above. An element
    // of a reused array is reset instead, since its old content belonged to a different list of
    // values.
    EXPECT_EQ(Moxtar::ToUTF8((*words)[1]), "") << "no float converts to a string: the element is empty";
    // Only x and y are stored. The element was {1, 2, 3}, so z would read 3 if the element were
    // not reset first.
    EXPECT_EQ((*points)[1].x, 7.0f);
    EXPECT_EQ((*points)[1].y, 8.0f);
    EXPECT_EQ((*points)[1].z, 0.0f) << "not stored: zero, not the array's old value";
}

TEST_F(ScriptFieldTest, AConvertingReadOfAVersionOneLayerMaskWithBitFiveSetsTheUpperSixteenBits)
{
    struct Case
    {
        int version;
        uint32_t stored;
        uint32_t read;
    };
    // The value 0x20 is bit five alone. In version 1 it also sets the upper half, 0x20 |
    // 0xFFFF0000 = 0xFFFF0020, while in version 2 it is read as it is. The last case has bits zero
    // to four set and shows that the lower bits do not trigger the change.
    for (const Case& c : {Case{2, 0x20, 0x20}, Case{1, 0x20, 0xFFFF0020}, Case{1, 0x1F, 0x1F}})
    {
        SCOPED_TRACE(c.version);
        Flat* flat = New<Flat>();
        flat->mask.m_Mask = c.stored;
        ScriptHolder stored{0, flat};
        TypeTree tree;
        BuildTypeTree(stored, tree);
        // The version lives in the type tree and not in the bytes, so changing the node named mask
        // is enough to make the data look older.
        for (size_t i = 0; i < tree.NodeCount(); ++i)
            if (std::strcmp(TypeTreeIterator(&tree, i).Name(), "mask") == 0)
                tree.GetNode(i).m_Version = c.version;
        Deeper* deeper = New<Deeper>();
        ScriptHolder read{0, deeper};
        ReadMatching(tree, WriteToBytes(stored), read);
        EXPECT_EQ(deeper->mask.m_Mask, c.read);
    }
}

TEST_F(ScriptFieldTest, AConvertingReadOfEveryKindInBothByteOrdersEqualsTheWrittenObject)
{
    ScopedObject<Transform> transform;
    // Fields not set here keep their defaults, and they are still covered because the final
    // comparison is over all the written bytes.
    Everything* source = New<Everything>();
    source->i16 = 0x1234;
    source->c = u'Z';
    source->d = -2.25;
    source->s = NewString("text");
    source->v3 = {1, 2, 3};
    // Each matrix cell gets its own index, so any reordering of the cells shows up.
    for (int i = 0; i < 16; ++i)
        source->matrix.m[i] = float(i);
    source->bounds = {{1, 2, 3}, {4, 5, 6}};
    source->color32 = {1, 2, 3, 4};
    source->mask.m_Mask = 0x55;
    source->texture = static_cast<Texture*>(BindScriptObject(New<Texture>(), transform.object));
    source->inner = New<Inner>();
    source->inner->value = 11;
    source->ints = Array<int32_t>::New(3);
    (*source->ints)[2] = 9;
    source->strings = Array<System::String*>::New(1);
    (*source->strings)[0] = NewString("s0");
    source->inners = Array<Inner*>::New(2);
    source->offset = New<ScriptRectOffset>();
    source->offset->Get().top = 6;
    ScriptHolder stored{0, source};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // Serves as the input of both rounds and as the expected output, since the result is always
    // written back in native order.
    const Bytes native = WriteToBytes(stored);

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // The other byte order: every stored number reversed where the tree says it lies.
        Bytes bytes = native;
        if (swapped)
            SwapBytesByTree(tree, bytes);
        Everything* target = New<Everything>();
        // A null nested object makes the read create one, instead of filling one that is already
        // there.
        target->inner = nullptr;
        ScriptHolder read{0, target};
        ReadMatching(tree, bytes, read, swapped ? uint32_t(kSerializeSwapBytes) : 0u);
        // Writing the target again compares every stored field at once. The checks below look at
        // single values directly, because a mistake shared by reading and writing would cancel out
        // in the bytes.
        EXPECT_EQ(WriteToBytes(read), native);
        // The reference is stored as an ID and resolves to the same script object, which needs the
        // transform to stay alive until here.
        EXPECT_EQ(target->texture, source->texture);
        EXPECT_EQ(target->matrix.m[4], 4.0f);
        // The colour's four bytes are not reversed in the swapped round, so r is still the first
        // of them.
        EXPECT_EQ(target->color32.r, 1);
        EXPECT_EQ(target->color32.a, 4);
    }
}

TEST_F(ScriptFieldTest, AConvertingReadOfAStoredIntArrayFillsAListAndGivesANullNestedObjectThatIsNotStored)
{
    // Three elements and none are both tried, because an empty stored array could be mistaken for
    // a missing one.
    for (const int32_t count : {3, 0})
    {
        StoredInts* stored = New<StoredInts>();
        stored->values = Array<int32_t>::New(count);
        // For a count of 3 the values are 4, 5 and 6, so the element at index 2 must read 6.
        for (int32_t i = 0; i < count; ++i)
            (*stored->values)[i] = 4 + i;
        ScriptHolder storedHolder{0, stored};
        TypeTree tree;
        BuildTypeTree(storedHolder, tree);
        const Bytes bytes = WriteToBytes(storedHolder);
        for (const bool held : {false, true})
        {
            SCOPED_TRACE(std::to_string(count) + (held ? " into a list" : " into a null list field"));
            ListedInts* listed = New<ListedInts>();
            listed->inner = nullptr;
            // Covers a list that exists already, which must be filled in place, and a null field,
            // which must receive a new list.
            List<int32_t>* list = held ? List<int32_t>::New() : nullptr;
            listed->values = list;
            ScriptHolder read{0, listed};
            ReadMatching(tree, bytes, read);
            ASSERT_NE(listed->values, nullptr);
            if (held)
            {
                // Compares pointers: other script code may hold the same list, so it must not be
                // exchanged for a new one.
                EXPECT_EQ(listed->values, list);
            }
            ASSERT_EQ(listed->values->get_Count(), count);
            // Index 2 exists only in the round with three elements.
            if (count > 0)
            {
                EXPECT_EQ((*listed->values)[2], 6);
            }
            ASSERT_NE(listed->inner, nullptr) << "not stored, but given a default object";
            EXPECT_EQ(listed->inner->value, 7);
        }
        // The same bytes are also read into the class that stored them, where the field is an
        // array and not a list.
        StoredInts* array = New<StoredInts>();
        ScriptHolder arrayHolder{0, array};
        ReadMatching(tree, bytes, arrayHolder);
        ASSERT_NE(array->values, nullptr) << "a stored array of no elements is an empty array";
        EXPECT_EQ(array->values->get_Length(), count);
    }
}

TEST_F(ScriptFieldTest, FixedSizeElementsReadAtComputedPositionsEqualTheElementByElementRead)
{
    ScopedObject<Transform> transform;
    Everything* source = New<Everything>();
    // Extreme and lopsided values are used: -1 sets all the bits, and 0x12345678 differs in every
    // byte, so an error in the byte order or the sign is visible.
    source->ints = Array<int32_t>::New(3);
    (*source->ints)[0] = -1;
    (*source->ints)[2] = 0x12345678;
    source->bools = Array<bool>::New(3);
    (*source->bools)[0] = (*source->bools)[2] = true;
    source->points = Array<Vector3>::New(3);
    (*source->points)[1] = {1, 2, 3};
    (*source->points)[2] = {-4, 5, 6};
    source->matrices = Array<Matrix4x4>::New(2);
    for (int i = 0; i < 16; ++i)
        (*source->matrices)[1].m[i] = float(i);
    source->pairs = List<Pair>::New();
    source->pairs->Add({1, 2});
    source->pairs->Add({3, 4});
    source->offsets = Array<ScriptRectOffset*>::New(2);
    // Taken by reference, because the loop must store the new objects in the array's slots.
    for (ScriptRectOffset*& offset : *source->offsets)
        offset = New<ScriptRectOffset>();
    (*source->offsets)[1]->Get() = RectOffset{5, 6, 7, 8};
    source->textures = Array<Texture*>::New(2);
    (*source->textures)[1] = static_cast<Texture*>(BindScriptObject(New<Texture>(), transform.object));
    ScriptHolder stored{0, source};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const Bytes native = WriteToBytes(stored);
    // The same bytes under a layout that takes every element on its own:
    // number elements stored as a type that converts to the declared one
    // without loss, and structured elements of a size left unknown.
    TypeTree oneByOne;
    BuildTypeTree(stored, oneByOne);
    for (size_t i = 0; i < oneByOne.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&oneByOne, i);
        // Only the element nodes directly below an array are altered, since their layout decides
        // how the array is read.
        if (std::strcmp(node.Name(), "data") != 0 || !node.Parent().Node().m_IsArray)
            continue;
        // A structured element loses its known size, so the position of element i can no longer be
        // computed as i times the size. Plain numbers get a type of equal width, so the bytes
        // still fit and -1 survives the way through unsigned int.
        if (!node.FirstChild().IsEnd())
            oneByOne.GetNode(i).m_ByteSize = -1;
        else if (std::strcmp(node.Type(), "int") == 0)
            oneByOne.SetType(i, "unsigned int");
        else if (std::strcmp(node.Type(), "UInt8") == 0)
            oneByOne.SetType(i, "SInt8");
    }

    for (const bool swapped : {false, true})
    {
        Bytes bytes = native;
        // The original tree guides the swap for both layouts. The edits change no number's width,
        // so the stored bytes are the same under either.
        if (swapped)
            SwapBytesByTree(tree, bytes);
        for (const TypeTree* layout : {&tree, &oneByOne})
        {
            SCOPED_TRACE(std::string(swapped ? "swapped, " : "native, ") +
                         (layout == &tree ? "computed positions" : "one by one"));
            Everything* target = New<Everything>();
            // Reused arrays full of other values, and a longer one that is replaced.
            target->ints = Array<int32_t>::New(3);
            // The length equals the stored count, so the array can be reused, and a 99 left behind
            // would reveal an element that was skipped.
            for (int32_t& value : *target->ints)
                value = 99;
            target->points = Array<Vector3>::New(4);
            ScriptHolder read{0, target};
            ReadMatching(*layout, bytes, read, swapped ? uint32_t(kSerializeSwapBytes) : 0u);
            // Both layouts must give the same bytes as the source, which is how the two ways of
            // reading are shown to agree.
            EXPECT_EQ(WriteToBytes(read), native);
            EXPECT_EQ((*target->ints)[0], -1);
            EXPECT_EQ((*target->points)[2].x, -4.0f);
            EXPECT_EQ((*target->matrices)[1].m[4], 4.0f);
            EXPECT_EQ((*target->pairs)[1].a, 3.0f);
            EXPECT_EQ((*target->offsets)[1]->Get(), (RectOffset{5, 6, 7, 8}));
            // Element 0 is null on both sides; element 1 must lead back to the same script object.
            EXPECT_EQ((*target->textures)[1], (*source->textures)[1]);
        }
    }
}

TEST_F(ScriptFieldTest, ASwappedReadEqualsTheNativeReadOfTheSameObject)
{
    // The numbers are laid out big-endian, which is the swapped order on a little-endian machine.
    // Padding fills up to a multiple of four: i16 takes two bytes and two more follow.
    const Bytes big = {0,    0,    0, 9,                          // the holder's own field
                       0x12, 0x34, 0, 0,                          // i16, padded
                       0x00, 0x41, 0, 0,                          // c, padded
                       1,    2,    3, 4,                          // color: r, g, b, a in stored order
                       0x3F, 0xF8, 0, 0, 0, 0, 0, 0,              // d = 1.5, all eight bytes reversed
                       1,    0,    0, 0,                          // flag, padded
                       0,    0,    0, 7,                          // after
                       0,    0,    0, 3, 0, 1, 0, 2, 0, 3, 0, 0}; // three shorts, padded
    Swapped* swapped = New<Swapped>();
    ScriptHolder read{0, swapped};
    // The reader returns how many bytes it consumed. All 44 must be used, so the padding after the
    // last short counts too.
    EXPECT_EQ(ReadFromBytes<SwappedBinaryObjectReader>(big, read), big.size());
    EXPECT_EQ(read.m_Native, 9);
    EXPECT_EQ(swapped->i16, 0x1234);
    EXPECT_EQ(swapped->c, u'A');
    EXPECT_EQ(swapped->color.r, 1);
    EXPECT_EQ(swapped->color.a, 4);
    EXPECT_EQ(swapped->d, 1.5);
    EXPECT_EQ(swapped->after, 7);
    ASSERT_NE(swapped->shorts, nullptr);
    ASSERT_EQ(swapped->shorts->m_Length, 3);
    // The last element shows that each two-byte value was swapped by itself: 0, 3 reads as 3 and
    // not as 768.
    EXPECT_EQ((*swapped->shorts)[2], 3);

    Swapped* native = New<Swapped>();
    ScriptHolder nativeRead{0, native};
    // The object is written in native order and read by the ordinary reader, so both paths can be
    // compared through the bytes they lead to.
    ReadFromBytes<BinaryObjectReader>(WriteToBytes(read), nativeRead);
    EXPECT_EQ(WriteToBytes(nativeRead), WriteToBytes(read));
    EXPECT_EQ(native->color.r, 1) << "the native reader keeps the same byte order";
}

TEST_F(ScriptFieldTest, ASwappedReadPlacesMatrixRowsPadsStringsAndGivesEmptyArrays)
{
    Bytes big = {0, 0, 0, 1}; // the holder's own field
    // The cells are stored as the numbers 0 to 15 in order, so a cell's value tells its place in
    // the stream.
    for (int k = 0; k < 16; ++k)
    {
        const float value = float(k);
        uint8_t word[4];
        std::memcpy(word, &value, 4);
        // Each float is appended with its last byte first, which is the opposite of this machine's
        // order whichever that is.
        big.insert(big.end(), {word[3], word[2], word[1], word[0]});
    }
    big.insert(big.end(), {0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, // five bytes, three of padding
                           0, 0, 0, 0,                                   // no ints
                           0, 0, 0, 0});                                 // no inners
    Transposed* transposed = New<Transposed>();
    ScriptHolder read{0, transposed};
    // All 88 bytes must be consumed: 4 for the holder, 64 for the matrix, 12 for the string with
    // its length and padding, and 4 for each empty array.
    EXPECT_EQ(ReadFromBytes<SwappedBinaryObjectReader>(big, read), big.size());
    // The stream goes row by row and m column by column, so the stored number k lands in m[(k % 4)
    // * 4 + k / 4]. For k = 1 that is m[4], and for k = 4 it is m[1].
    EXPECT_EQ(transposed->matrix.m[4], 1.0f) << "the second stored float: row 0, column 1";
    EXPECT_EQ(transposed->matrix.m[1], 4.0f) << "the fifth: row 1, column 0";
    EXPECT_EQ(Moxtar::ToUTF8(transposed->text), "hello");
    // A stored count of zero gives an array object of length zero, not null.
    ASSERT_NE(transposed->none, nullptr);
    EXPECT_EQ(transposed->none->get_Length(), 0);
    ASSERT_NE(transposed->inners, nullptr);
    EXPECT_EQ(transposed->inners->get_Length(), 0);
}

TEST_F(ScriptFieldTest, RemappingAndCollectingVisitTheSameReferencesAndOnlyRemappingWritesBack)
{
    ScopedObject<Transform> first;
    ScopedObject<Transform> second;
    Texture* a = static_cast<Texture*>(BindScriptObject(New<Texture>(), first.object));
    Texture* b = static_cast<Texture*>(BindScriptObject(New<Texture>(), second.object));

    // Indexed by the writeBack flag, so entry 0 holds the collecting round and entry 1 the
    // remapping one.
    std::vector<std::pair<InstanceID, uint32_t>> visits[2];
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "remap" : "collect");
        // A new object graph is built for each round, because write-back changes the references
        // and the null fields are filled.
        Nesting* nesting = New<Nesting>();
        nesting->direct = a;
        // The second element stays null on purpose, to show what happens to a missing object of a
        // class with a reference.
        nesting->holders = Array<Holder*>::New(2);
        (*nesting->holders)[0] = New<Holder>();
        (*nesting->holders)[0]->texture = a;
        ScriptHolder holder{0, nesting};

        RecordingFunctor functor;
        functor.from = a->m_InstanceID;
        functor.to = b->m_InstanceID;
        PPtrRemapper remapper(kSerializeNoFlags, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        // An enclosing flag reaches every script field with the fields' own.
        remapper.PushMetaFlag(0x10);
        // The pushed flag is combined with the field's own: 0x800 | 0x10 = 0x810, the value
        // expected for every visit below.
        remapper.Transfer(holder, "Base");
        remapper.PopMetaFlag();
        visits[writeBack] = functor.visits;

        // Both places that held a must change together under write-back, and neither may change
        // without it.
        Texture* expected = writeBack ? b : a;
        EXPECT_EQ(nesting->direct, expected);
        EXPECT_EQ((*nesting->holders)[0]->texture, expected);
        ASSERT_NE((*nesting->holders)[1], nullptr) << "a null class element gets an object in both modes";
        EXPECT_EQ(nesting->materials == nullptr, !writeBack) << "a null array becomes empty only under write-back";
    }
    const InstanceID id = a->m_InstanceID;
    // The order is the direct field, the first holder's texture, then the texture of the object
    // created for the null element, which has ID 0. The null materials array adds no visit.
    EXPECT_EQ(visits[0], (std::vector<std::pair<InstanceID, uint32_t>>{{id, 0x810}, {id, 0x810}, {0, 0x810}}));
    // The lists agree even though one round replaced a with b, because the functor records an ID
    // before mapping it.
    EXPECT_EQ(visits[1], visits[0]);
}
TEST_F(ScriptFieldTest, RemappingAStyleAsksForItsEightBackgroundsThenItsFontWithTheFieldsFlags)
{
    Everything* object = New<Everything>();
    object->style = New<ScriptGUIStyle>();
    GUIStyle& style = object->style->Get();
    // Only two of the eight states get a background, so their places in the list of visits show
    // the order of the states: hover is second and focused-on is eighth.
    style.m_States[GUIStyle::kHover].background = PPtr<Texture2D>(-12);
    style.m_States[GUIStyle::kOnFocused].background = PPtr<Texture2D>(-14);
    style.m_Font = PPtr<Font>(-16);
    ScriptHolder holder{0, object};
    RecordingFunctor functor;
    // The functor does offer a replacement for the font, so the last check proves that the
    // collector ignores it.
    functor.from = -16;
    functor.to = -18;
    PPtrRemapper collector(kSerializeNoFlags, false);
    collector.SetGenerateIDFunctor(&functor);
    collector.Transfer(holder, "Base");
    // The texture field is visited after the style, so the first nine entries belong to the style
    // alone.
    const std::vector<std::pair<InstanceID, uint32_t>> styleVisits(functor.visits.begin(), functor.visits.begin() + 9);
    EXPECT_EQ(styleVisits, (std::vector<std::pair<InstanceID, uint32_t>>{{0, 0x800},
                                                                         {-12, 0x800},
                                                                         {0, 0x800},
                                                                         {0, 0x800},
                                                                         {0, 0x800},
                                                                         {0, 0x800},
                                                                         {0, 0x800},
                                                                         {-14, 0x800},
                                                                         {-16, 0x800}}));
    // The mapped ID -18 was returned to the collector and dropped.
    EXPECT_EQ(object->style->Get().m_Font.GetInstanceID(), -16) << "without write-back the font stays";
}
TEST_F(ScriptFieldTest, NullRecordFieldsAreWrittenAsNewDefaultObjectsAndAnAbsentOneKeepsItsValue)
{
    Records* records = New<Records>();
    records->curve = nullptr;
    records->offset = nullptr;
    ScriptHolder holder{0, records};
    // Writing fills the null fields in the object itself as a side effect, which the pointer
    // checks below rely on.
    const Bytes bytes = WriteToBytes(holder);
    // The total is 32 bytes: 4 for the holder, 12 for the curve with a key count of zero and its
    // two modes, and 16 for the offset.
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0,                                        // the holder's own field
                            0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,                // no keys, clamped both ways
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})); // left, right, top, bottom
    ASSERT_NE(records->curve, nullptr) << "the field now holds the object that was written";
    ASSERT_NE(records->offset, nullptr);

    // Stored by a class without the offset: a converting read leaves it as it was.
    ScriptHolder stored{0, New<Table>()};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // The pointer is kept as well as the values, so replacing the object with an equal copy would
    // also be noticed.
    ScriptRectOffset* offset = records->offset;
    offset->Get() = RectOffset{1, 2, 3, 4};
    // The holder read into still holds records, so its fields meet a stream that lacks them.
    ReadMatching(tree, WriteToBytes(stored), holder);
    EXPECT_EQ(records->offset, offset);
    EXPECT_EQ(records->offset->Get(), (RectOffset{1, 2, 3, 4}));

    // Stored with it: the four ints in the order left, right, top, bottom.
    Records* source = New<Records>();
    // The four numbers differ from each other and from the 1, 2, 3, 4 now in the target, so
    // neither a changed order nor a skipped read can pass.
    source->offset = New<ScriptRectOffset>();
    source->offset->Get() = RectOffset{5, 6, 7, 8};
    ScriptHolder withOffset{0, source};
    TypeTree offsetTree;
    BuildTypeTree(withOffset, offsetTree);
    ReadMatching(offsetTree, WriteToBytes(withOffset), holder);
    EXPECT_EQ(records->offset->Get(), (RectOffset{5, 6, 7, 8}));
}
TEST_F(ScriptFieldTest, EachBackendRunsOnlyItsOwnSerializationCallbacks)
{
    // The stored object; the nested object's fields are zero, which both byte orders read alike.
    OuterCallbacks* source = New<OuterCallbacks>();
    source->nested = New<Callbacks>();
    ScriptHolder stored{0, source};
    // Writing runs callbacks on the source as well; those entries are cleared before each case
    // runs.
    const Bytes bytes = WriteToBytes(stored);
    TypeTree tree;
    BuildTypeTree(stored, tree);

    typedef std::vector<std::string> Calls;
    // A case gives a name for the failure message, the backend to run on a fresh holder, and the
    // exact calls expected.
    const struct
    {
        const char* backend;
        std::function<void(ScriptHolder&)> run;
        Calls calls;
    } cases[] = {
        {"write", [](ScriptHolder& holder) { WriteToBytes(holder); }, {"before outer", "before 0"}},
        {"read",
         [&](ScriptHolder& holder) { ReadFromBytes<BinaryObjectReader>(bytes, holder); },
         {"after 0", "after outer 0"}},
        {"swapped read",
         [&](ScriptHolder& holder) { ReadFromBytes<SwappedBinaryObjectReader>(bytes, holder); },
         {"after 0", "after outer 0"}},
        {"converting read",
         [&](ScriptHolder& holder) { ReadMatching(tree, bytes, holder); },
         {"after 0", "after outer 0"}},
        {"type tree",
         [](ScriptHolder& holder) {
             // Describing an object neither stores nor restores it, so no callback is expected.
             TypeTree built;
             BuildTypeTree(holder, built);
         },
         {}},
        {"collect",
         [](ScriptHolder& holder) {
             // No functor is set, as these classes hold no references for it to map.
             PPtrRemapper collector(kSerializeNoFlags, false);
             collector.Transfer(holder, "Base");
         },
         {"before outer", "before 0"}},
        {"remap",
         [](ScriptHolder& holder) {
             // Write-back both takes the references out and puts them back, so this is the one
             // backend that runs the before and the after callbacks.
             PPtrRemapper remapper(kSerializeNoFlags, true);
             remapper.Transfer(holder, "Base");
         },
         {"before outer", "before 0", "after 0", "after outer 0"}},
    };
    for (const auto& test : cases)
    {
        OuterCallbacks* object = New<OuterCallbacks>();
        // The nested object is supplied here, so the result does not depend on how a backend
        // treats a null one.
        object->nested = New<Callbacks>();
        ScriptHolder holder{0, object};
        // Cleared right before the run, so that only the calls of the backend under test are
        // compared.
        Callbacks::s_Calls.clear();
        test.run(holder);
        EXPECT_EQ(Callbacks::s_Calls, test.calls) << test.backend;
    }
}

} // namespace
} // namespace FieldScripts
