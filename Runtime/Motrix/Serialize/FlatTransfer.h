#pragma once

// How the flat records of the evaluation core move through the transfer
// back-ends. In files and type trees an offset array is a "vector", a fixed
// array a "staticvector" (its count, then its elements) and an OffsetPtr an
// "OffsetPtr" node whose child "data" is the target; only the targets' fields
// are stored, never offsets. Readers take every record they create from the
// back-end's allocator, which the owner of the constant installs.

#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

template<>
struct SerializeTraits<motrix::float4>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    static void Transfer(motrix::float4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<motrix::xform>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    static void Transfer(motrix::xform& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.t, "t");
        transfer.Transfer(data.q, "q");
        transfer.Transfer(data.s, "s");
    }
};

namespace motrix
{
// A fixed array's elements as the back-ends see them: a growable array
// stored under the type name "staticvector".
template<class T>
struct StaticVectorField
{
    dynamic_array<T>& elements;
};

// An OffsetPtr as the back-ends see it.
template<class T>
struct OffsetPtrField
{
    OffsetPtr<T>& pointer;
};

// Transfers the field and tells whether it was there: a converting reader
// answers false for a field the stored data lacks, every other back-end true.
template<class T, class TransferFunction>
bool TransferStoredField(TransferFunction& transfer, T& data, const char* name, uint32_t metaFlags = 0)
{
    if constexpr (requires { transfer.TransferIfStored(data, name, metaFlags); })
        return transfer.TransferIfStored(data, name, metaFlags);
    else
    {
        transfer.Transfer(data, name, metaFlags);
        return true;
    }
}

// Writers store N elements. Readers read the stored count n: elements past N
// are skipped, elements from n on keep their values.
template<class T, size_t N, class TransferFunction>
void TransferFixedArray(T (&array)[N], const char* name, TransferFunction& transfer)
{
    dynamic_array<T> scratch(kMemTempAlloc);
    scratch.assign(array, array + N);
    StaticVectorField<T> field{scratch};
    if (!TransferStoredField(transfer, field, name) || !TransferFunction::IsReading())
        return;
    std::copy_n(scratch.begin(), std::min(scratch.size(), N), array);
}

// Readers give the array a fresh block of the stored count from the
// back-end's allocator (the old block stays in the arena); an empty array has
// no block. A block that cannot be had leaves the array empty.
template<class T, class TransferFunction>
void TransferOffsetArray(OffsetArray<T>& array, const char* name, TransferFunction& transfer)
{
    static_assert(std::is_trivially_copyable_v<T>, "offset arrays hold plain records");
    dynamic_array<T> scratch(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        scratch.assign(array.data(), array.data() + array.size());
    if (!TransferStoredField(transfer, scratch, name) || !TransferFunction::IsReading())
        return;
    T* block = nullptr;
    memory::Allocator* allocator = transfer.GetAllocator();
    if (!scratch.empty() && allocator != nullptr)
        block = static_cast<T*>(allocator->Allocate(sizeof(T) * scratch.size(), alignof(T)));
    if (block != nullptr)
        memcpy(static_cast<void*>(block), scratch.data(), sizeof(T) * scratch.size());
    array.m_Count = block != nullptr ? uint32_t(scratch.size()) : 0;
    array.m_Data.Set(block);
}

template<class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer)
{
    OffsetPtrField<T> field{pointer};
    transfer.Transfer(field, name);
}

// The pair of a constant's stored byte size and the constant itself. Readers
// make the constant in the arena when the owner holds none (reserving its
// size first, so that it lies in one block), or read into the one held;
// writers write the held size unchanged and a default constant when none is
// held; the type-tree builder describes a default constant on the stack. The
// constant's records come from the arena. It holds no references, so the
// reference remapper skips it.
template<class T, class TransferFunction>
void TransferConstantWithSize(T*& constant, const char* constantName, uint32_t& size, const char* sizeName,
                              memory::ChainedAllocator& arena, TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    transfer.Transfer(size, sizeName);
    memory::Allocator* previous = transfer.GetAllocator();
    transfer.SetAllocator(&arena);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        T scratch;
        transfer.Transfer(scratch, constantName);
    }
    else
    {
        if (constant == nullptr)
        {
            if constexpr (TransferFunction::IsReading())
            {
                // The stored size counts bytes of another layout and is not
                // trusted: the reservation stays within what the constant's
                // fixed record and twice the bytes left to read can need.
                const size_t bound = sizeof(T) + 2 * transfer.GetStream().BytesRemaining();
                arena.Reserve(std::min<size_t>(size, bound));
            }
            constant = memory::NewRecord<T>(&arena, 16);
        }
        if (constant != nullptr)
            transfer.Transfer(*constant, constantName);
        else
        {
            // Read or written from a default record, so that the stream stays in step.
            T scratch;
            transfer.Transfer(scratch, constantName);
        }
    }
    transfer.SetAllocator(previous);
}
} // namespace motrix

template<class T>
struct SerializeTraits<motrix::StaticVectorField<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    static void Transfer(motrix::StaticVectorField<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.elements);
    }
};

// Every back-end but the type-tree builder makes a missing target from the
// back-end's allocator with its defaults, then transfers it; the builder
// describes a default target on the stack. A target that cannot be made is
// moved through a default record, so that the stream stays in step.
template<class T>
struct SerializeTraits<motrix::OffsetPtrField<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(motrix::OffsetPtrField<T>& data, TransferFunction& transfer)
    {
        T* target = nullptr;
        if constexpr (!std::is_same_v<TransferFunction, TypeTreeBuilder>)
        {
            target = data.pointer.Get();
            if (target == nullptr)
                target = motrix::memory::NewRecord<T>(transfer.GetAllocator(), 8);
            data.pointer.Set(target);
        }
        if (target != nullptr)
            transfer.Transfer(*target, "data");
        else
        {
            T scratch;
            transfer.Transfer(scratch, "data");
        }
    }
};
