/*
 * Keeps a table of functions that turn a stored primitive value into the type a class asks for. A
 * converter reads the value in its stored type, casts it and copies the result to the target. The
 * table exists between the start-up and clean-up callbacks, so registering has an effect only in
 * that time, and lookups outside it yield null.
 */
#include "Runtime/Serialize/TypeTreeConverters.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <cstring>
#include <map>
#include <utility>

namespace
{
// Orders by text because equal names can sit at different addresses. The keys keep the bare
// pointers, so registered names must stay alive and unchanged while they are in the table.
struct TypePairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = strcmp(a.first, b.first);
        return first != 0 ? first < 0 : strcmp(a.second, b.second) < 0;
    }
};
typedef std::pair<const char*, const char*> TypePair;
typedef std::map<TypePair, TypeConverterFunction, TypePairLess,
                 LabelledStringAllocator<std::pair<const TypePair, TypeConverterFunction>, kMemSerialization>>
    ConverterTable;

// Lives from the start-up callbacks to the clean-up callbacks.
ConverterTable* gConverters = nullptr;

void CreateConverterTable(void*)
{
    gConverters = NewWithLabel<ConverterTable>(kMemSerialization);
}

void DestroyConverterTable(void*)
{
    DeleteWithLabel(gConverters, kMemSerialization);
    // Later lookups then see that there is no table instead of using a freed one.
    gConverters = nullptr;
}

StartupCleanupRegistration gConverterTableRegistration(&CreateConverterTable, &DestroyConverterTable);

// An integer type, or "bool" (stored as one unsigned byte), by its type name.
template<class T>
struct IntegerType
{
    // Given separately because the C++ type cannot tell it: "UInt8" and "bool" are both read as
    // uint8_t.
    const char* name;
};

template<class Stored, class Wanted>
bool ConvertInteger(void* target, TypeTreeMatchingReader& reader)
{
    Stored stored;
    reader.ReadStoredValue(stored);
    Wanted wanted;
    // A stored 256 becomes true here, whereas narrowing it to "UInt8" below gives 0. Narrowing
    // keeps the low bits, so a stored 300 becomes 44.
    if constexpr (std::is_same_v<Wanted, bool>)
        wanted = stored != 0;
    else
        wanted = Wanted(stored);
    memcpy(target, &wanted, sizeof(Wanted));
    return true;
}

template<class Stored, class Wanted>
bool ConvertFloating(void* target, TypeTreeMatchingReader& reader)
{
    // Also serves "int" to "float", where large values are rounded: 16777217 becomes 16777216.
    Stored stored;
    reader.ReadStoredValue(stored);
    const Wanted wanted = Wanted(stored);
    memcpy(target, &wanted, sizeof(Wanted));
    return true;
}

template<class Stored, class... Wanted>
void RegisterFrom(IntegerType<Stored> stored, IntegerType<Wanted>... wanted)
{
    (RegisterTypeConverter(stored.name, wanted.name, &ConvertInteger<Stored, Wanted>), ...);
}

template<class... Wanted>
void RegisterIntegerConverters(IntegerType<Wanted>... wanted)
{
    // Eight stored types by nine wanted ones make 72 pairs, and the three floating converters
    // bring them to 75. Pairs of a name with itself are among them, though BeginField looks up
    // only names that differ.
    RegisterFrom(IntegerType<uint64_t>{"UInt64"}, wanted...);
    RegisterFrom(IntegerType<int32_t>{"int"}, wanted...);
    RegisterFrom(IntegerType<uint32_t>{"unsigned int"}, wanted...);
    RegisterFrom(IntegerType<uint16_t>{"UInt16"}, wanted...);
    RegisterFrom(IntegerType<int16_t>{"SInt16"}, wanted...);
    RegisterFrom(IntegerType<uint8_t>{"UInt8"}, wanted...);
    RegisterFrom(IntegerType<int8_t>{"SInt8"}, wanted...);
    RegisterFrom(IntegerType<uint8_t>{"bool"}, wanted...);
}
} // namespace

// Registering a pair again replaces its function.
void RegisterTypeConverter(const char* storedType, const char* wantedType, TypeConverterFunction function)
{
    if (gConverters != nullptr)
        (*gConverters)[{storedType, wantedType}] = function;
}

TypeConverterFunction FindTypeConverter(const char* storedType, const char* wantedType)
{
    if (gConverters == nullptr)
        return nullptr;
    const auto found = gConverters->find({storedType, wantedType});
    return found != gConverters->end() ? found->second : nullptr;
}

void RegisterDefaultTypeConverters()
{
    RegisterTypeConverter("float", "double", &ConvertFloating<float, double>);
    RegisterTypeConverter("double", "float", &ConvertFloating<double, float>);
    RegisterTypeConverter("int", "float", &ConvertFloating<int32_t, float>);
    RegisterIntegerConverters(IntegerType<uint64_t>{"UInt64"}, IntegerType<int64_t>{"SInt64"},
                              IntegerType<int32_t>{"int"}, IntegerType<uint32_t>{"unsigned int"},
                              IntegerType<uint16_t>{"UInt16"}, IntegerType<int16_t>{"SInt16"},
                              IntegerType<uint8_t>{"UInt8"}, IntegerType<int8_t>{"SInt8"}, IntegerType<bool>{"bool"});
}

size_t TypeConverterCount()
{
    return gConverters != nullptr ? gConverters->size() : 0;
}

void ClearTypeConverters()
{
    // Only the entries go; the table stays, so converters can be registered again.
    if (gConverters != nullptr)
        gConverters->clear();
}
