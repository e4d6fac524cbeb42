/*
 * Checks how the input manager's axes are stored and read back. Objects are written to bytes and
 * read either directly or through a type tree that describes an older layout, which the small
 * stand-alone structs below produce. The tests cover keys held by name, the exact field order, the
 * axes added to version 1 data, and reads from damaged data.
 */
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Looks only at direct children and returns a default-constructed iterator when no name matches,
// so callers test IsEnd before using the result.
TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        if (strcmp(child.Name(), name) == 0)
            return child;
    }
    return {};
}

// An axis of an older layout: keys by name, fewer fields.
struct OldAxis
{
    EngineString m_Name;
    EngineString positiveButton;
    EngineString negativeButton;
    float sensitivity = 0;
    int type = 0;

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(positiveButton, "positiveButton");
        transfer.Transfer(negativeButton, "negativeButton");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(type, "type");
    }
};

// Version is the number written as the type's version, and it alone decides whether the reader
// adds the Submit and Cancel axes. The type string has to name the real class, as this layout
// stands in for it.
template<int Version>
struct StoredInputManager
{
    std::vector<OldAxis> m_Axes;

    static const char* GetTypeString() { return "InputManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(m_Axes, "m_Axes");
    }
};

struct InputManagerSerializeTest : testing::Test
{
    ScopedObject<InputManager> written;
    ScopedObject<InputManager> read;
};
} // namespace

TEST_F(InputManagerSerializeTest, AxesRoundTripWithKeysStoredByName)
{
    // Clears the axes the new object already has, so that the one added next is at index 0.
    written->GetAxes().clear();
    // This reference is used until the end of the test, so no further axis may be added to the
    // written object: growth of the vector could move the element.
    InputAxis& axis = written->GetAxes().emplace_back(EngineString("Steer"));
    axis.descriptiveName = "Steer right";
    axis.positiveButton = StringToKey("joystick 11 button 19");
    axis.negativeButton = StringToKey("[-]");
    axis.altPositiveButton = 37; // no name: stored as "" and read back as no key
    axis.altNegativeButton = StringToKey("mouse 2");
    axis.gravity = 2.5f;
    axis.dead = 0.2f;
    axis.sensitivity = 4;
    axis.snap = true;
    axis.invert = true;
    axis.type = InputAxis::kJoystickAxis;
    axis.axis = 3;
    axis.joyNum = 7;
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // Names with lengths, aligned; the codes never appear.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("joystick 11 button 19"), std::string::npos);

    ReadObjectFromBytes(bytes, *read);
    ASSERT_EQ(read->GetAxes().size(), 1u);
    const InputAxis& back = read->GetAxes()[0];
    EXPECT_EQ(back.GetName(), "Steer");
    // The hash is not a stored field. Reading computes it again from the name, and lookups by name
    // compare it first.
    EXPECT_EQ(back.GetNameHash(), axis.GetNameHash());
    EXPECT_EQ(back.descriptiveName, "Steer right");
    // Button 0 of joystick 11 has code 550, so button 19 is 550 + 19 = 569, the last code in the
    // table.
    EXPECT_EQ(back.positiveButton, 569);
    EXPECT_EQ(back.negativeButton, 269);
    EXPECT_EQ(back.altPositiveButton, 0);
    EXPECT_EQ(back.altNegativeButton, 325);
    EXPECT_EQ(back.gravity, 2.5f);
    EXPECT_EQ(back.dead, 0.2f);
    EXPECT_EQ(back.sensitivity, 4.0f);
    EXPECT_TRUE(back.snap);
    EXPECT_TRUE(back.invert);
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(back.axis, 3);
    EXPECT_EQ(back.joyNum, 7);
    // The hash read with the name finds the axis.
    read->SetJoystickPosition(7, 3, 1.0f);
    read->ProcessInput(0.1f);
    // Row 7 and axis 3 match the joyNum and axis that were read back, and invert turns the full
    // deflection of 1 into -1.
    EXPECT_EQ(read->GetAxisRaw("Steer"), -1.0f);
}

