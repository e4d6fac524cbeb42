/*
 * Checks the mapping between script objects and JSON text in both directions. Leaf and Record are
 * registered with ClassBuilder, and the field lists given there are what ToJson and FromJson work
 * from. The fixture's helpers turn an object into text, text into a Record, and a failed read into
 * one comparable string. The tests cover round trips, defaults for missing keys, the exact error
 * messages, and the bounds on depth and member count that stop hostile or cyclic input.
 */
#include "Platform/Moxtar/Json.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <cmath>
#include <string>

using namespace TestScripts;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

namespace
{
enum class Colour : int32_t
{
    Red = 1,
    Blue = 7,
};

class Leaf : public System::Object
{
public:
    // A default other than zero shows whether the mapper ran the constructor when it made the
    // object.
    void _ctor() { weight = 5; }

    int32_t weight;
    System::String* label;
};

// Every kind of field the mapper maps, a private one it skips and a
// constructor default that survives a text without the key.
class Record : public System::Object
{
public:
    void _ctor()
    {
        level = 16;
        hidden = 99;
    }

    bool flag;
    uint8_t small;
    int32_t level;
    int64_t money;
    float ratio;
    double precise;
    Colour colour;
    System::String* name;
    Leaf* leaf;
    List<int32_t>* counts;
    List<Leaf*>* leaves;
    Dictionary<int32_t, int32_t>* requirement;
    Dictionary<System::String*, float>* named;
    int32_t hidden;
};

const auto s_Colour = Moxtar::ClassBuilder<Colour>("JsonTests.dll", "JsonTests", "Colour");
const auto s_Leaf = Moxtar::ClassBuilder<Leaf>("JsonTests.dll", "JsonTests", "Leaf")
                        .Field("weight", &Leaf::weight)
                        .Field("label", &Leaf::label)
                        .Constructor<&Leaf::_ctor>();
// The Field calls follow the order of the members, and the expected text lists the keys in that
// same order, so moving one changes the output. Marking hidden as private is what keeps it out of
// the text.
const auto s_Record = Moxtar::ClassBuilder<Record>("JsonTests.dll", "JsonTests", "Record")
                          .Field("flag", &Record::flag)
                          .Field("small", &Record::small)
                          .Field("level", &Record::level)
                          .Field("money", &Record::money)
                          .Field("ratio", &Record::ratio)
                          .Field("precise", &Record::precise)
                          .Field("colour", &Record::colour)
                          .Field("name", &Record::name)
                          .Field("leaf", &Record::leaf)
                          .Field("counts", &Record::counts)
                          .Field("leaves", &Record::leaves)
                          .Field("requirement", &Record::requirement)
                          .Field("named", &Record::named)
                          .Field("hidden", &Record::hidden, Moxtar::kFieldPrivate)
                          .Constructor<&Record::_ctor>();

class JsonMapping : public RuntimeTest
{
protected:
    static std::string Text(System::Object* object) { return Moxtar::ToUTF8(Moxtar::ToJson(object)); }
    static Record* Read(const std::string& text) { return Moxtar::FromJson<Record>(Moxtar::NewString(text.c_str())); }
    // "<class>: <message>" of what reading the text raises, or "none".
    static std::string ReadError(const std::string& text)
    {
        // A successful read falls through to "none", so a test can compare success and failure in
        // the same way.
        try
        {
            Read(text);
        }
        catch (const Moxtar::ManagedException& e)
        {
            return e.Get()->GetClass()->GetFullName() + ": " + Moxtar::ToUTF8(e.Get()->get_Message());
        }
        return "none";
    }
};

TEST_F(JsonMapping, PublicFieldsWriteInDeclarationOrderAndReadBackTheSame)
{
    Record* record = Moxtar::New<Record>();
    record->flag = true;
    // 200 is above 127, so it would turn negative if the byte were treated as signed.
    record->small = 200;
    // Needs more than 32 bits, so a value cut to int32 on either way would show.
    record->money = 5000000000;
    // Both widths must print as 0.1. A float widened to double before printing would show extra
    // digits, about 0.10000000149.
    record->ratio = 0.1f;
    record->precise = 0.1;
    record->colour = Colour::Blue;
    record->name = u"Zoë \"quoted\""_s;
    record->leaf = Moxtar::New<Leaf>();
    record->counts = List<int32_t>::New();
    record->counts->Add(3);
    record->counts->Add(-1);
    record->leaves = List<Leaf*>::New();
    // A null element is written as null and keeps its place in the list.
    record->leaves->Add(nullptr);
    record->requirement = Dictionary<int32_t, int32_t>::New();
    // Key 3 goes in before key 1, so a writer or reader that sorted the keys would fail the
    // comparisons below.
    record->requirement->Add(3, 5);
    record->requirement->Add(1, 2);
    record->named = Dictionary<System::String*, float>::New();
    // JSON numbers have no form for NaN or infinity, so these values travel as strings.
    record->named->Add(u"nan"_s, NAN);
    record->named->Add(u"up"_s, INFINITY);
    // Differs from the constructor's 99. The read must give 99 again, because the private field is
    // neither written nor read.
    record->hidden = 1;

    const std::string text = Text(record);
    EXPECT_EQ(text, "{\"flag\":true,\"small\":200,\"level\":16,\"money\":5000000000,\"ratio\":0.1,\"precise\":0.1,"
                    "\"colour\":7,\"name\":\"Zoë \\\"quoted\\\"\",\"leaf\":{\"weight\":5,\"label\":null},"
                    "\"counts\":[3,-1],\"leaves\":[null],\"requirement\":{\"3\":5,\"1\":2},"
                    "\"named\":{\"nan\":\"NaN\",\"up\":\"Infinity\"}}");

    Record* read = Read(text);
    // Comparing the text again covers all the written fields at once, including the NaN, which
    // would not compare equal to itself as a number.
    EXPECT_EQ(Text(read), text);
    EXPECT_EQ(read->ratio, 0.1f);
    EXPECT_EQ(read->colour, Colour::Blue);
    EXPECT_EQ(read->hidden, 99);
    // Zero can mean "not set yet" because neither key is 0.
    int32_t firstKey = 0;
    read->requirement->ForEach([&](int32_t key, int32_t) {
        if (firstKey == 0)
            firstKey = key;
    });
    EXPECT_EQ(firstKey, 3);
}

// A lone surrogate has no UTF-8 form; the text stays whole and readable.
TEST_F(JsonMapping, LoneSurrogatesAreWrittenAsReplacementCharacters)
{
    Leaf* leaf = Moxtar::New<Leaf>();
    // 0xD800 is the first half of a surrogate pair, and the b after it cannot be the second half.
    // The array has no terminating zero, so the length 3 is passed along with it.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    leaf->label = Moxtar::NewString(std::u16string_view(lone, 3));
    const std::string text = Text(leaf);
    // The one surrogate comes out as three replacement characters of three bytes each. The literal
    // is split before the b because b is a hex digit and would otherwise be read as part of the
    // last escape.
    EXPECT_EQ(text, "{\"weight\":5,\"label\":\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                    "b\"}");
    EXPECT_EQ(Text(Moxtar::FromJson<Leaf>(Moxtar::NewString(text.c_str()))), text);
}

TEST_F(JsonMapping, MissingKeysKeepConstructorDefaultsAndUnknownKeysAreSkipped)
{
    // The unknown key holds an array with an object inside, so skipping it means stepping over a
    // whole nested value. The empty leaf object still gets a constructed Leaf with weight 5, while
    // the absent counts stays null.
    Record* read = Read("{\"money\":-7,\"extra\":[1,{\"deep\":true}],\"leaf\":{}}");
    EXPECT_EQ(read->level, 16);
    EXPECT_EQ(read->money, -7);
    EXPECT_EQ(read->counts, nullptr);
    ASSERT_NE(read->leaf, nullptr);
    EXPECT_EQ(read->leaf->weight, 5);
    EXPECT_EQ(Moxtar::FromJson<Record>(u"null"_s), nullptr);
}

TEST_F(JsonMapping, TextThatDoesNotFitTheRecordRaises)
{
    // As many nested arrays as the bound allows; the object around them in the case below adds the
    // one level too many. The value sits under an unknown key, so the depth bound also holds for
    // skipped content.
    const std::string deep = std::string(Moxtar::kMaxJsonDepth, '[') + std::string(Moxtar::kMaxJsonDepth, ']');
    // 2147483648 is one above the largest int32. The messages quote the offending value as it
    // stands in the text, with its quotes if it is a string.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"level\":", "System.FormatException: The JSON text is malformed."},
        {"", "System.FormatException: The JSON text is malformed."},
        {"{\"extra\":" + deep + "}", "System.FormatException: The JSON text nests deeper than 64 levels."},
        {"{\"level\":2147483648}", "System.FormatException: The JSON value 2147483648 is not an integer of the "
                                   "field's range."},
        {"{\"small\":-1}", "System.FormatException: The JSON value -1 is not an integer of the field's range."},
        {"{\"level\":1.5}", "System.FormatException: The JSON value 1.5 is not an integer of the field's range."},
        {"{\"flag\":1}", "System.FormatException: The JSON value 1 is not a boolean."},
        {"{\"ratio\":\"fast\"}", "System.FormatException: The JSON value \"fast\" is not a number."},
        {"{\"name\":5}", "System.FormatException: The JSON value 5 is not a string."},
        {"{\"counts\":{}}", "System.FormatException: A list is read from a JSON array, not object."},
        {"{\"requirement\":{\"x\":1}}", "System.FormatException: The map key \"x\" is not an integer."},
        {"[1]", "System.FormatException: A JsonTests.Record is read from a JSON object, not array."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadError(text), expected) << text;
    // Just inside the bounds reads.
    const std::string inside =
        std::string(Moxtar::kMaxJsonDepth - 2, '[') + std::string(Moxtar::kMaxJsonDepth - 2, ']');
    EXPECT_EQ(ReadError("{\"extra\":" + inside + "}"), "none");
    // Builds a record whose requirement map has the given number of entries; two give
    // {"requirement":{"0":1,"1":1}}. The outer object has a single member, so the inner map is the
    // one that meets the bound.
    const auto mapOf = [](int members) {
        std::string text = "{\"requirement\":{";
        for (int key = 0; key < members; ++key)
            text += (key > 0 ? ",\"" : "\"") + std::to_string(key) + "\":1";
        return text + "}}";
    };
    EXPECT_EQ(ReadError(mapOf(Moxtar::kMaxJsonObjectMembers)), "none");
    EXPECT_EQ(ReadError(mapOf(Moxtar::kMaxJsonObjectMembers + 1)),
              "System.FormatException: A JSON object of the text has more than 1024 members.");
}

// A reference cycle cannot be written; the writer stops at the depth bound.
TEST_F(JsonMapping, CyclesAreRefusedWhenWritten)
{
    // The list contains itself, so following its elements would never end without a depth bound.
    auto* loop = List<System::Object*>::New();
    loop->Add(loop);
    EXPECT_THROW(Moxtar::ToJson(loop), Moxtar::ManagedException);
    EXPECT_EQ(Text(nullptr), "null");
}
} // namespace
