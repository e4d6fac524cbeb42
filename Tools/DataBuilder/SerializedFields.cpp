/*
 * Holds an object's serialized data as a tree of values that text lines can change. The
 * constructor serializes the object, parses the bytes along its type tree, and accepts the result
 * only if writing the tree again gives the same bytes. Set finds a field by its path and hands the
 * text to Assign, which picks the way to encode it. These steps change the tree alone; Apply
 * writes the whole tree back into the object, and Describe prints it. Each value keeps the index
 * of its type tree node, through which its name, type and alignment are looked up.
 */
#include "Tools/DataBuilder/SerializedFields.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/BinaryObjectReader.h"
#include "Runtime/Serialize/BinaryObjectWriter.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/DataBuilder/SourceText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

namespace
{
constexpr std::string_view kReferencePrefix = "PPtr<";
// Arrays longer than this are described by their length only.
constexpr size_t kDescribedElements = 8;

// The object's stored bytes, references written as their instance IDs.
std::vector<uint8_t> WriteObjectBytes(Object& object)
{
    // The writer fills a chain of blocks. End finishes the writing before the length is taken, and
    // the blocks are then copied into one continuous run of bytes.
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    object.VirtualSerialize(writer);
    writer.End();
    std::vector<uint8_t> bytes(cache.TotalLength());
    MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
    ReadCacherRange(reader, bytes.data(), 0, bytes.size());
    return bytes;
}

void ReadObjectBytes(const std::string& bytes, Object& object)
{
    // The string serves as the only block, without a copy. The block size is one more than the
    // data, so that the end position still falls into block 0 and the size is not 0 for empty
    // data. The cast only satisfies the pointer type, as the bytes are read here.
    uint8_t* block = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryObjectReader reader(0, object.GetMemoryLabel(), cacher, 0, bytes.size());
    object.VirtualSerialize(reader);
    reader.End();
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Aligned(size_t position)
{
    return (position + 3) & ~size_t(3);
}

// The words are views into text, so they are valid only as long as the characters behind it.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < text.size())
    {
        const size_t start = text.find_first_not_of(" \t", position);
        if (start == std::string_view::npos)
            break;
        // After the last word find_first_of answers npos, the largest size_t, which min turns into
        // the end of the text.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, end - start));
        position = end;
    }
    return words;
}

// The class names up a native class's chain, then up a script behaviour's
// script class chain.
bool ChainHasName(Object& object, std::string_view name)
{
    for (int classID = object.GetClassID(); classID > 0; classID = GetBaseClassID(classID))
    {
        if (name == ClassIDToName(classID))
            return true;
    }
    // The exact class ID is what permits the cast below.
    if (object.GetClassID() != MoxtarBehaviour::kClassID)
        return false;
    for (ScriptClass* klass = static_cast<MoxtarBehaviour&>(object).GetScriptClass(); klass != nullptr;
         klass = ScriptClassParent(klass))
    {
        if (name == ScriptClassName(klass))
            return true;
    }
    return false;
}

// from_chars does not depend on the locale and takes neither leading blanks nor a plus sign.
// Comparing stop with the end refuses a word with something left over, such as "5x".
bool ParseFloat(std::string_view word, double& value)
{
    const char* end = word.data() + word.size();
    auto [stop, problem] = std::from_chars(word.data(), end, value);
    return problem == std::errc() && stop == end;
}

// Accepts true and false for integers of every type, not just for bool. The result is a 64-bit
// pattern from which EncodeLeaf takes as many bytes as the leaf has.
bool ParseInteger(std::string_view word, bool isUnsigned, uint64_t& bits)
{
    if (word == "true" || word == "false")
    {
        bits = word == "true" ? 1 : 0;
        return true;
    }
    const char* end = word.data() + word.size();
    if (isUnsigned)
    {
        // The unsigned form of from_chars does not accept a minus sign, so "-1" fails here.
        auto [stop, problem] = std::from_chars(word.data(), end, bits);
        return problem == std::errc() && stop == end;
    }
    int64_t value = 0;
    auto [stop, problem] = std::from_chars(word.data(), end, value);
    // The conversion keeps the two's complement pattern: -1 becomes all ones, and its lowest bytes
    // are -1 in the narrower types as well.
    bits = uint64_t(value);
    return problem == std::errc() && stop == end;
}

// A leaf's bytes from its number text, as the leaf's type stores it.
bool EncodeLeaf(const char* type, size_t size, std::string_view word, std::string& bytes)
{
    // The bytes are cleared before the word is parsed, so a word that is refused leaves zeros
    // behind, not the old value.
    bytes.assign(size, '\0');
    const std::string_view name = type;
    if (name == "float" || name == "double")
    {
        double value = 0;
        if (!ParseFloat(word, value))
            return false;
        // The name and the size are both checked: the text is always parsed as a double and
        // narrowed only for a four-byte float.
        if (name == "float" && size == sizeof(float))
        {
            const float narrow = float(value);
            memcpy(bytes.data(), &narrow, sizeof(narrow));
        }
        else if (size == sizeof(double))
            memcpy(bytes.data(), &value, sizeof(value));
        else
            return false;
        return true;
    }
    // Signedness is read from the type's name: "UInt8" and "unsigned int" count as unsigned, "int"
    // and "SInt16" as signed. DescribeLeaf uses the same test, so the two have to change together.
    const bool isUnsigned = name.starts_with("U") || name.starts_with("unsigned") || name == "bool";
    uint64_t bits = 0;
    if (!ParseInteger(word, isUnsigned, bits) || size > sizeof(bits))
        return false;
    if (name == "bool" && bits > 1)
        return false;
    // Copies the low end of the pattern, which relies on little-endian byte order.
    memcpy(bytes.data(), &bits, size);
    return true;
}

// The counterpart of EncodeLeaf for reading. A type that is neither float nor double is shown as
// an integer.
std::string DescribeLeaf(const char* type, const std::string& bytes)
{
    const std::string_view name = type;
    char text[64];
    if (name == "float" && bytes.size() == sizeof(float))
    {
        float value;
        memcpy(&value, bytes.data(), sizeof(value));
        snprintf(text, sizeof(text), "%g", double(value));
    }
    else if (name == "double" && bytes.size() == sizeof(double))
    {
        double value;
        memcpy(&value, bytes.data(), sizeof(value));
        snprintf(text, sizeof(text), "%g", value);
    }
    else
    {
        uint64_t bits = 0;
        memcpy(&bits, bytes.data(), std::min(bytes.size(), sizeof(bits)));
        const bool isUnsigned = name.starts_with("U") || name.starts_with("unsigned") || name == "bool";
        // Extends the sign of a narrow value. The single byte FE is read as 254; its bit 7 is set,
        // so the upper 56 bits are filled and it prints as -2. Eight-byte values are left out
        // because they are already complete and a shift by 64 is undefined.
        if (!isUnsigned && !bytes.empty() && bytes.size() < sizeof(bits) && (bits >> (bytes.size() * 8 - 1)) != 0)
            bits |= ~uint64_t(0) << (bytes.size() * 8);
        if (isUnsigned)
            snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(bits));
        else
            snprintf(text, sizeof(text), "%lld", static_cast<long long>(bits));
    }
    return text;
}

