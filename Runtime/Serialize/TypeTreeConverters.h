#pragma once

#include "Runtime/Serialize/TypeTreeMatchingReader.h"

// The converters between primitive types, keyed by (stored type name, wanted
// type name). Names are compared by text; the texts are not copied. The table
// (label Serialization) is made by the start-up callbacks and freed by the
// clean-up callbacks; outside that time nothing is registered or found.
void RegisterTypeConverter(const char* storedType, const char* wantedType, TypeConverterFunction function);
// Null when the pair has no converter.
TypeConverterFunction FindTypeConverter(const char* storedType, const char* wantedType);

// The engine's 75 converters: float and double both ways, "int" to "float",
// and every pair of the integer types and "bool" (a stored "SInt64" has none).
void RegisterDefaultTypeConverters();
size_t TypeConverterCount();
void ClearTypeConverters();
