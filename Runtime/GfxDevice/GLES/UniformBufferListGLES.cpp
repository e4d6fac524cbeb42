/*
 * Keeps a CPU copy of each registered uniform buffer, so that constants can be written piecemeal
 * and sent once. Register creates a record, Find turns a name and size into its index, Write
 * changes the copy and marks it dirty, and Upload sends dirty copies and binds the records that
 * have a bind point.
 */
#include "Runtime/GfxDevice/GLES/UniformBufferListGLES.h"

#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"

#include <algorithm>
#include <cstring>

void UniformBufferListGLES::Register(GLDispatchGLES& dispatch, int nameID, int size)
{
    const uint64_t key = Key(nameID, size);
    if (size <= 0 || std::find(m_Keys.begin(), m_Keys.end(), key) != m_Keys.end())
        return;
    Record record;
    record.data = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    record.size = size;
    dispatch.gl.glGenBuffers(1, &record.name);
    const GLenum target = dispatch.BindBuffer(record.name, kGLBufferUniform);
    dispatch.gl.glBufferData(target, size, nullptr, GL_DYNAMIC_DRAW);
    m_Keys.push_back(key);
    m_Records.push_back(std::move(record));
}

int UniformBufferListGLES::Find(int nameID, int bindPoint, int size)
{
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), Key(nameID, size));
    if (found == m_Keys.end())
        return -1;
    const int index = static_cast<int>(found - m_Keys.begin());
    // A negative bind point looks the record up and leaves its binding as it was.
    if (bindPoint >= 0)
        m_Records[index].bindPoint = bindPoint;
    return index;
}

void UniformBufferListGLES::Write(int index, int offset, const void* data, int length)
{
    Record& record = m_Records[index];
    // Comparing with size - offset avoids overflow in offset + length: of 64 bytes, a write at 48
    // may take 16, and one of 17 is dropped.
    if (offset < 0 || length < 0 || offset > record.size || length > record.size - offset)
        return;
    uint8_t* destination = record.data.get() + offset;
    if (std::memcmp(destination, data, static_cast<size_t>(length)) == 0)
        return;
    std::memcpy(destination, data, static_cast<size_t>(length));
    record.dirty = true;
}

void UniformBufferListGLES::Upload(GLDispatchGLES& dispatch)
{
    for (Record& record : m_Records)
    {
        if (record.dirty)
        {
            const GLenum target = dispatch.BindBuffer(record.name, kGLBufferCopyWrite);
            dispatch.gl.glBufferSubData(target, 0, record.size, record.data.get());
            record.dirty = false;
        }
        if (record.bindPoint >= 0)
            dispatch.BindBufferBase(kGLBufferUniform, record.bindPoint, record.name);
    }
}

void UniformBufferListGLES::Clear(GLDispatchGLES& dispatch)
{
    for (Record& record : m_Records)
        dispatch.DeleteBuffer(&record.name);
    // Both arrays are emptied together, as a position in m_Keys addresses m_Records; indexes
    // handed out by Find end here.
    m_Records.clear();
    m_Keys.clear();
}
