/*
 * Turns script objects into JSON text and back by walking the registered class descriptions.
 * ToJson builds an ordered tree of values, WriteObject and WriteValue calling each other to read
 * raw memory at field offsets, and then prints the tree. FromJson first lets Parse check the whole
 * text, then ReadObject and ReadValue construct objects and fill their memory from the tree. Lists
 * and maps are filled through their script Add method, but written from the list's storage or by
 * visiting the map's entries. No state outlives a call: class, address and depth travel as
 * arguments.
 */
#include "Platform/Moxtar/Json.h"

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Runtime.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Moxtar
{
namespace
{
// The key order of the text is the enumeration order of the maps read from it.
using JsonValue = nlohmann::ordered_json;

// Like ThrowUnmapped it never returns, which is what lets ReadFloatingPoint and the default cases
// of the key functions end without a value. This one reports text that does not fit; ThrowUnmapped
// reports a class that the mapper cannot handle whatever the text says.
[[noreturn]] void ThrowFormat(const std::string& message)
{
    Throw<System::FormatException>(NewString(message.c_str()));
}

[[noreturn]] void ThrowUnmapped(Class* klass)
{
    ThrowInvalidOperation(("The JSON mapper does not map the type " + klass->GetFullName() + ".").c_str());
}

bool IsGenericNamed(Class* klass, const char* name, int argumentCount)
{
    return klass->HasFlag(kClassGenericInstance) && klass->GetGenericArgumentCount() == argumentCount &&
           std::strcmp(klass->GetName(), name) == 0;
}

bool IsList(Class* klass)
{
    return IsGenericNamed(klass, "List`1", 1);
}

bool IsDictionary(Class* klass)
{
    return IsGenericNamed(klass, "Dictionary`2", 2);
}

// The access bits are masked out and compared as one value, since they form a number and not
// separate flags. Static fields must stay out: ClassBuilder registers them with offset -1, so
// adding that to an object's address would point in front of it.
bool IsMappedField(const Field& field)
{
    return (field.m_Attributes & kFieldAccessMask) == kFieldPublic &&
           (field.m_Attributes & (kFieldStatic | kFieldLiteral | kFieldNotSerialized)) == 0;
}

// The class whose values decide the layout: an enum's underlying class.
Class* StorageClass(Class* klass)
{
    return klass->HasFlag(kClassEnum) ? klass->GetEnumUnderlyingClass() : klass;
}

// Visits the parent's fields before the class's own, so inherited keys come first in the text.
// When a derived class repeats a field name, writing keeps the key's first position but the
// derived value, and reading gives the one JSON value to both fields.
template<class Visit>
void ForEachMappedField(Class* klass, Visit visit)
{
    if (Class* parent = klass->GetParent())
        ForEachMappedField(parent, visit);
    for (const Field& field : klass->GetFields())
        if (field.m_Parent == klass && IsMappedField(field))
            visit(field);
}

// ---- Writing ----

JsonValue WriteFloatingPoint(double value, bool single)
{
    // JSON has no literal for non-finite numbers and the library would print them as null, so they
    // become strings that ReadFloatingPoint recognises by exact spelling.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (!single)
        return value;
    // The shortest text of the single-precision value, so that 0.1f is
    // written as 0.1 and reads back as the same float.
    char text[32];
    // Widening 0.1f directly would give 0.10000000149011612. Going through the shortest float text
    // "0.1" gives the double nearest to 0.1 instead. That text is at most about 15 characters, so
    // the buffer has room for the terminator that to_chars does not write and strtod needs.
    const auto result = std::to_chars(text, text + sizeof(text), static_cast<float>(value));
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

JsonValue WriteValue(Class* klass, const void* source, int depth);

JsonValue WriteObject(System::Object* object, int depth);

// JSON keys are text, so an integer key -5 becomes "-5", which ReadKey parses back. An enum key is
// written as its underlying number.
std::string KeyText(Class* keyClass, const void* key)
{
    switch (StorageClass(keyClass)->GetTypeCode())
    {
    case kTypeString: return ToUTF8(*static_cast<System::String* const*>(key));
    case kTypeInt32: return std::to_string(*static_cast<const int32_t*>(key));
    case kTypeInt64: return std::to_string(*static_cast<const int64_t*>(key));
    default: ThrowUnmapped(keyClass);
    }
}

// What the entry callback needs, passed through the untyped context pointer because a plain
// function pointer cannot capture. It borrows the result of WriteDictionary and is valid only
// while that call runs.
struct DictionaryWrite
{
    Class* keyClass;
    Class* valueClass;
    int depth;
    JsonValue* result;
};

JsonValue WriteDictionary(System::Object* object, Class* klass, int depth)
{
    auto* dictionary = dynamic_cast<System::Collections::IDictionary*>(object);
    if (dictionary == nullptr)
        ThrowUnmapped(klass);
    JsonValue result = JsonValue::object();
    DictionaryWrite write{klass->GetGenericArgument(0), klass->GetGenericArgument(1), depth, &result};
    dictionary->VisitEntries(
        [](void* key, void* value, void* context) {
            auto& state = *static_cast<DictionaryWrite*>(context);
            (*state.result)[KeyText(state.keyClass, key)] = WriteValue(state.valueClass, value, state.depth + 1);
        },
        &write);
    return result;
}

// Reads the list's storage directly, so this depends on the list class registering fields named
// "_items" and "_size" with an array and an int32_t in them. The count comes from "_size" and not
// from the array, which may have spare slots behind the last element.
JsonValue WriteList(System::Object* list, Class* klass, int depth)
{
    const Field* items = klass->FindField("_items");
    const Field* size = klass->FindField("_size");
    auto* array = *reinterpret_cast<System::Array**>(reinterpret_cast<char*>(list) + items->m_Offset);
    const int32_t count = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + size->m_Offset);
    Class* elementClass = klass->GetGenericArgument(0);
    const int32_t elementSize = elementClass->GetValueSize();
    JsonValue result = JsonValue::array();
    for (int32_t i = 0; i < count; ++i)
        result.push_back(WriteValue(elementClass, array->GetData() + i * elementSize, depth + 1));
    return result;
}

JsonValue WriteObject(System::Object* object, int depth)
{
    // Null is answered before the depth test and before the class is asked for, so a null
    // reference at the depth limit is still written as null.
    if (object == nullptr)
        return nullptr;
    if (depth >= kMaxJsonDepth)
        ThrowInvalidOperation("Objects nest too deep to be written as JSON.");
    // The object's own class decides the layout, not the declared type of the field that holds it,
    // so fields added by a derived class are written too. Reading has only the declared type to go
    // by.
    Class* klass = object->GetClass();
    if (IsList(klass))
        return WriteList(object, klass, depth);
    if (IsDictionary(klass))
        return WriteDictionary(object, klass, depth);
    // List and Dictionary instances carry the generic-instance flag themselves, so they have to be
    // dealt with before this test.
    if (klass->HasFlag(kClassGenericInstance | kClassArray))
        ThrowUnmapped(klass);
    JsonValue result = JsonValue::object();
    // The depth passes unchanged to the fields; WriteValue adds one when it follows a reference.
    // In a chain of plain objects the root is at depth 0 and the 64th at 63, and the next one
    // raises, which also ends a reference cycle.
    ForEachMappedField(klass, [&](const Field& field) {
        result[field.m_Name] = WriteValue(field.GetType(), reinterpret_cast<char*>(object) + field.m_Offset, depth);
    });
    return result;
}

// The source is the address of the value, not the value: for a reference type it points at the
// slot holding the pointer. The switch goes by the storage class, so an enum value 2 is written as
// 2, while the default case still asks the declared class whether it is a value type.
JsonValue WriteValue(Class* klass, const void* source, int depth)
{
    switch (StorageClass(klass)->GetTypeCode())
    {
    case kTypeBoolean: return *static_cast<const bool*>(source);
    case kTypeSByte: return *static_cast<const int8_t*>(source);
    case kTypeByte: return *static_cast<const uint8_t*>(source);
    case kTypeInt16: return *static_cast<const int16_t*>(source);
    case kTypeUInt16: return *static_cast<const uint16_t*>(source);
    case kTypeInt32: return *static_cast<const int32_t*>(source);
    case kTypeUInt32: return *static_cast<const uint32_t*>(source);
    case kTypeInt64: return *static_cast<const int64_t*>(source);
    case kTypeUInt64: return *static_cast<const uint64_t*>(source);
    case kTypeSingle: return WriteFloatingPoint(*static_cast<const float*>(source), true);
    case kTypeDouble: return WriteFloatingPoint(*static_cast<const double*>(source), false);
    case kTypeString:
    {
        System::String* text = *static_cast<System::String* const*>(source);
        return text == nullptr ? JsonValue(nullptr) : JsonValue(ToUTF8(text));
    }
    default:
        if (klass->IsValueType())
            ThrowUnmapped(klass);
        return WriteObject(*static_cast<System::Object* const*>(source), depth + 1);
    }
}

// ---- Reading ----

void ReadValue(const JsonValue& value, Class* klass, void* destination);

template<class Integer>
void ReadInteger(const JsonValue& value, void* destination)
{
    bool fits = false;
    // The library also counts unsigned numbers as integers, so the unsigned test must come first,
    // or a value above the int64_t range would be read as signed. The parser stores non-negative
    // numbers as unsigned. For a uint8_t field 300 fails here against 255, and -1 fails below
    // against the minimum 0.
    if (value.is_number_unsigned())
        fits = value.get<uint64_t>() <= uint64_t(std::numeric_limits<Integer>::max());
    else if (value.is_number_integer())
    {
        // A signed value can still be non-negative here, because ReadKey wraps its int64_t in a
        // JsonValue, so the upper bound is checked as well. That comparison is unsigned, since the
        // maximum of uint64_t does not fit an int64_t. A number written as 1.0 is neither kind and
        // is refused.
        const int64_t number = value.get<int64_t>();
        fits = number >= int64_t(std::numeric_limits<Integer>::min()) &&
               (number < 0 || uint64_t(number) <= uint64_t(std::numeric_limits<Integer>::max()));
    }
    if (!fits)
        ThrowFormat("The JSON value " + value.dump() + " is not an integer of the field's range.");
    const Integer number = value.is_number_unsigned() ? Integer(value.get<uint64_t>()) : Integer(value.get<int64_t>());
    std::memcpy(destination, &number, sizeof(number));
}

double ReadFloatingPoint(const JsonValue& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
    {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    ThrowFormat("The JSON value " + value.dump() + " is not a number.");
}

const Method* FindAdd(Class* klass, int parameterCount)
{
    const Method* add = klass->FindOwnMethod("Add", parameterCount);
    if (add == nullptr)
        ThrowUnmapped(klass);
    return add;
}

// A value read into a slot the size of any mapped value, passed to a method
// as the invoker takes it: a reference as itself, a value by its address.
struct Slot
{
    // Starts zeroed, so a slot holds a null reference until something is read into it. A value
    // type wider than eight bytes is refused in Read before anything is written.
    alignas(8) unsigned char m_Bytes[8] = {};

    void Read(const JsonValue& value, Class* klass)
    {
        if (klass->GetValueSize() > int32_t(sizeof(m_Bytes)))
            ThrowUnmapped(klass);
        ReadValue(value, klass, m_Bytes);
    }
    // Matches what ArgumentFrom expects in the invoker: for an int32_t it gets the address of
    // these bytes and dereferences it, for a string it gets the pointer stored in them.
    void* Argument(Class* klass)
    {
        return klass->IsValueType() ? static_cast<void*>(m_Bytes) : *reinterpret_cast<void**>(m_Bytes);
    }
};

// The script constructor runs before any element or field is set, so values from the text replace
// its defaults and not the other way round.
System::Object* NewConstructed(Class* klass)
{
    System::Object* object = klass->CreateInstance();
    if (object == nullptr)
        ThrowUnmapped(klass);
    RunConstructor(object);
    return object;
}

System::Object* ReadList(const JsonValue& value, Class* klass)
{
    if (!value.is_array())
        ThrowFormat("A list is read from a JSON array, not " + std::string(value.type_name()) + ".");
    System::Object* list = NewConstructed(klass);
    Class* elementClass = klass->GetGenericArgument(0);
    const Method* add = FindAdd(klass, 1);
    for (const JsonValue& element : value)
    {
        Slot slot;
        slot.Read(element, elementClass);
        void* arguments[] = {slot.Argument(elementClass)};
        add->m_Invoker(list, arguments, nullptr);
    }
    return list;
}

void ReadKey(const std::string& text, Class* keyClass, Slot& slot)
{
    switch (StorageClass(keyClass)->GetTypeCode())
    {
    case kTypeString:
    {
        System::String* key = NewString(text.c_str(), static_cast<int>(text.size()));
        std::memcpy(slot.m_Bytes, &key, sizeof(key));
        return;
    }
    case kTypeInt32:
    case kTypeInt64:
    {
        int64_t number = 0;
        // The parse must consume the whole key: "12a" stops at the letter and is refused, as are a
        // leading space or plus sign. Both integer kinds parse as int64_t first; for an int32_t
        // key, 3000000000 gets this far and then fails the range check in ReadInteger.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            ThrowFormat("The map key \"" + text + "\" is not an integer.");
        if (StorageClass(keyClass)->GetTypeCode() == kTypeInt32)
            ReadInteger<int32_t>(JsonValue(number), slot.m_Bytes);
        else
            ReadInteger<int64_t>(JsonValue(number), slot.m_Bytes);
        return;
    }
    default: ThrowUnmapped(keyClass);
    }
}

System::Object* ReadDictionary(const JsonValue& value, Class* klass)
{
    if (!value.is_object())
        ThrowFormat("A map is read from a JSON object, not " + std::string(value.type_name()) + ".");
    System::Object* dictionary = NewConstructed(klass);
    Class* keyClass = klass->GetGenericArgument(0);
    Class* valueClass = klass->GetGenericArgument(1);
    const Method* add = FindAdd(klass, 2);
    for (const auto& [keyText, entry] : value.items())
    {
        Slot key;
        ReadKey(keyText, keyClass, key);
        Slot slot;
        slot.Read(entry, valueClass);
        void* arguments[] = {key.Argument(keyClass), slot.Argument(valueClass)};
        add->m_Invoker(dictionary, arguments, nullptr);
    }
    return dictionary;
}

// Builds an instance of the declared class, which is why interfaces and abstract classes are
// refused. Null is accepted before the class is looked at, so it serves for lists and maps as
// well.
System::Object* ReadObject(const JsonValue& value, Class* klass)
{
    if (value.is_null())
        return nullptr;
    if (IsList(klass))
        return ReadList(value, klass);
    if (IsDictionary(klass))
        return ReadDictionary(value, klass);
    if (klass->HasFlag(kClassGenericInstance | kClassArray | kClassInterface | kClassAbstract))
        ThrowUnmapped(klass);
    if (!value.is_object())
        ThrowFormat("A " + klass->GetFullName() + " is read from a JSON object, not " + value.type_name() + ".");
    System::Object* object = NewConstructed(klass);
    ForEachMappedField(klass, [&](const Field& field) {
        // The lookup goes from field to key. A field the text does not name keeps what the
        // constructor gave it, and a key without a field is never looked at.
        const auto found = value.find(field.m_Name);
        if (found != value.end())
            ReadValue(*found, field.GetType(), reinterpret_cast<char*>(object) + field.m_Offset);
    });
    return object;
}

// Kinds are not converted: 1 is no boolean and "5" no integer. Null is accepted for strings and
// class references but raises FormatException for the value types. The destination must be
// writable storage of the class's value size.
void ReadValue(const JsonValue& value, Class* klass, void* destination)
{
    switch (StorageClass(klass)->GetTypeCode())
    {
    case kTypeBoolean:
        if (!value.is_boolean())
            ThrowFormat("The JSON value " + value.dump() + " is not a boolean.");
        *static_cast<bool*>(destination) = value.get<bool>();
        return;
    case kTypeSByte: return ReadInteger<int8_t>(value, destination);
    case kTypeByte: return ReadInteger<uint8_t>(value, destination);
    case kTypeInt16: return ReadInteger<int16_t>(value, destination);
    case kTypeUInt16: return ReadInteger<uint16_t>(value, destination);
    case kTypeInt32: return ReadInteger<int32_t>(value, destination);
    case kTypeUInt32: return ReadInteger<uint32_t>(value, destination);
    case kTypeInt64: return ReadInteger<int64_t>(value, destination);
    case kTypeUInt64: return ReadInteger<uint64_t>(value, destination);
    case kTypeSingle: *static_cast<float*>(destination) = static_cast<float>(ReadFloatingPoint(value)); return;
    case kTypeDouble: *static_cast<double*>(destination) = ReadFloatingPoint(value); return;
    case kTypeString:
    {
        if (!value.is_string() && !value.is_null())
            ThrowFormat("The JSON value " + value.dump() + " is not a string.");
        System::String* text = nullptr;
        if (value.is_string())
        {
            const std::string& utf8 = value.get_ref<const std::string&>();
            text = NewString(utf8.c_str(), static_cast<int>(utf8.size()));
        }
        *static_cast<System::String**>(destination) = text;
        return;
    }
    default:
        if (klass->IsValueType())
            ThrowUnmapped(klass);
        *static_cast<System::Object**>(destination) = ReadObject(value, klass);
    }
}

// Parses the text into values, refusing nesting and objects past their bounds
// as it goes.
JsonValue Parse(const std::string& text)
{
    bool tooDeep = false;
    bool tooWide = false;
    // The members read so far of each object being read, innermost last.
    std::vector<int> members;
    // The depth is the number of containers already open, so the root has 0 and a 65th nested
    // level arrives with 64 and trips the limit. Once a limit has tripped, each later event is
    // refused at once and the member counters are no longer touched.
    JsonValue::parser_callback_t limit = [&](int depth, JsonValue::parse_event_t event, JsonValue&) {
        if (tooDeep || tooWide)
            return false;
        switch (event)
        {
        // An object opens a member counter and then falls through, since it counts as a nesting
        // level just as an array does. Arrays need no counter: a key always belongs to the
        // innermost open object. Repeated keys count each time, and the 1025th member trips the
        // limit.
        case JsonValue::parse_event_t::object_start: members.push_back(0); [[fallthrough]];
        case JsonValue::parse_event_t::array_start: tooDeep = depth >= kMaxJsonDepth; break;
        case JsonValue::parse_event_t::key: tooWide = ++members.back() > kMaxJsonObjectMembers; break;
        case JsonValue::parse_event_t::object_end: members.pop_back(); break;
        default: break;
        }
        return !tooDeep && !tooWide;
    };
    JsonValue value = JsonValue::parse(text, limit, false);
    // With exceptions turned off, a syntax error comes back as a discarded value, but a refusal by
    // the callback only leaves parts out. The flags must therefore be tested, or a truncated tree
    // would pass for the whole text.
    if (tooDeep)
        ThrowFormat("The JSON text nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
    if (tooWide)
        ThrowFormat("A JSON object of the text has more than " + std::to_string(kMaxJsonObjectMembers) + " members.");
    if (value.is_discarded())
        ThrowFormat("The JSON text is malformed.");
    return value;
}
} // namespace

System::String* ToJson(System::Object* object)
{
    // A string of the runtime may hold a lone surrogate, which has no UTF-8
    // form: each byte of its encoding is written as U+FFFD instead of failing
    // the whole text.
    const std::string text = WriteObject(object, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return NewString(text.c_str(), static_cast<int>(text.size()));
}

// The whole text is parsed before the first object is built, so no script constructor runs for
// malformed or over-limit text. The text "null" gives a null reference, while empty text counts as
// malformed.
System::Object* FromJson(System::String* text, Class* klass)
{
    if (text == nullptr)
        ThrowArgumentNull("value");
    return ReadObject(Parse(ToUTF8(text)), klass);
}
} // namespace Moxtar
