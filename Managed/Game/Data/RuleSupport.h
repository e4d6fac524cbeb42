#pragma once

// What the rules of the model share: lookups of rows and entries by id, the
// tables' level cap and status template, and the integer conversions and
// sums of the rules.

#include "Managed/Game/Data/RuntimeData.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Game
{
// The first element whose id is `id`; null when there is none.
template<class E>
E* FindById(List<E*>* list, int32_t id)
{
    for (E* element : *Moxtar::NotNull(list))
        if (Moxtar::NotNull(element)->id == id)
            return element;
    return nullptr;
}

inline GameTables* Tables()
{
    return Moxtar::NotNull(RuntimeData::get_Tables());
}

inline PlayerData* CurrentPlayer()
{
    return Moxtar::NotNull(RuntimeData::get_PlayerData());
}

inline PlayerStatus* Status()
{
    return Moxtar::NotNull(CurrentPlayer()->status);
}

// The first levels row of the level; null when there is none.
inline LevelRow* LevelRowOf(int32_t level)
{
    for (LevelRow* row : *Moxtar::NotNull(Tables()->levels))
        if (Moxtar::NotNull(row)->level == level)
            return row;
    return nullptr;
}

// The first status row of the tables: the template of the player's status.
inline PlayerStatus* Template()
{
    return Moxtar::NotNull((*Moxtar::NotNull(Tables()->statusTemplates))[0]);
}

// maxLevel of the first levelCaps row: caps dorm, job and training levels and item counts.
inline int32_t LevelCap()
{
    return Moxtar::NotNull((*Moxtar::NotNull(Tables()->levelCaps))[0])->maxLevel;
}

// The item entry of an item kind; null when there is none.
inline ItemEntry* FindItem(int32_t kind)
{
    for (ItemEntry* item : *Moxtar::NotNull(CurrentPlayer()->items))
        if (Moxtar::NotNull(item)->kind == kind)
            return item;
    return nullptr;
}

// Conversions toward zero that saturate at the ends of the range and give 0
// for NaN, as the device's 64-bit processor converts.
inline int64_t TruncateToLong(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

inline int32_t TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Sums and products of the currencies wrap as 64-bit script arithmetic does.
inline int64_t WrappingAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t WrappingMultiply(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A currency plus an amount, a negative result clamped to 0.
inline int64_t ClampedSum(int64_t currency, int64_t amount)
{
    const int64_t sum = WrappingAdd(currency, amount);
    return sum < 0 ? 0 : sum;
}
} // namespace Game