TEST_F(InputManagerSerializeTest, TypeTreeDescribesTheStoredLayout)
{
    TypeTree tree;
    BuildObjectTypeTree(*written, sizeof(InputManager), tree);
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    const TypeTreeIterator axes = Child(tree.Root(), "m_Axes");
    ASSERT_FALSE(axes.IsEnd());
    EXPECT_STREQ(axes.Type(), "vector");
    EXPECT_EQ(axes.Node().m_MetaFlag & 0x800u, 0x800u);
    // The vector node wraps an inner node, and the element's layout is that node's child "data",
    // hence the extra step down.
    const TypeTreeIterator element = Child(axes.FirstChild(), "data");
    ASSERT_FALSE(element.IsEnd());
    EXPECT_STREQ(element.Type(), "InputAxis");
    EXPECT_EQ(element.Node().m_Version, 3);

    // The order is part of the stored format and follows InputAxis::Serialize, with each negative
    // key before its positive one.
    const char* expected[][2] = {
        {"m_Name", "string"},
        {"descriptiveName", "string"},
        {"descriptiveNegativeName", "string"},
        {"negativeButton", "string"},
        {"positiveButton", "string"},
        {"altNegativeButton", "string"},
        {"altPositiveButton", "string"},
        {"gravity", "float"},
        {"dead", "float"},
        {"sensitivity", "float"},
        {"snap", "bool"},
        {"invert", "bool"},
        {"type", "int"},
        {"axis", "int"},
        {"joyNum", "int"},
    };
    TypeTreeIterator field = element.FirstChild();
    for (const auto& [name, type] : expected)
    {
        ASSERT_FALSE(field.IsEnd()) << name;
        EXPECT_STREQ(field.Name(), name);
        EXPECT_STREQ(field.Type(), type) << name;
        field = field.NextSibling();
    }
    // Nothing may follow joyNum, so a newly stored field fails here until it is added to the list.
    EXPECT_TRUE(field.IsEnd());
    // The align call in Serialize comes after the two bools, so its flag lands on invert, the
    // field before it.
    EXPECT_EQ(Child(element, "invert").Node().m_MetaFlag & kMetaAlignAfter, uint32_t(kMetaAlignAfter));
    EXPECT_EQ(Child(element, "positiveButton").Node().m_MetaFlag & 0x800u, 0x800u);
}

TEST_F(InputManagerSerializeTest, FirstLayoutGainsSubmitAndCancelAndKeepsDefaultsOfUnstoredFields)
{
    StoredInputManager<1> stored;
    // Values follow OldAxis's member order: name, positive key, negative key, sensitivity, type.
    stored.m_Axes = {{"Gas", "up", "Nope", 5, 0}, {"Look", "", "", 0.5f, 1}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *read);

    // The two stored axes come first, followed by two named Submit and one Cancel.
    ASSERT_EQ(read->GetAxes().size(), 5u);
    const InputAxis& gas = read->GetAxes()[0];
    EXPECT_EQ(gas.GetName(), "Gas");
    EXPECT_EQ(gas.positiveButton, 273);
    // "Nope" was stored, so it is converted and, being unknown, gives 0. A key that was not stored
    // would keep its earlier code instead.
    EXPECT_EQ(gas.negativeButton, 0);
    EXPECT_EQ(gas.sensitivity, 5.0f);
    EXPECT_EQ(gas.dead, 0.001f);
    // The list is resized and each element read in place: what the stored
    // layout lacks stays as the element it replaced ("Horizontal") had it.
    EXPECT_EQ(gas.gravity, 3.0f);
    EXPECT_EQ(gas.altPositiveButton, 'd');
    EXPECT_TRUE(gas.snap);
    EXPECT_EQ(read->GetAxes()[1].type, 1);
    EXPECT_EQ(read->GetAxes()[2].GetName(), "Submit");
    EXPECT_EQ(read->GetAxes()[3].GetName(), "Submit");
    EXPECT_EQ(read->GetAxes()[4].GetName(), "Cancel");
    EXPECT_EQ(read->GetAxes()[4].positiveButton, 27);

    // The current layout read through the same reader gets no extra axes.
    StoredInputManager<2> current;
    current.m_Axes = stored.m_Axes;
    BuildTypeTree(current, tree);
    ReadObjectMatching(tree, WriteToBytes(current), *read);
    EXPECT_EQ(read->GetAxes().size(), 2u);
}

TEST_F(InputManagerSerializeTest, TruncatedDataDoesNotReadPastItsEnd)
{
    std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // The cuts run from no data at all to a single missing byte.
    for (size_t size : {size_t(0), size_t(4), bytes.size() / 2, bytes.size() - 1})
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        ReadObjectFromBytes(cut, *read);
        // A short read may leave fewer axes but must not invent more than 18.
        EXPECT_LE(read->GetAxes().size(), 18u) << size;
    }
    // A count far beyond what remains.
    bytes[0] = bytes[1] = bytes[2] = 0xFF;
    // The four bytes FF FF FF 7F make 2147483647 as a little-endian 32-bit integer, the largest
    // positive signed value, so the count passes a test for negative numbers.
    bytes[3] = 0x7F;
    ReadObjectFromBytes(bytes, *read);
    EXPECT_LE(read->GetAxes().size(), 18u);
}
