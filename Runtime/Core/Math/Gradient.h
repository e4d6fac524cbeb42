#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>

// A colour gradient of up to eight colour keys and eight alpha keys. Key i
// holds colour key i in r, g, b and alpha key i in a; times run from 0
// (time 0) to 65535 (time 1). Keys beyond the counts are kept and stored.
class Gradient
{
public:
    static constexpr int kMaxKeys = 8;
    static constexpr uint16_t kTimeEnd = 65535;

    // Opaque white over the whole range.
    Gradient();

    // Two to eight keys of each kind: a missing second key repeats the first
    // over the whole range. Runs after every read.
    void RepairKeys();

    static const char* GetTypeString() { return "GradientNEW"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                              "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                              "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i], 1);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], 1);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], 1);
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", 1);
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", 1);
        transfer.Align();
        if (TransferFunction::IsReading())
            RepairKeys();
    }

    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