// A quoted text with \" \\ \n escapes, or the text as it stands.
bool ParseStringValue(std::string_view text, std::string& result, std::string& error)
{
    // Quotes count only when they come first; text without them is taken literally, backslashes
    // included.
    if (text.empty() || text.front() != '"')
    {
        result.assign(text);
        return true;
    }
    result.clear();
    for (size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            // The first quote without a backslash ends the value and has to be the last character.
            if (i + 1 != text.size())
            {
                error = "text follows the closing quote";
                return false;
            }
            return true;
        }
        if (c == '\\' && i + 1 < text.size())
        {
            // Only n has a meaning of its own; another escaped character stands for itself, which
            // covers \" and \\. The index moves past it, so an escaped quote does not end the
            // text.
            const char escaped = text[++i];
            result += escaped == 'n' ? '\n' : escaped;
            continue;
        }
        result += c;
    }
    error = "the quoted text has no closing quote";
    return false;
}

} // namespace

namespace
{
// The class name inside "PPtr<...>", empty for another type.
std::string_view ReferencedClassName(std::string_view typeName)
{
    // "PPtr<Sprite>" has 12 characters; without the 5 of the prefix and the closing bracket, 6
    // remain: "Sprite". A name may begin with $, which marks a class to be matched by name along
    // the object's class chains.
    if (!typeName.starts_with(kReferencePrefix) || !typeName.ends_with(">"))
        return {};
    return typeName.substr(kReferencePrefix.size(), typeName.size() - kReferencePrefix.size() - 1);
}
} // namespace

