#pragma once

// How value constants and value arrays move through the transfer back-ends:
// a constant is its "m_ValueArray" of entries, an array its six element
// arrays in kind order, the bools padded to 4 bytes inside their array and
// again after it.

#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Motrix/Values/ValueArray.h"

template<>
struct SerializeTraits<motrix::ValueConstant>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::ValueConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_TypeID, "m_TypeID");
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_Index, "m_Index");
    }
};

template<>
struct SerializeTraits<motrix::ValueArrayConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::ValueArrayConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetArray(data.m_ValueArray, "m_ValueArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::ValueArray>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    static void Transfer(motrix::ValueArray& data, TransferFunction& transfer)
    {
        motrix::TransferAlignedOffsetArray(data.m_BoolValues, "m_BoolValues", transfer);
        transfer.Align();
        motrix::TransferOffsetArray(data.m_IntValues, "m_IntValues", transfer);
        motrix::TransferOffsetArray(data.m_FloatValues, "m_FloatValues", transfer);
        motrix::TransferOffsetArray(data.m_PositionValues, "m_PositionValues", transfer);
        motrix::TransferOffsetArray(data.m_QuaternionValues, "m_QuaternionValues", transfer);
        motrix::TransferOffsetArray(data.m_ScaleValues, "m_ScaleValues", transfer);
    }
};
