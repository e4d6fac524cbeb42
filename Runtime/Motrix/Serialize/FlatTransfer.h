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

// The elements of an array whose stored elements are padded to a multiple
// of 4 bytes inside the array (the bools of a value array).
template<class T>
struct AlignedArrayField
{
    dynamic_array<T>& elements;
};

// An element of an array of offset pointers as the back-ends see it: the
// target, made from the back-end's allocator when there is none.
template<class T>
struct OffsetPtrElement
{
    T* target = nullptr;
};

// Whether the transfer is a reader whose stream has already failed: it
// reads only zeros from then on, so no more records are made for it.
template<class TransferFunction>
bool HasTransferFailed(TransferFunction& transfer)
{
    if constexpr (requires { transfer.HasFailed(); })
        return transfer.HasFailed();
    else
        return false;
}

namespace detail
{
// Moves the array through a scratch array of its elements, transferred as
// the given field. Readers give the array a fresh block of the stored count
// from the back-end's allocator (the old block stays in the arena); an empty
// array has no block. A block that cannot be had leaves the array empty.
template<class Field, class T, class TransferFunction>
void TransferOffsetArrayAs(OffsetArray<T>& array, const char* name, TransferFunction& transfer)
{
    static_assert(std::is_trivially_copyable_v<T>, "offset arrays hold plain records");
    dynamic_array<T> scratch(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        scratch.assign(array.data(), array.data() + array.size());
    bool stored;
    if constexpr (std::is_same_v<Field, dynamic_array<T>>)
        stored = TransferStoredField(transfer, scratch, name);
    else
    {
        Field field{scratch};
        stored = TransferStoredField(transfer, field, name);
    }
    if (!stored || !TransferFunction::IsReading())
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
} // namespace detail

template<class T, class TransferFunction>
void TransferOffsetArray(OffsetArray<T>& array, const char* name, TransferFunction& transfer)
{
    detail::TransferOffsetArrayAs<dynamic_array<T>>(array, name, transfer);
}

// The same for an array whose stored elements are padded to 4 bytes.
template<class T, class TransferFunction>
void TransferAlignedOffsetArray(OffsetArray<T>& array, const char* name, TransferFunction& transfer)
{
    detail::TransferOffsetArrayAs<AlignedArrayField<T>>(array, name, transfer);
}

// An array of offset pointers, each to a record of its own; stored as a
// "vector" of "OffsetPtr" elements. Every back-end but the type-tree builder
// gives each element a target (writers complete a constant instead of
// failing). Readers give the array a fresh block of the stored count, each
// element's record made from the back-end's allocator; the array keeps the
// elements before the first one that got no record (allocation failed, or the
// stream failed before it), so that every element it holds has a target.
template<class T, class TransferFunction>
void TransferOffsetPtrArray(OffsetArray<OffsetPtr<T>>& array, const char* name, TransferFunction& transfer)
{
    dynamic_array<OffsetPtrElement<T>> scratch(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        scratch.resize(array.size());
        for (uint32_t i = 0; i < array.size(); ++i)
            scratch[i].target = array[i].Get();
    }
    if (!TransferStoredField(transfer, scratch, name) || std::is_same_v<TransferFunction, TypeTreeBuilder>)
        return;
    if constexpr (TransferFunction::IsReading())
    {
        size_t count = 0;
        while (count < scratch.size() && scratch[count].target != nullptr)
            ++count;
        memory::Allocator* allocator = transfer.GetAllocator();
        array.m_Count = 0;
        array.m_Data.Set(nullptr);
        if (allocator == nullptr || !memory::NewRecordArray(array, uint32_t(count), *allocator))
            return;
        for (uint32_t i = 0; i < array.size(); ++i)
            array[i].Set(scratch[i].target);
    }
    else
    {
        // Elements completed by the transfer point at their new records.
        for (uint32_t i = 0; i < array.size(); ++i)
            array[i].Set(scratch[i].target);
    }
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
// reference remapper skips it. expansion bounds the memory the constant's
// records take per byte stored.
template<class T, class TransferFunction>
void TransferConstantWithSize(T*& constant, const char* constantName, uint32_t& size, const char* sizeName,
                              memory::ChainedAllocator& arena, TransferFunction& transfer, size_t expansion = 2)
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
                // fixed record and the bytes left to read can need.
                const size_t bound = sizeof(T) + expansion * transfer.GetStream().BytesRemaining();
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
struct SerializeTraits<motrix::AlignedArrayField<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(motrix::AlignedArrayField<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.elements);
        transfer.Align();
    }
};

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

// Like an OffsetPtrField; a reader whose stream has failed makes no record.
template<class T>
struct SerializeTraits<motrix::OffsetPtrElement<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(motrix::OffsetPtrElement<T>& data, TransferFunction& transfer)
    {
        if constexpr (!std::is_same_v<TransferFunction, TypeTreeBuilder>)
        {
            if (data.target == nullptr && !motrix::HasTransferFailed(transfer))
                data.target = motrix::memory::NewRecord<T>(transfer.GetAllocator(), 8);
        }
        if (data.target != nullptr)
            transfer.Transfer(*data.target, "data");
        else
        {
            T scratch;
            transfer.Transfer(scratch, "data");
        }
    }
};
