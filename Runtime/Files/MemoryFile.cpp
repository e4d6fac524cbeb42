/*
 * Keeps file content in memory and gives it a file-like interface. MemoryFile holds the open mode
 * and position and passes reads and writes to a shared MemoryFileData, which does the copying
 * under its own mutex. One kind of data spreads the content over equal blocks, the other keeps it
 * in a single buffer. LockData returns with the mutex held, so each call needs its UnlockData on
 * the same thread. Bytes in a gap or exposed by growing read as zeros in both kinds.
 */
#include "Runtime/Files/MemoryFile.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/FileSystemEntry.h"

#include <algorithm>
#include <cstring>

// ---- MultiBlocksMemoryFileData ----

MultiBlocksMemoryFileData* MultiBlocksMemoryFileData::Create(MemoryLabel label, uint64_t blockSize)
{
    return NewWithLabel<MultiBlocksMemoryFileData>(label, label, blockSize);
}

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize), m_Blocks(label)
{
    // Room for 64 pointers covers 64 * 8192 = 524288 bytes at the default block size before the
    // list itself has to move.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

// The caller holds the mutex and has made the list longer than index. New blocks are zeroed
// because a write may fill only part of one.
uint8_t* MultiBlocksMemoryFileData::GetOrCreateBlock(uint64_t index)
{
    if (m_Blocks[index] == nullptr)
    {
        m_Blocks[index] = static_cast<uint8_t*>(AllocateWithLabel(m_BlockSize, 16, m_Label));
        memset(m_Blocks[index], 0, m_BlockSize);
    }
    return m_Blocks[index];
}

bool MultiBlocksMemoryFileData::IsBlockAllocated(uint64_t index)
{
    MutexLock lock(m_Mutex);
    return index < m_Blocks.size() && m_Blocks[index] != nullptr;
}

bool MultiBlocksMemoryFileData::LockData(void*& pointer)
{
    m_Mutex.Lock();
    pointer = nullptr;
    if (m_Size == 0)
        return true;
    // Content within one block is handed out directly, so changes through the pointer reach the
    // file.
    if (m_Size <= m_BlockSize)
    {
        // SetSize can give the file a size without adding list entries, so block 0 may have no
        // slot yet.
        if (m_Blocks.empty())
            m_Blocks.push_back(nullptr);
        pointer = GetOrCreateBlock(0);
        return true;
    }
    // Several blocks are not contiguous, so the caller gets a joined copy; changes to it are not
    // written back. Read locks again, which the recursive mutex allows.
    uint8_t* copy = static_cast<uint8_t*>(AllocateWithLabel(m_Size, 16, m_Label));
    Read(0, m_Size, copy);
    pointer = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* pointer)
{
    // A pointer other than block 0 must be the joined copy from LockData and is freed; block 0
    // still belongs to the file.
    if (pointer != nullptr && (m_Blocks.empty() || pointer != m_Blocks[0]))
        FreeWithLabel(pointer, m_Label);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < size;)
    {
        const uint64_t index = (position + done) / m_BlockSize;
        const uint64_t offset = (position + done) % m_BlockSize;
        // Each round stops at a block border. With blocks of 8192, 10 bytes from position 8190
        // take 2 from block 0 at offset 8190, then 8 from block 1 at offset 0.
        const uint64_t count = std::min(size - done, m_BlockSize - offset);
        // The index may lie past the list, since growing through SetSize changes only m_Size.
        if (index < m_Blocks.size() && m_Blocks[index] != nullptr)
            memcpy(out + done, m_Blocks[index] + offset, count);
        else
            memset(out + done, 0, count);
        done += count;
    }
    return size;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    MutexLock lock(m_Mutex);
    // Rejects an end that wraps around 64 bits. An empty write does not extend the file, even at a
    // position past the end.
    if (size == 0 || position + size < position)
        return 0;
    // An end exactly on a border asks for one entry more than is filled: 8192 bytes give 2. The
    // spare entry stays null and costs no block.
    const uint64_t needed = (position + size) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
    {
        // At least doubling the capacity keeps a long run of small appends from moving the list
        // each time.
        if (m_Blocks.capacity() < needed)
            m_Blocks.reserve(std::max<uint64_t>(m_Blocks.capacity() * 2, needed));
        m_Blocks.resize(needed, nullptr);
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    for (uint64_t done = 0; done < size;)
    {
        const uint64_t index = (position + done) / m_BlockSize;
        const uint64_t offset = (position + done) % m_BlockSize;
        const uint64_t count = std::min(size - done, m_BlockSize - offset);
        memcpy(GetOrCreateBlock(index) + offset, in + done, count);
        done += count;
    }
    m_Size = std::max(m_Size, position + size);
    return size;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    // Rounds up: with blocks of 8192, size 8193 keeps 2 blocks and size 0 keeps none.
    const uint64_t keptBlocks = (size + m_BlockSize - 1) / m_BlockSize;
    for (uint64_t i = keptBlocks; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i], m_Label);
    if (m_Blocks.size() > keptBlocks)
        m_Blocks.resize(keptBlocks);
    // The tail of the last kept block must not come back if the file grows again.
    const uint64_t tail = size % m_BlockSize;
    // A non-zero tail means keptBlocks is at least 1, so the index cannot wrap below zero. A null
    // block already reads as zeros.
    if (size < m_Size && tail != 0 && keptBlocks <= m_Blocks.size() && m_Blocks[keptBlocks - 1] != nullptr)
        memset(m_Blocks[keptBlocks - 1] + tail, 0, m_BlockSize - tail);
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

// ---- SingleBlockMemoryFileData ----

SingleBlockMemoryFileData* SingleBlockMemoryFileData::Create(MemoryLabel label, uint8_t* data, uint64_t size,
                                                             bool takeOwnership)
{
    return NewWithLabel<SingleBlockMemoryFileData>(label, label, data, size, takeOwnership);
}

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, uint8_t* data, uint64_t size,
                                                     bool takeOwnership)
    : MemoryFileData(label)
{
    if (data != nullptr)
    {
        m_Data = data;
        m_Capacity = size;
        m_Size = size;
        m_Owned = takeOwnership;
    }
    else
        Grow(size);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned)
        FreeWithLabel(m_Data, m_Label);
}

