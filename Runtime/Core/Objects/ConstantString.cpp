#include "Runtime/Core/Objects/ConstantString.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Objects/CommonStringTable.h"

#include <atomic>
#include <cstring>

namespace
{
constexpr size_t kLengthHeaderSize = sizeof(uint32_t);
constexpr int kBlockAlignment = 16;

// The empty text is the terminator of the buffer's last name.
const char* EmptyCommonString()
{
    return TypeTreeSharedStrings + kTypeTreeSharedStringsSize - 1;
}

std::atomic_ref<uint32_t> Header(const char* text)
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<char*>(text) - kLengthHeaderSize));
}

// The buffer's copy of a common text, else a new block with count 1.
const char* MakeValue(const char* text, MemoryLabel label)
{
    const CommonStringTable* table = GetCommonStringTable();
    if (const char* common = table ? table->Find(text) : nullptr)
        return common;
    size_t length = strlen(text);
    char* block = static_cast<char*>(AllocateWithLabel(length + kLengthHeaderSize + 1, kBlockAlignment, label));
    uint32_t header = 1u | (uint32_t(label) << 16);
    memcpy(block, &header, kLengthHeaderSize);
    memcpy(block + kLengthHeaderSize, text, length + 1);
    return block + kLengthHeaderSize;
}
} // namespace

ConstantString::ConstantString() : m_Text(EmptyCommonString()) {}

ConstantString::ConstantString(const ConstantString& other) : m_Text(nullptr)
{
    *this = other;
}

ConstantString::~ConstantString()
{
    Release();
}

bool ConstantString::IsCommonString() const
{
    return IsInTypeTreeSharedStrings(m_Text);
}

void ConstantString::Release()
{
    if (m_Text != nullptr && !IsCommonString())
    {
        uint32_t header = Header(m_Text).fetch_sub(1, std::memory_order_seq_cst) - 1;
        if ((header & 0xFFFF) == 0)
            FreeWithLabel(const_cast<char*>(m_Text) - kLengthHeaderSize, MemoryLabel(header >> 16));
    }
    m_Text = nullptr;
}

void ConstantString::Assign(const char* text, MemoryLabel label)
{
    // The new value is made before the old one is released: the text may be
    // this string's own characters.
    const char* value = MakeValue(text, label);
    Release();
    m_Text = value;
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    if (this == &other)
        return *this;
    Release();
    m_Text = other.m_Text;
    if (!IsCommonString())
        Header(m_Text).fetch_add(1, std::memory_order_seq_cst);
    return *this;
}
