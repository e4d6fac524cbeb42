#pragma once

// The runtime's JSON mapper: objects to JSON text and back by their public
// instance fields, the key of a field being its name. It maps booleans,
// integers, floating-point numbers (non-finite ones as the strings "NaN",
// "Infinity" and "-Infinity"), enums (by their value), strings, List<T>,
// Dictionary<K, V> with integer or string keys (a JSON object whose keys keep
// the text's order) and classes with such fields; null stands for a null
// reference. Reading builds each object with its script constructor and then
// sets the fields the text names; keys of no public field are skipped.

#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

namespace Moxtar
{
// Objects and arrays nest at most this deep in text that is read or written.
constexpr int kMaxJsonDepth = 64;
// Objects read from text hold at most this many members: the reader keeps
// the text's key order and looks each key up among those before it, so the
// bound keeps reading a large text from taking quadratic time.
constexpr int kMaxJsonObjectMembers = 1024;

// Raises InvalidOperationException for a field type the mapper does not map
// and for objects nested deeper than kMaxJsonDepth (a reference cycle).
System::String* ToJson(System::Object* object);

// Raises FormatException for malformed text, text nested deeper than
// kMaxJsonDepth or with an object of more than kMaxJsonObjectMembers, and
// values that do not fit the field they are read into. A key listed twice in
// one object takes the value listed last.
System::Object* FromJson(System::String* text, Class* klass);
template<class T>
T* FromJson(System::String* text)
{
    return static_cast<T*>(FromJson(text, TypeOf<T>()));
}
} // namespace Moxtar
