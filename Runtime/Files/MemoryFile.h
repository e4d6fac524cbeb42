#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include <cstdint>

// The bytes of one memory file, shared by the file system's record and every
// open MemoryFile through the reference count of ThreadSharedObject. Each data
// object has its own recursive mutex, so open files on it may be used from any
// thread. Data objects and their bytes live under the label given at creation.
class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_Label(label) {}

    // The last release destroys the object and frees it under its label.
    void Release() { ThreadSharedObject::Release(m_Label); }

    // Locks the data and gives one contiguous pointer to the whole content (null
    // when empty); the lock is held until UnlockData.
    virtual bool LockData(void*& pointer) = 0;
    virtual void UnlockData(void* pointer) = 0;
    // Copies the bytes between position and the end, at most size; returns the count.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    // Returns the count written; content between the old end and position reads as zeros.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* data) = 0;
    // Bytes exposed by growing read as zeros.
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;

protected:
    ~MemoryFileData() override = default;

    Mutex m_Mutex;
    const MemoryLabel m_Label;
};

// Content as a list of equal blocks allocated on first write, so that growing
// never copies what was written. A block never written reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    static MultiBlocksMemoryFileData* Create(MemoryLabel label, uint64_t blockSize = kDefaultBlockSize);
    MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize);

    bool LockData(void*& pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

    // Whether the block at the index holds memory.
    bool IsBlockAllocated(uint64_t index);

protected:
    ~MultiBlocksMemoryFileData() override;

private:
    uint8_t* GetOrCreateBlock(uint64_t index);

    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size = 0;
};

// Content as one contiguous buffer: owned and grown on demand, or the caller's
// memory used in place (never grown past its capacity, never freed).
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With data: the content is the caller's size bytes (owned when takeOwnership,
    // then grown and freed under the label). Without data: an owned, empty buffer
    // of that capacity.
    static SingleBlockMemoryFileData* Create(MemoryLabel label, uint8_t* data, uint64_t size, bool takeOwnership);
    SingleBlockMemoryFileData(MemoryLabel label, uint8_t* data, uint64_t size, bool takeOwnership);

    bool LockData(void*& pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

protected:
    ~SingleBlockMemoryFileData() override;

private:
    void Grow(uint64_t capacity);
    void ZeroGapTo(uint64_t position);

    uint8_t* m_Data = nullptr;
    uint64_t m_Capacity = 0;
    uint64_t m_Size = 0;
    bool m_Owned = true;
};

// An open file.
class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile() = default;

    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t& read) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t& written) = 0;
    virtual bool Seek(int64_t offset, uint32_t origin) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() const = 0;
};

// An open memory file: one reference to its data, the open mode and a position.
class MemoryFile : public IFile
{
public:
    // Takes a new reference to data; null data gives the file an empty content of its own.
    MemoryFile(MemoryFileData* data, uint32_t mode);
    ~MemoryFile() override;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& read) override;
    bool Read(uint64_t size, void* buffer, uint64_t& read) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& written) override;
    bool Write(uint64_t size, const void* data, uint64_t& written) override;
    // From the end the offset is added to the size, as for the platform's streams.
    bool Seek(int64_t offset, uint32_t origin) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetSize() const override;

private:
    MemoryFileData* m_Data;
    uint32_t m_Mode;
    uint64_t m_Position = 0;
};