// Borrowed memory is copied into an owned buffer. From then on writes no longer reach the caller's
// memory, and the destructor frees the new buffer.
void SingleBlockMemoryFileData::Grow(uint64_t capacity)
{
    if (m_Owned && m_Data != nullptr)
        m_Data = static_cast<uint8_t*>(ReallocateRequired(m_Data, capacity, 16, m_Label));
    else if (m_Owned)
        m_Data = static_cast<uint8_t*>(AllocateRequired(capacity, 16, m_Label));
    else
    {
        uint8_t* owned = static_cast<uint8_t*>(AllocateRequired(capacity, 16, m_Label));
        memcpy(owned, m_Data, m_Size);
        m_Data = owned;
        m_Owned = true;
    }
    m_Capacity = capacity;
}

// Clears what a shrink left behind: after going from 100 bytes to 40, a write at 60 first zeroes
// 40 to 59. Call it after Grow and before m_Size changes.
void SingleBlockMemoryFileData::ZeroGapTo(uint64_t position)
{
    if (position > m_Size)
        memset(m_Data + m_Size, 0, std::min(position, m_Capacity) - m_Size);
}

bool SingleBlockMemoryFileData::LockData(void*& pointer)
{
    m_Mutex.Lock();
    pointer = m_Size == 0 ? nullptr : m_Data;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    memcpy(buffer, m_Data + position, size);
    return size;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    MutexLock lock(m_Mutex);
    if (position + size < position)
        return 0;
    if (!m_Owned)
    {
        // Borrowed memory is not extended by writes, so they are cut to fit: 20 bytes at position
        // 90 of 100 store 10.
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    else if (position + size > m_Capacity)
        Grow(std::max(m_Capacity * 2, position + size));
    ZeroGapTo(position);
    memcpy(m_Data + position, data, size);
    m_Size = std::max(m_Size, position + size);
    return size;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    // Unlike Write, this may grow borrowed memory, which turns it into an owned copy. Shrinking
    // keeps the buffer and its capacity.
    if (size > m_Capacity)
        Grow(size);
    ZeroGapTo(size);
    m_Size = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

// ---- MemoryFile ----

MemoryFile::MemoryFile(MemoryFileData* data, uint32_t mode) : m_Data(data), m_Mode(mode)
{
    if (m_Data != nullptr)
        m_Data->Retain();
    else
        m_Data = MultiBlocksMemoryFileData::Create(kMemFile);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
        m_Data->Release();
    // A null pointer marks the file as closed, so the destructor's second Close releases nothing.
    m_Data = nullptr;
    return true;
}

// At the end of the data this returns true with read 0 and leaves the position alone; false means
// closed or a mode that does not read.
bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& read)
{
    read = 0;
    if (m_Data == nullptr || m_Mode == kFileWriteMode || m_Mode == kFileAppendMode)
        return false;
    read = m_Data->Read(position, size, buffer);
    if (read != 0)
        m_Position = position + read;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t& read)
{
    return ReadAt(m_Position, size, buffer, read);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& written)
{
    written = 0;
    if (m_Data == nullptr || m_Mode == kFileReadMode)
        return false;
    written = m_Data->Write(position, size, data);
    // Follows the count really stored, which can be less than size for borrowed memory.
    m_Position = position + written;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t& written)
{
    return WriteAt(m_Position, size, data, written);
}

// Accepts targets from 0 up to and including the size; others return false and keep the position.
// With size 100, -10 from the end gives 90, while +1 is refused.
bool MemoryFile::Seek(int64_t offset, uint32_t origin)
{
    const int64_t size = int64_t(GetSize());
    int64_t target = offset;
    if (origin == kFileSeekEnd)
        target = size + offset;
    else if (origin == kFileSeekCurrent)
        target = int64_t(m_Position) + offset;
    if (target < 0 || target > size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

// The position is not adjusted, so after a shrink it may lie past the end, where reads give 0
// bytes.
bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileReadMode)
        return false;
    m_Data->SetSize(length);
    return true;
}

uint64_t MemoryFile::GetSize() const
{
    return m_Data == nullptr ? 0 : m_Data->GetSize();
}