bool ObjectFitsReferenceType(Object& object, std::string_view typeName)
{
    const std::string_view name = ReferencedClassName(typeName);
    // A $ name needs the object itself, as a script class is reached through the behaviour and not
    // through its class ID. Other names are settled by the class ID alone.
    if (name.starts_with("$"))
        return ChainHasName(object, name.substr(1));
    return ClassFitsReferenceType(object.GetClassID(), typeName);
}

bool ClassFitsReferenceType(int classID, std::string_view typeName)
{
    std::string_view name = ReferencedClassName(typeName);
    // With only a class ID at hand the $ is dropped and the rest looked up as a native class. A
    // name without a class ID fits nothing.
    if (name.starts_with("$"))
        name.remove_prefix(1);
    const int wanted = name.empty() ? -1 : ClassNameToID(std::string(name).c_str());
    return wanted != -1 && IsDerivedFrom(classID, wanted);
}

SerializedFields::SerializedFields(Object& object) : m_Object(object)
{
    // The tree has to exist before Parse, which follows it to split the bytes. Bytes left over
    // mean that the tree and the data do not match.
    GenerateTypeTree(object, m_Tree, 0);
    const std::vector<uint8_t> bytes = WriteObjectBytes(object);
    size_t position = 0;
    if (!Parse(0, bytes, position, m_Root) || position != bytes.size())
        return;
    // Read and written again, the values must give the same bytes.
    std::string written;
    // This catches layouts that parse but would not survive Apply. Padding with other values than
    // zero, for example, makes the comparison fail, since Write pads with zeros.
    Write(m_Root, written);
    m_Readable = written.size() == bytes.size() && memcmp(written.data(), bytes.data(), bytes.size()) == 0;
}

const char* SerializedFields::NameOf(const Value& value) const
{
    return TypeTreeIterator(&m_Tree, value.node).Name();
}

const char* SerializedFields::TypeOf(const Value& value) const
{
    return TypeTreeIterator(&m_Tree, value.node).Type();
}

