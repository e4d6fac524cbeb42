/*
 * Keeps its elements in one contiguous block described by a pointer, a size and a capacity whose
 * top bit marks borrowed memory. Appending fills spare capacity first; when there is none, a
 * larger block is allocated under the array's label and adopt() moves the elements over and clears
 * the borrowed mark. Destruction and move assignment go through release(), which frees the block
 * only if the array owns it. Growth replaces the block, so pointers, references and iterators into
 * the array do not survive it.
 */
#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The engine's growable array: std::vector's shape over a memory label. It can
// also look at memory it does not own (assign_external); growing past that
// memory copies the elements into an owned block under the array's label.
template<class T>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
    explicit dynamic_array(size_t count, MemoryLabel label = kMemDynamicArray) : m_Label(label) { resize(count); }
    dynamic_array(size_t count, const T& value, MemoryLabel label = kMemDynamicArray) : m_Label(label)
    {
        resize(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemoryLabel label = kMemDynamicArray) : m_Label(label)
    {
        assign(values.begin(), values.end());
    }
    // A braced memory label names the array's label whatever the element type;
    // otherwise dynamic_array<int>{kMemManager} would hold the label's value as
    // its one element. An array of labels keeps the element meaning.
    template<class Label,
             std::enable_if_t<std::is_same_v<Label, MemoryLabel> && !std::is_same_v<T, MemoryLabel>, int> = 0>
    dynamic_array(std::initializer_list<Label> label) : m_Label(*label.begin())
    {
    }
    // The copy takes the source's label but owns its storage, even when the source only borrows.
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : m_Label(other.m_Label) { steal(other); }
    ~dynamic_array() { release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        // assign() clears before it copies, so self-assignment would destroy the elements it is
        // about to read. The label of the assigned-to array stays.
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    // Takes over the other array's block together with the label it was allocated under.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            // Must come before the label changes: the old block is freed under the label it was
            // allocated with.
            release();
            m_Label = other.m_Label;
            steal(other);
        }
        return *this;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kBorrowedBit; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kBorrowedBit) == 0; }
    MemoryLabel get_memory_label() const { return m_Label; }

    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    // Needs a non-empty array; with m_Size 0 the index wraps to the largest size_t.
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    // Never shrinks, and allocates exactly `count` rather than doubling. A borrowing array that
    // has to grow here owns its storage afterwards.
    void reserve(size_t count)
    {
        if (count > capacity())
            reallocate(count);
    }

    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size < capacity())
            return *::new (static_cast<void*>(m_Data + m_Size++)) T(std::forward<Args>(args)...);
        // Construct into the new block first: an argument may refer to an element.
        T* block = allocate(grown_capacity());
        ::new (static_cast<void*>(block + m_Size)) T(std::forward<Args>(args)...);
        // grown_capacity() still gives the value used for the allocation, as m_Capacity changes
        // only inside adopt(). The new element already sits at index m_Size and is counted on the
        // next line.
        adopt(block, grown_capacity());
        return m_Data[m_Size++];
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Needs a non-empty array, as the size is lowered without a check.
    void pop_back() { std::destroy_at(m_Data + --m_Size); }

    void resize(size_t count)
    {
        // T() value-initializes, so added numbers and pointers start at zero.
        resize_with(count, [](T* slot) { ::new (static_cast<void*>(slot)) T(); });
    }
    void resize(size_t count, const T& value)
    {
        // Growing retires the old block before the new slots are built, so a value that lives in
        // the array is copied out first. Within capacity nothing moves and the reference stays
        // good.
        if (count > capacity() && &value >= begin() && &value < end())
        {
            const T copy = value;
            resize(count, copy);
            return;
        }
        resize_with(count, [&value](T* slot) { ::new (static_cast<void*>(slot)) T(value); });
    }

    void clear()
    {
        std::destroy(begin(), end());
        m_Size = 0;
    }

    template<class InputIterator>
    void assign(InputIterator first, InputIterator last)
    {
        clear();
        reserve(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            ::new (static_cast<void*>(m_Data + m_Size++)) T(*first);
    }

    // Looks at [first, last) without owning it; the memory must outlive the use.
    void assign_external(T* first, T* last)
    {
        release();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        // Capacity equals size, so the next append finds no room and goes to an owned block: 3
        // borrowed elements grow to a capacity of 6.
        m_Capacity = m_Size | kBorrowedBit;
    }

    // Copies borrowed elements into storage of the array's own label, so
    // that later changes never write into the borrowed memory.
    void make_owned()
    {
        if (owns_data())
            return;
        if (m_Size == 0)
        {
            release();
            return;
        }
        T* block = allocate(m_Size);
        std::uninitialized_copy(begin(), end(), block);
        m_Data = block;
        // Storing the plain size drops the borrowed mark.
        m_Capacity = m_Size;
    }

    iterator insert(const_iterator position, const T& value)
    {
        // Kept as an index because emplace_back may replace the block and leave `position`
        // dangling.
        const size_t index = static_cast<size_t>(position - begin());
        emplace_back(value);
        // Appended last, then rotated into place: X inserted at index 1 of A B C gives A B C X,
        // then A X B C.
        std::rotate(begin() + index, end() - 1, end());
        return begin() + index;
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }

    iterator erase(const_iterator first, const_iterator last)
    {
        const size_t index = static_cast<size_t>(first - begin());
        const size_t count = static_cast<size_t>(last - first);
        // Later elements slide down over the gap and the vacated tail is destroyed: erasing index
        // 1 of A B C D leaves A C D and one moved-from slot to destroy.
        std::move(begin() + index + count, end(), begin() + index);
        std::destroy(end() - count, end());
        m_Size -= count;
        return begin() + index;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        // Labels travel with the blocks, so each is still freed under its own.
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    // The top bit of size_t, so a real capacity must stay below it.
    static constexpr size_t kBorrowedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    size_t grown_capacity() const { return capacity() == 0 ? 1 : capacity() * 2; }

    T* allocate(size_t count)
    {
        return static_cast<T*>(AllocateRequired(ArrayBytes(count, sizeof(T)), static_cast<int>(alignof(T)), m_Label));
    }

    // Moves the elements into `block` and makes it the array's storage.
    void adopt(T* block, size_t newCapacity)
    {
        std::uninitialized_move(begin(), end(), block);
        T* old = m_Data;
        // Read before m_Capacity is overwritten, because the borrowed mark lives there.
        const bool owned = owns_data();
        std::destroy(begin(), end());
        if (owned)
            FreeWithLabel(old, m_Label);
        m_Data = block;
        m_Capacity = newCapacity;
    }

    void reallocate(size_t newCapacity) { adopt(allocate(newCapacity), newCapacity); }

    template<class Construct>
    void resize_with(size_t count, Construct construct)
    {
        if (count < m_Size)
        {
            std::destroy(begin() + count, end());
            m_Size = count;
            return;
        }
        reserve(count);
        while (m_Size < count)
            construct(m_Data + m_Size++);
    }

    void release()
    {
        if (owns_data())
        {
            std::destroy(begin(), end());
            FreeWithLabel(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Overwrites the members without freeing, so the array must hold no block by now: the move
    // constructor starts empty and move assignment releases first. The borrowed mark travels
    // inside m_Capacity.
    void steal(dynamic_array& other)
    {
        m_Data = std::exchange(other.m_Data, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
        m_Capacity = std::exchange(other.m_Capacity, 0);
    }

    T* m_Data = nullptr;
    MemoryLabel m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
