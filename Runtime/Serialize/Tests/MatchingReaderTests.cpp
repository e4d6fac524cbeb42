/*
 * Checks reading an object whose stored layout differs from the one the code declares. A stored
 * structure yields a type tree and bytes, and the reader looks up each field the target asks for
 * in that tree by name, converts it if the types differ, and leaves the target's value alone if
 * nothing fits. ReadAs takes the stored object and the target in one call; tests that alter the
 * tree or the bytes use BuildTypeTree, WriteToBytes and ReadMatching themselves. Stored and
 * declared versions of a structure mostly return the same type string, because renamed fields are
 * looked up by type name.
 */
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One field of type T, named "m_Value".
template<class T>
struct Holder
{
    T m_Value{};
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// Stored is given explicitly and Wanted follows from the second argument. That argument is also
// the value the target holds before reading, so it comes back unchanged when the field could not
// be converted.
template<class Stored, class Wanted>
Wanted Convert(Stored stored, Wanted initial = Wanted())
{
    Holder<Stored> from{stored};
    Holder<Wanted> to{initial};
    ReadAs(from, to);
    return to.m_Value;
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kOrthographicName[] = "orthographic";
constexpr char kOldOrthographicName[] = "is ortho graphic";

// A camera layout: the one the code declares today, or an older one that
// stored the depth as another type or the flag under another name.
template<class Depth, const char* FlagName>
struct CameraLayout
{
    Depth m_Depth = 0;
    bool orthographic = false;
    dynamic_array<int32_t> m_Layers = dynamic_array<int32_t>(kMemTempAlloc);
    EngineString m_Label;

    // The layouts share this name, so a rename registered for "Camera" applies whichever of them
    // was stored.
    static const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(orthographic, FlagName);
        // The flag takes one byte, so three bytes of padding follow and the layers start at offset
        // 8.
        transfer.Align();
        transfer.Transfer(m_Layers, "m_Layers");
        transfer.Transfer(m_Label, "m_Label");
    }
};

using Camera = CameraLayout<float, kOrthographicName>;
using CameraWithIntDepth = CameraLayout<int32_t, kOrthographicName>;
using CameraWithOldFlagName = CameraLayout<float, kOldOrthographicName>;

template<class T>
T FilledCamera()
{
    T camera;
    // Casts to the layout's own depth type, so the same 2 is stored either as a float or as an
    // integer.
    camera.m_Depth = decltype(camera.m_Depth)(2);
    camera.orthographic = true;
    camera.m_Layers = {5, 7};
    camera.m_Label = "cam";
    return camera;
}

void ExpectFilledCamera(const Camera& camera)
{
    EXPECT_EQ(camera.m_Depth, 2.0f);
    EXPECT_TRUE(camera.orthographic);
    // Must stop here on a wrong size, as the next lines index both elements.
    ASSERT_EQ(camera.m_Layers.size(), 2u);
    EXPECT_EQ(camera.m_Layers[0], 5);
    EXPECT_EQ(camera.m_Layers[1], 7);
    EXPECT_EQ(camera.m_Label, "cam");
}

// Camera with depth 2, orthographic, layers 5 and 7 and label "cam", big-endian.
const std::vector<uint8_t> kCameraBigEndian = {
    0x40, 0x00, 0x00, 0x00,                         // m_Depth 2.0f
    0x01, 0x00, 0x00, 0x00,                         // orthographic, padding
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, // m_Layers: 2 entries
    0x00, 0x00, 0x00, 0x07,                         //
    0x00, 0x00, 0x00, 0x03, 'c',  'a',  'm',  0x00, // m_Label and padding
};
} // namespace