// Reads one value at position and moves position past it, with its padding. position must not
// exceed the size on entry, or the subtractions below would wrap; the test at the end keeps this
// true for the next value.
bool SerializedFields::Parse(size_t node, const std::vector<uint8_t>& bytes, size_t& position, Value& value) const
{
    value.node = node;
    const TypeTreeIterator it(&m_Tree, node);
    const TypeTreeNode& record = it.Node();
    if (record.m_IsArray)
    {
        // An array node has two children in the type tree: the first describes the count, the
        // second the element.
        const TypeTreeIterator element = it.FirstChild().NextSibling();
        int32_t count = 0;
        if (element.IsEnd() || bytes.size() - position < sizeof(count))
            return false;
        memcpy(&count, bytes.data() + position, sizeof(count));
        position += sizeof(count);
        // Checked before the resize, so that a count misread from unfitting data does not cause a
        // huge allocation. With 10 bytes left, 11 elements are still tried and 12 are refused.
        if (count < 0 || size_t(count) > bytes.size() - position + 1)
            return false;
        value.children.resize(size_t(count));
        for (Value& child : value.children)
        {
            if (!Parse(element.Index(), bytes, position, child))
                return false;
        }
    }
    else if (it.FirstChild().IsEnd())
    {
        // A node without children is a leaf and needs a fixed size; a negative one cannot be read.
        if (record.m_ByteSize < 0 || size_t(record.m_ByteSize) > bytes.size() - position)
            return false;
        value.bytes.assign(reinterpret_cast<const char*>(bytes.data()) + position, size_t(record.m_ByteSize));
        position += size_t(record.m_ByteSize);
    }
    else
    {
        for (TypeTreeIterator child = it.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        {
            value.children.emplace_back();
            if (!Parse(child.Index(), bytes, position, value.children.back()))
                return false;
        }
    }
    // Padding counts from the start of the object's bytes. It may step past the end: position 5
    // moves to 8, and with only 6 bytes the parse fails.
    if (record.m_MetaFlag & kMetaAlignAfter)
        position = Aligned(position);
    return position <= bytes.size();
}

// Mirrors Parse: the count, then the value's own bytes, then the children, then padding. out must
// begin with the object's first byte, because alignment is worked out from its length.
void SerializedFields::Write(const Value& value, std::string& out) const
{
    const TypeTreeNode& record = NodeOf(value);
    if (record.m_IsArray)
    {
        const int32_t count = int32_t(value.children.size());
        out.append(reinterpret_cast<const char*>(&count), sizeof(count));
    }
    out += value.bytes;
    for (const Value& child : value.children)
        Write(child, out);
    if (record.m_MetaFlag & kMetaAlignAfter)
        out.resize(Aligned(out.size()), '\0');
}

// Builds a value of zeros in the shape of the node, used for the elements Find adds to an array.
SerializedFields::Value SerializedFields::DefaultValue(size_t node) const
{
    Value value;
    value.node = node;
    const TypeTreeIterator it(&m_Tree, node);
    // An array starts out empty. Its node's children describe the count and the element and are
    // not values, so the loop below must not run for it.
    if (it.Node().m_IsArray)
        return value;
    if (it.FirstChild().IsEnd())
        value.bytes.assign(size_t(std::max(it.Node().m_ByteSize, 0)), '\0');
    for (TypeTreeIterator child = it.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        value.children.push_back(DefaultValue(child.Index()));
    return value;
}

// Accepts the array itself or a value whose only child is one, so a path can index a field
// directly without naming the array inside it. Answers null for anything else.
SerializedFields::Value* SerializedFields::ArrayOf(Value& value) const
{
    if (NodeOf(value).m_IsArray)
        return &value;
    const TypeTreeIterator first = TypeTreeIterator(&m_Tree, value.node).FirstChild();
    // The child exists because Parse and DefaultValue both make one value for each child of such a
    // node.
    if (!first.IsEnd() && first.Node().m_IsArray && first.NextSibling().IsEnd())
        return &value.children[0];
    return nullptr;
}

// Walks a path such as "a[2].b": field a, its element 2, then field b in that. The pointer it
// answers leads into the tree's vectors, so it is good only until an array holding it grows or is
// emptied.
bool SerializedFields::Find(std::string_view path, Value*& value, std::string& error)
{
    value = &m_Root;
    size_t start = 0;
    // The comparison includes the size so that an empty path, or one ending in a dot, still looks
    // up an empty name instead of answering the value reached so far.
    while (start <= path.size())
    {
        size_t end = path.find('.', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        std::string_view index;
        if (const size_t open = segment.find('['); open != std::string_view::npos)
        {
            if (!segment.ends_with("]"))
            {
                error = "'" + std::string(segment) + "' has no closing ]";
                return false;
            }
            // For "a[2]" the bracket is at 1 and the size is 4, so one character from position 2
            // is the index.
            index = segment.substr(open + 1, segment.size() - open - 2);
            segment = segment.substr(0, open);
        }
        Value* field = nullptr;
        for (Value& child : value->children)
        {
            if (segment == NameOf(child))
            {
                field = &child;
                break;
            }
        }
        // Elements of an array are reached by index only, so a name is refused there even if it
        // equals the elements' name.
        if (field == nullptr || NodeOf(*value).m_IsArray)
        {
            std::string known;
            for (const Value& child : value->children)
                known += std::string(known.empty() ? "" : ", ") + NameOf(child);
            error = "no field '" + std::string(segment) + "' in " + TypeOf(*value) +
                    (known.empty() ? std::string() : " (its fields: " + known + ")");
            return false;
        }
        value = field;
        if (!index.empty())
        {
            Value* array = ArrayOf(*field);
            size_t element = 0;
            auto [stop, problem] = std::from_chars(index.data(), index.data() + index.size(), element);
            if (array == nullptr || problem != std::errc() || stop != index.data() + index.size())
            {
                error =
                    "'" + std::string(segment) + "' is not an array, or [" + std::string(index) + "] is not an index";
                return false;
            }
            const size_t elementNode = TypeTreeIterator(&m_Tree, array->node).FirstChild().NextSibling().Index();
            // An index past the end lengthens the array with zero elements: setting [4] in an
            // array of 2 makes it 5 long. Lines can therefore fill an array without stating its
            // size first.
            while (array->children.size() <= element)
                array->children.push_back(DefaultValue(elementNode));
            value = &array->children[element];
        }
        start = end + 1;
    }
    return true;
}

bool SerializedFields::Set(std::string_view line, const ObjectReferenceResolver& resolver, std::string& error)
{
    // The longest leading words that name a field: "orthographic size 5" sets
    // "orthographic size", not "orthographic".
    std::string shortestError;
    // Tries the split at the last space first and moves left: "color 1 0 0 1" is looked up as
    // "color 1 0 0", "color 1 0", "color 1" and then "color". Stopping at split 0 avoids an empty
    // path and keeps split - 1 from wrapping.
    for (size_t split = line.rfind(' '); split != std::string_view::npos && split > 0;
         split = line.rfind(' ', split - 1))
    {
        Value* field = nullptr;
        std::string problem;
        // The first path that is found decides. If its value is refused, shorter paths are not
        // tried.
        if (Find(line.substr(0, split), field, problem))
            return Assign(*field, Trimmed(std::string(line.substr(split))), resolver, error);
        // Each round overwrites the message, so the one kept belongs to the shortest path, without
        // the words of the value mixed in. It stays empty when the line has no space to split at.
        shortestError = problem;
    }
    error = shortestError.empty() ? "the field " + std::string(line) + " needs a value" : shortestError;
    return false;
}

// The order of the cases matters: [] comes before the types, references and strings take the text
// whole, and only then is it split into words for angles, colours and plain numbers.
bool SerializedFields::Assign(Value& value, std::string_view text, const ObjectReferenceResolver& resolver,
                              std::string& error) const
{
    const std::string_view type = TypeOf(value);
    if (text == "[]")
    {
        // A string wraps an array too, so [] empties it; the two characters themselves need
        // quotes.
        Value* array = ArrayOf(value);
        if (array == nullptr)
        {
            error = "[] empties an array, and this is a " + std::string(type);
            return false;
        }
        array->children.clear();
        return true;
    }
    if (type.starts_with(kReferencePrefix))
    {
        ObjectReferenceText reference;
        const std::vector<std::string_view> words = Words(text);
        const std::string_view form = words.empty() ? std::string_view() : words[0];
        // Finds where the name starts behind the first word, so that the name keeps its inner
        // spaces: "ref  Main Camera" gives the form "ref" and the name "Main Camera".
        const size_t nameStart = form.empty() ? 0 : text.find_first_not_of(" \t", text.find(form) + form.size());
        reference.name = nameStart == std::string_view::npos ? std::string() : std::string(text.substr(nameStart));
        if (form == "none" && words.size() == 1)
            reference.form = ObjectReferenceText::kNone;
        else if (form == "ref" && !reference.name.empty())
            reference.form = ObjectReferenceText::kSceneObject;
        else if (form == "asset" && !reference.name.empty())
            reference.form = ObjectReferenceText::kAsset;
        else if (form == "builtin" && !reference.name.empty())
            reference.form = ObjectReferenceText::kBuiltin;
        else
        {
            error = "a reference is none, ref <object path>, asset <asset path> or builtin <name>";
            return false;
        }
        InstanceID target = 0;
        // The resolver supplies the error text itself. For none it is not asked, and the target
        // stays 0.
        if (reference.form != ObjectReferenceText::kNone && !resolver(reference, type, target, error))
            return false;
        // m_FileID holds the instance ID in memory; m_PathID stays 0.
        if (value.children.size() != 2 || value.children[0].bytes.size() != sizeof(int32_t))
        {
            error = "the reference's layout is not understood";
            return false;
        }
        const int32_t id = int32_t(target);
        value.children[0].bytes.assign(reinterpret_cast<const char*>(&id), sizeof(id));
        value.children[1].bytes.assign(value.children[1].bytes.size(), '\0');
        return true;
    }
    if (type == "string")
    {
        std::string result;
        if (!ParseStringValue(text, result, error))
            return false;
        // The characters are stored as array elements of one byte each, so a UTF-8 character
        // beyond ASCII takes several. The old elements are dropped first, and Write derives the
        // count from the new ones.
        Value& characters = value.children.at(0);
        const size_t elementNode = TypeTreeIterator(&m_Tree, characters.node).FirstChild().NextSibling().Index();
        characters.children.clear();
        for (char c : result)
        {
            Value element;
            element.node = elementNode;
            element.bytes.assign(1, c);
            characters.children.push_back(std::move(element));
        }
        return true;
    }
    const std::vector<std::string_view> words = Words(text);
    if (type == "Quaternionf" && !words.empty() && words[0] == "euler")
    {
        double degrees[3];
        if (words.size() != 4 || !ParseFloat(words[1], degrees[0]) || !ParseFloat(words[2], degrees[1]) ||
            !ParseFloat(words[3], degrees[2]))
        {
            error = "euler takes three angles in degrees";
            return false;
        }
        // EulerToQuaternion is given radians, while the text holds degrees.
        constexpr double kRadians = std::numbers::pi / 180.0;
        const Quaternionf q = EulerToQuaternion(
            Vector3f(float(degrees[0] * kRadians), float(degrees[1] * kRadians), float(degrees[2] * kRadians)));
        char numbers[128];
        // Nine significant digits bring a float back exactly when the text is parsed again. Going
        // through text lets AssignNumbers do the checks and the encoding.
        snprintf(numbers, sizeof(numbers), "%.9g %.9g %.9g %.9g", double(q.x), double(q.y), double(q.z), double(q.w));
        return AssignNumbers(value, numbers, error);
    }
    if (words.size() == 1 && words[0].starts_with("#"))
    {
        uint8_t rgba[4];
        if (type != "ColorRGBA" || !ParseHexColor(words[0], rgba))
        {
            error = "#RRGGBB or #RRGGBBAA gives a colour, and this is a " + std::string(type);
            return false;
        }
        char numbers[128];
        // A colour with one child is stored packed in a single number with red in the lowest byte:
        // #FF000001 gives 255 + 16777216 = 16777471. Otherwise it takes four numbers from 0 to 1,
        // so a channel of 255 becomes 1.
        if (value.children.size() == 1)
            snprintf(numbers, sizeof(numbers), "%u", unsigned(rgba[0] | rgba[1] << 8 | rgba[2] << 16 | rgba[3] << 24));
        else
            snprintf(numbers, sizeof(numbers), "%.9g %.9g %.9g %.9g", rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0,
                     rgba[3] / 255.0);
        return AssignNumbers(value, numbers, error);
    }
    return AssignNumbers(value, text, error);
}

// Spreads the words over the number leaves below the value in the order of the type tree, one word
// for each leaf. A vector of three floats thus takes three words, and a single number takes one.
bool SerializedFields::AssignNumbers(Value& value, std::string_view text, std::string& error) const
{
    std::vector<Value*> leaves;
    std::vector<Value*> pending = {&value};
    while (!pending.empty())
    {
        Value* next = pending.back();
        pending.pop_back();
        // Refused before anything is written: arrays have no fixed number of leaves, and the bytes
        // of references and strings are not plain numbers.
        if (NodeOf(*next).m_IsArray || std::string_view(TypeOf(*next)).starts_with(kReferencePrefix) ||
            std::string_view(TypeOf(*next)) == "string")
        {
            error =
                std::string("'") + NameOf(value) + "' holds an array, a text or a reference: set its parts one by one";
            return false;
        }
        if (next->children.empty())
            leaves.push_back(next);
        // pending is a stack, so the children go on in reverse and come off in their stored order.
        // Pushed forwards, x y z would be filled as z y x.
        for (size_t i = next->children.size(); i-- > 0;)
            pending.push_back(&next->children[i]);
    }
    const std::vector<std::string_view> words = Words(text);
    // The count is compared before the first leaf is written, so a wrong number of words changes
    // nothing.
    if (words.size() != leaves.size())
    {
        error = std::string("'") + NameOf(value) + "' (" + TypeOf(value) + ") takes " + std::to_string(leaves.size()) +
                (leaves.size() == 1 ? " number" : " numbers") + ", not " + std::to_string(words.size());
        return false;
    }
    for (size_t i = 0; i < leaves.size(); ++i)
    {
        // The leaf's present size tells EncodeLeaf how many bytes to make, so the layout stays the
        // same. Leaves ahead of a refused word already hold their new values.
        if (!EncodeLeaf(TypeOf(*leaves[i]), leaves[i]->bytes.size(), words[i], leaves[i]->bytes))
        {
            error = "'" + std::string(words[i]) + "' is not a value of " + NameOf(*leaves[i]) + " (" +
                    TypeOf(*leaves[i]) + ")";
            return false;
        }
    }
    return true;
}

// Writes all fields, not just those that were set, so a change made to the object itself since the
// constructor ran is overwritten. It does not look at m_Readable; the caller has to do so first.
void SerializedFields::Apply()
{
    std::string bytes;
    Write(m_Root, bytes);
    ReadObjectBytes(bytes, m_Object);
}

// Starts with the root's children, because the object as a whole has no line of its own.
std::string SerializedFields::Describe() const
{
    std::string out;
    for (const Value& field : m_Root.children)
        DescribeValue(field, 0, NameOf(field), out);
    return out;
}

void SerializedFields::DescribeValue(const Value& value, int depth, const std::string& name, std::string& out) const
{
    const std::string_view type = TypeOf(value);
    const std::string line = std::string(size_t(depth) * 2, ' ') + name + " " + std::string(type);
    if (type.starts_with(kReferencePrefix))
    {
        int32_t id = 0;
        memcpy(&id, value.children[0].bytes.data(), sizeof(id));
        // Shows only whether the reference is set, not the instance ID behind it.
        out += line + (id == 0 ? " = none\n" : " = set\n");
        return;
    }
    if (type == "string")
    {
        std::string text;
        for (const Value& c : value.children[0].children)
            text += c.bytes;
        out += line + " = \"" + text + "\"\n";
        return;
    }
    // An array without elements has no children either; the second test keeps it from being
    // printed as a leaf.
    if (value.children.empty() && !NodeOf(value).m_IsArray)
    {
        out += line + " = " + DescribeLeaf(TypeOf(value), value.bytes) + "\n";
        return;
    }
    // ArrayOf takes a changeable value because Assign and Find edit its result; here the array is
    // only read.
    if (const Value* array = ArrayOf(const_cast<Value&>(value)))
    {
        out += line + " [" + std::to_string(array->children.size()) + "]\n";
        if (array->children.size() > kDescribedElements)
            return;
        for (size_t i = 0; i < array->children.size(); ++i)
            DescribeValue(array->children[i], depth + 1, "[" + std::to_string(i) + "]", out);
        return;
    }
    // What remains is a structure: its name and type on one line, then its fields indented two
    // spaces further.
    out += line + "\n";
    for (const Value& child : value.children)
        DescribeValue(child, depth + 1, NameOf(child), out);
}
