#pragma once

#include <cstdint>

// What the engine caches per script class about the fields it reads and
// writes natively. A fresh record knows nothing: no indices, no slots, no
// table entries.
struct ScriptFieldLayout
{
    static constexpr int kSlotCount = 6;

    int32_t m_FirstIndex = -1;
    int32_t m_SecondIndex = -1;
    void* m_Slots[kSlotCount] = {};
    uint16_t m_FirstTable[kSlotCount] = {};
    uint16_t m_SecondTable[kSlotCount] = {};
    int32_t m_Count = 0;
    uint8_t m_FirstMode = 2;
    uint8_t m_SecondMode = 2;
};