TEST(MatchingReaderTest, OneObjectReadFourWaysGivesTheSameResult)
{
    Camera current = FilledCamera<Camera>();
    TypeTree currentTree;
    BuildTypeTree(current, currentTree);

    // A new target starts with depth 0, a false flag and empty containers, so the expected values
    // can only come from reading.
    Camera equalTree;
    ReadMatching(currentTree, WriteToBytes(current), equalTree);
    ExpectFilledCamera(equalTree);

    Camera bigEndian;
    // The same tree serves both byte orders: it describes the layout, and the flag tells the
    // reader to swap the values.
    ReadMatching(currentTree, kCameraBigEndian, bigEndian, kSerializeSwapBytes);
    ExpectFilledCamera(bigEndian);

    CameraWithIntDepth intDepth = FilledCamera<CameraWithIntDepth>();
    Camera converted;
    ReadAs(intDepth, converted);
    ExpectFilledCamera(converted);

    // Here the flag is stored as "is ortho graphic" and has to be found through the renames
    // registered for "Camera".
    CameraWithOldFlagName oldName = FilledCamera<CameraWithOldFlagName>();
    Camera renamed;
    ReadAs(oldName, renamed);
    ExpectFilledCamera(renamed);
}

TEST(MatchingReaderTest, IntegerConvertersTruncateAndExtendByTheStoredSign)
{
    // The low bits are kept and read in the wanted type: 200 - 256 = -56, and 0x100000005 cut to
    // 32 bits is 5. When widening, the stored type decides: a signed -1 fills the upper bits with
    // ones, while an unsigned 0xFFFF stays 65535.
    EXPECT_EQ(Convert<uint8_t>(200, int8_t()), -56);
    EXPECT_EQ(Convert<int16_t>(-1, uint32_t()), 0xFFFFFFFFu);
    EXPECT_EQ(Convert<int16_t>(-1, int64_t()), -1);
    EXPECT_EQ(Convert<uint16_t>(0xFFFF, int32_t()), 0xFFFF);
    EXPECT_EQ(Convert<uint64_t>(0x100000005ull, int32_t()), 5);
    EXPECT_EQ(Convert<int32_t>(-2, uint64_t()), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(Convert<bool>(true, uint64_t()), 1u);
    // Any value other than zero becomes true, not just 1. The next check starts from true, so
    // false proves that the target was written.
    EXPECT_EQ(Convert<int32_t>(2, bool()), true);
    EXPECT_EQ(Convert<uint8_t>(0, bool(true)), false);
}

TEST(MatchingReaderTest, FloatingConvertersConvertTheValue)
{
    // These values are exact in both formats, so they can be compared without a tolerance.
    EXPECT_EQ(Convert<int32_t>(-7, float()), -7.0f);
    EXPECT_EQ(Convert<float>(0.25f, double()), 0.25);
    EXPECT_EQ(Convert<double>(1.5, float()), 1.5f);
}

TEST(MatchingReaderTest, PairsWithoutConverterKeepTheOldValue)
{
    // There is no converter from a signed 64-bit integer or a float to int, although the unsigned
    // 64-bit one exists, so the values 77 and 9 given beforehand remain.
    EXPECT_EQ(Convert<int64_t>(5, int32_t(77)), 77);
    EXPECT_EQ(Convert<float>(3.0f, int32_t(9)), 9);
    EXPECT_EQ(FindTypeConverter("SInt64", "int"), nullptr);
    EXPECT_NE(FindTypeConverter("bool", "SInt8"), nullptr);
    // Adding or removing a converter changes this number, so it has to be updated along with the
    // table.
    EXPECT_EQ(TypeConverterCount(), 75u);
}

namespace
{
struct ThreeFields
{
    int32_t a = 0;
    EngineString b;
    int32_t c = 0;
    static const char* GetTypeString() { return "ThreeFields"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

struct ThreeFieldsReversed : ThreeFields
{
    // Has no stored counterpart and is requested between fields that do, which shows that a failed
    // lookup does not disturb the ones after it.
    int32_t missing = 42;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(missing, "missing");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

struct NamesThenValue
{
    std::vector<EngineString> m_Names;
    int32_t m_Value = 0;
    static const char* GetTypeString() { return "NamesThenValue"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Value, "m_Value");
    }
};

struct ValueOnly
{
    int32_t m_Value = 0;
    // Returns the name of the structure that was stored, so the two differ only by the absent
    // m_Names.
    static const char* GetTypeString() { return "NamesThenValue"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};
} // namespace

TEST(MatchingReaderTest, FieldsInAnotherOrderAreFoundAndMissingOnesKeepTheirValue)
{
    ThreeFields stored;
    stored.a = 1;
    stored.b = "middle";
    stored.c = 3;
    ThreeFieldsReversed target;
    ReadAs(stored, target);
    EXPECT_EQ(target.a, 1);
    EXPECT_EQ(target.b, "middle");
    EXPECT_EQ(target.c, 3);
    EXPECT_EQ(target.missing, 42);
}

TEST(MatchingReaderTest, SkippingAnArrayOfStringsAlignsAfterEachString)
{
    NamesThenValue stored;
    // After the count of 4 bytes the strings take 4 + 1 + 3, 4 + 5 + 3 and 4 bytes, so m_Value
    // lies at 28. Without the padding of each string the skip would end too early and m_Value
    // would be read from the wrong place.
    stored.m_Names = {"a", "bcdef", ""};
    stored.m_Value = 0x1234;
    ValueOnly target;
    ReadAs(stored, target);
    EXPECT_EQ(target.m_Value, 0x1234);

    // Reading every element in turn walks the variable-size elements once.
    NamesThenValue copy;
    ReadAs(stored, copy);
    EXPECT_EQ(copy.m_Names, stored.m_Names);
    EXPECT_EQ(copy.m_Value, 0x1234);
}

TEST(MatchingReaderTest, ArrayElementsOfPrimitiveTypeAreConverted)
{
    // The containers differ as well as the element types. -1 shows that the sign is extended, and
    // 300 does not fit in one byte, so both stored bytes must be used.
    Holder<std::vector<int16_t>> stored{{-1, 300}};
    Holder<dynamic_array<int32_t>> target;
    ReadAs(stored, target);
    ASSERT_EQ(target.m_Value.size(), 2u);
    EXPECT_EQ(target.m_Value[0], -1);
    EXPECT_EQ(target.m_Value[1], 300);
}

TEST(MatchingReaderTest, RenamedFieldsAreScopedToTheirType)
{
    // "m_Position" is an old name of "m_AnchoredPosition" only inside "RectTransform".
    EXPECT_NE(FindRenamedFields("RectTransform", "m_AnchoredPosition"), nullptr);
    EXPECT_EQ(FindRenamedFields("Transform", "m_AnchoredPosition"), nullptr);
    const RenamedFieldSet* camera = FindRenamedFields("Camera", "orthographic");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->count("is ortho graphic"), 1u);
}

namespace
{
struct OldName
{
    int32_t m_Old = 0;
    static const char* GetTypeString() { return "OldName"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Old, "m_Old");
    }
};

// Reads its fields under another type name, as a script behaviour reads its
// script class's fields, and notes after each field whether it was read.
struct RescopedReader
{
    int32_t m_New = 0;
    int32_t m_Missing = 0;
    std::vector<bool> read;
    static const char* GetTypeString() { return "RescopedReader"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // Has to come before the transfers, since the rename of m_New is looked up under the type
        // name current at that moment.
        transfer.SetCurrentTypeName("ScriptClassWithRename");
        transfer.Transfer(m_New, "m_New");
        // The answer covers just the latest field, so it is noted before the next transfer
        // replaces it.
        read.push_back(transfer.DidReadLastField());
        transfer.Transfer(m_Missing, "m_Missing");
        read.push_back(transfer.DidReadLastField());
    }
};
} // namespace

TEST(MatchingReaderTest, TheCurrentTypeNameScopesRenamesAndTheLastFieldReadIsKnown)
{
    // The arguments are the type, the old name and the new name. Neither structure's own type
    // string matches this type, so m_New is found only because the reader switches to it.
    RegisterRenamedField("ScriptClassWithRename", "m_Old", "m_New");
    OldName stored{7};
    RescopedReader target;
    ReadAs(stored, target);
    EXPECT_EQ(target.m_New, 7);
    EXPECT_EQ(target.read, (std::vector<bool>{true, false}));
}

namespace
{
struct Versioned
{
    int32_t value = 0;
    int storedVersion = 0;
    bool current = false;
    bool atMostTwo = false;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(value, "value");
        // The version queries are compiled for the matching reader alone, because the same method
        // also serves the transfers that build the tree and write the bytes.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
        {
            current = transfer.IsCurrentVersion();
            atMostTwo = transfer.IsStoredVersionAtMost(2);
            storedVersion = transfer.IsStoredVersion(3) ? 3 : 0;
        }
    }
};

struct Blob
{
    std::vector<uint8_t> bytes;
    int32_t after = 0;
    static const char* GetTypeString() { return "Blob"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // One method serves both directions. When writing, the count comes from the vector; when
        // reading, the header replaces it with the stored count, and the vector must be resized
        // before the bytes are copied into it.
        int32_t count = int32_t(bytes.size());
        transfer.TypelessDataHeader(&count, "m_Data");
        bytes.resize(size_t(count));
        transfer.TypelessDataBytes(count, bytes.data());
        transfer.Transfer(after, "after");
    }
};
} // namespace

TEST(MatchingReaderTest, VersionsCompareTheStoredNodeWithTheDeclaredOne)
{
    Versioned stored;
    Versioned target;
    ReadAs(stored, target);
    EXPECT_TRUE(target.current);
    EXPECT_FALSE(target.atMostTwo);
    EXPECT_EQ(target.storedVersion, 3);

    TypeTree tree;
    BuildTypeTree(stored, tree);
    // The version is kept in the tree and not in the bytes, so changing the root node is enough to
    // make the data look older than the declared version 3.
    tree.GetNode(0).m_Version = 2;
    Versioned older;
    ReadMatching(tree, WriteToBytes(stored), older);
    EXPECT_FALSE(older.current);
    EXPECT_TRUE(older.atMostTwo);
}

TEST(MatchingReaderTest, RootNamedOtherThanBaseIsReportedAndRead)
{
    Holder<int32_t> stored{5};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // The different root name is logged once, but the fields below it are still matched.
    tree.SetName(0, "Other");
    Holder<int32_t> target;
    LogCapture messages;
    ReadMatching(tree, WriteToBytes(stored), target);
    EXPECT_EQ(messages.Count("name != m_OldBaseType.Name ()"), 1);
    EXPECT_EQ(target.m_Value, 5);
}

TEST(MatchingReaderTest, CountsBeyondTheDataFailTheReadWithoutAllocating)
{
    Holder<std::vector<EngineString>> stored{{"x"}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteToBytes(stored);
    // The array is the first field, so its count is in the first four bytes. The new count is
    // positive and thus is refused for its size, not its sign; the target must stay empty.
    const int32_t huge = 0x7FFFFFF0;
    memcpy(bytes.data(), &huge, 4);

    Holder<std::vector<EngineString>> target;
    LogCapture messages;
    ReadMatching(tree, bytes, target);
    EXPECT_TRUE(target.m_Value.empty());
    EXPECT_EQ(messages.Count("is corrupted"), 1);
}

TEST(MatchingReaderTest, TypelessDataGivesItsByteCountThenItsBytes)
{
    Blob stored;
    // Five is not a multiple of four, so reading the field behind the bytes shows that writer and
    // reader agree on where they end.
    stored.bytes = {1, 2, 3, 4, 5};
    stored.after = 9;
    Blob target;
    ReadAs(stored, target);
    EXPECT_EQ(target.bytes, stored.bytes);
    EXPECT_EQ(target.after, 9);
}

TEST(MatchingReaderTest, ArrayNodeWithoutElementIsSkippedByItsCountAlone)
{
    ThreeFields stored;
    // Must be zero: the four bytes of this field are later taken as an element count, and with no
    // elements the skip ends exactly where "b" begins.
    stored.a = 0;
    stored.b = "text";
    stored.c = 3;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // A damaged tree: "a" claims to be an array but has no "size" or "data" node.
    TypeTreeNode& a = tree.GetNode(tree.Root().FirstChild().Index());
    a.m_IsArray = 1;
    // An unknown size keeps the reader from stepping over the node by a fixed width, so it has to
    // use the count.
    a.m_ByteSize = -1;
    ThreeFieldsReversed target;
    ReadMatching(tree, WriteToBytes(stored), target);
    EXPECT_EQ(target.b, "text");
    EXPECT_EQ(target.c, 3);
}

namespace
{
// A fixed-size structure as stored (10 bytes, nothing aligns) and as the code
// declares it today: fields reordered, one converted, one dropped, one added.
struct StoredPoint
{
    // Without alignment the fields lie at 0, 2 and 6, so neither b nor c starts at a multiple of
    // four.
    int16_t a = 0;
    float b = 0.0f;
    int32_t c = 0;
    static const char* GetTypeString() { return "Point"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

struct Point
{
    // b now comes first, a is widened from 16 to 32 bits, c is no longer read, and added has no
    // stored value and keeps 7.
    float b = 0.0f;
    int32_t a = 0;
    int32_t added = 7;
    static const char* GetTypeString() { return "Point"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
        transfer.Transfer(added, "added");
    }
};

template<class P>
struct PointList
{
    std::vector<P> m_Points;
    int32_t m_After = 0;
    static const char* GetTypeString() { return "PointList"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_After, "m_After");
    }
};
} // namespace

TEST(MatchingReaderTest, FixedSizeElementsReadInPlaceMatchTheElementByElementRead)
{
    PointList<StoredPoint> stored;
    // The elements are 10 bytes apart. The -1 checks that the sign survives the conversion in both
    // ways of reading.
    stored.m_Points = {{-1, 0.5f, 10}, {2, 1.5f, 20}, {300, -2.5f, 30}};
    stored.m_After = 0x55;
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    TypeTree fixedTree;
    BuildTypeTree(stored, fixedTree);
    // The same layout, with the element's size unknown: every element is then
    // found on its own, its position walked from the element before it.
    TypeTree walkedTree;
    BuildTypeTree(stored, walkedTree);
    // Changes just the nodes whose type is "Point"; the sizes of the fields inside stay known, so
    // an element can still be measured by walking through them.
    for (size_t i = 0; i < walkedTree.NodeCount(); ++i)
    {
        if (strcmp(walkedTree.GetString(walkedTree.GetNode(i).m_Type), "Point") == 0)
            walkedTree.GetNode(i).m_ByteSize = -1;
    }

    PointList<Point> inPlace;
    PointList<Point> walked;
    // The returned end positions must agree, which shows that both ways use up the same number of
    // bytes, including the dropped c of the last element.
    const size_t inPlaceEnd = ReadMatching(fixedTree, bytes, inPlace);
    const size_t walkedEnd = ReadMatching(walkedTree, bytes, walked);

    EXPECT_EQ(inPlaceEnd, walkedEnd);
    for (const PointList<Point>* read : {&inPlace, &walked})
    {
        ASSERT_EQ(read->m_Points.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(read->m_Points[i].a, stored.m_Points[i].a);
            EXPECT_EQ(read->m_Points[i].b, stored.m_Points[i].b);
            EXPECT_EQ(read->m_Points[i].added, 7);
        }
        // Lies behind the array, so it comes out right only if the full length of the elements was
        // passed over.
        EXPECT_EQ(read->m_After, 0x55);
    }
}
