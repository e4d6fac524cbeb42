// The bytes a sound is read from: a file through the system's or the
// record's file callbacks, a memory block, or a plain file.
#include "Platform/Audio/AudioKitInternal.h"

#include <cstdio>

namespace AudioKitDetail
{
namespace
{
// A window [offset, offset + length) of a file opened through callbacks; the
// callbacks keep one position, so every read seeks first.
class CallbackSource final : public ByteSource
{
public:
    // Takes over the open handle; the destructor hands it back through the close callback. The
    // window is empty until SetWindow runs, so a non-empty read before that reports the end of the
    // file.
    CallbackSource(AudioKitFileCloseCallback close, AudioKitFileReadCallback read, AudioKitFileSeekCallback seek,
                   void* handle, void* userData)
        : m_Close(close), m_Read(read), m_Seek(seek), m_Handle(handle), m_UserData(userData)
    {
    }
    ~CallbackSource() override
    {
        // OpenByteSource does not insist on a close callback, so it can be null here.
        if (m_Close != nullptr)
            m_Close(m_Handle, m_UserData);
    }

    AudioKitResult ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* read) override
    {
        *read = 0;
        if (position >= m_Length)
            return size == 0 ? kAudioKitOK : kAudioKitErrFileEOF;
        const uint64_t inside = std::min<uint64_t>(size, m_Length - position);
        const uint64_t absolute = m_Offset + position;
        // The seek callback takes an unsigned offset; a larger one would be cut by the cast below
        // and land in the wrong place.
        if (absolute > UINT32_MAX)
            return kAudioKitErrFileCouldNotSeek;
        // A read that starts where the last one stopped needs no seek.
        if (absolute != m_Position)
        {
            const AudioKitResult sought = m_Seek(m_Handle, static_cast<unsigned>(absolute), m_UserData);
            if (sought != kAudioKitOK)
                return sought;
            m_Position = absolute;
        }
        unsigned got = 0;
        AudioKitResult result = m_Read(m_Handle, buffer, static_cast<unsigned>(inside), &got, m_UserData);
        // A callback that reports more than it was asked for is held to the request, so *read
        // stays within the buffer.
        got = std::min<unsigned>(got, static_cast<unsigned>(inside));
        m_Position += got;
        *read = got;
        // Compared with size, not inside, so a read cut short by the window reports the end too,
        // with its bytes delivered. In a window of 100 bytes, 40 asked at 80 give *read = 20 and
        // kAudioKitErrFileEOF.
        if (result == kAudioKitOK && got < size)
            result = kAudioKitErrFileEOF;
        return result;
    }
    uint64_t Size() const override { return m_Length; }

    void SetWindow(uint64_t fileSize, uint64_t offset, uint64_t length)
    {
        // An offset past the end gives an empty window, and a length of 0 means up to the end of
        // the file. For a file of 1000 bytes, offset 200 and length 500 give [200, 700); length 0
        // gives [200, 1000).
        m_Offset = std::min(offset, fileSize);
        m_Length = fileSize - m_Offset;
        if (length != 0)
            m_Length = std::min(m_Length, length);
        // An unknown position: the first read seeks.
        m_Position = UINT64_MAX;
    }

private:
    AudioKitFileCloseCallback m_Close;
    AudioKitFileReadCallback m_Read;
    AudioKitFileSeekCallback m_Seek;
    void* m_Handle;
    void* m_UserData;
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = UINT64_MAX;
};

class MemorySource final : public ByteSource
{
public:
    // Keeps the pointer without copying, so the block must outlive the source.
    MemorySource(const uint8_t* data, uint64_t length) : m_Data(data), m_Length(length) {}

    AudioKitResult ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* read) override
    {
        *read = 0;
        if (position >= m_Length)
            return size == 0 ? kAudioKitOK : kAudioKitErrFileEOF;
        const unsigned got = static_cast<unsigned>(std::min<uint64_t>(size, m_Length - position));
        std::memcpy(buffer, m_Data + position, got);
        *read = got;
        return got < size ? kAudioKitErrFileEOF : kAudioKitOK;
    }
    uint64_t Size() const override { return m_Length; }

private:
    const uint8_t* m_Data;
    uint64_t m_Length;
};

class StdioSource final : public ByteSource
{
public:
    // Owns the file from here on and closes it when destroyed.
    StdioSource(FILE* file, uint64_t offset, uint64_t length) : m_File(file), m_Offset(offset), m_Length(length) {}
    ~StdioSource() override { std::fclose(m_File); }

    AudioKitResult ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* read) override
    {
        *read = 0;
        if (position >= m_Length)
            return size == 0 ? kAudioKitOK : kAudioKitErrFileEOF;
        const size_t inside = static_cast<size_t>(std::min<uint64_t>(size, m_Length - position));
        // Seeks on each read, so no position has to be tracked between calls.
        if (fseeko(m_File, static_cast<off_t>(m_Offset + position), SEEK_SET) != 0)
            return kAudioKitErrFileCouldNotSeek;
        const size_t got = std::fread(buffer, 1, inside, m_File);
        *read = static_cast<unsigned>(got);
        // A short read without the error flag is the end of the file and falls through to
        // kAudioKitErrFileEOF.
        if (got < inside && std::ferror(m_File))
            return kAudioKitErrFileBad;
        return got < size ? kAudioKitErrFileEOF : kAudioKitOK;
    }
    uint64_t Size() const override { return m_Length; }

private:
    FILE* m_File;
    uint64_t m_Offset;
    uint64_t m_Length;
};
} // namespace

AudioKitResult OpenByteSource(const OpenRequest& request, std::unique_ptr<ByteSource>& source)
{
    const AudioKitCreateSoundInfo& info = request.info;
    // Memory is tested first, so callbacks are not consulted for it. The name is then the address
    // of the block, and without a record there is no way to know its length.
    if (request.mode & kAudioKitOpenMemory)
    {
        if (request.name == nullptr || !request.hasInfo || info.length == 0)
            return kAudioKitErrInvalidParam;
        // Here length counts the whole block, offset included, while for files it counts from the
        // offset. Length 500 with offset 200 leaves 300 bytes; the clamp keeps the subtraction
        // below from wrapping.
        const uint64_t offset = std::min<uint64_t>(info.fileoffset, info.length);
        source = std::make_unique<MemorySource>(reinterpret_cast<const uint8_t*>(request.name) + offset,
                                                info.length - offset);
        return kAudioKitOK;
    }

    // The record's callbacks come first, then the system's; all four or none.
    AudioKitFileOpenCallback open = request.open;
    AudioKitFileCloseCallback close = request.close;
    AudioKitFileReadCallback read = request.read;
    AudioKitFileSeekCallback seek = request.seek;
    // The open callback gets the address of this and may set it; the later callbacks receive the
    // same value.
    void* userData = nullptr;
    // The record's close is not required, and it replaces the system's even when null, so
    // callbacks of the two sets are not mixed on one handle.
    if (request.hasInfo && info.useropen != nullptr && info.userread != nullptr && info.userseek != nullptr)
    {
        open = info.useropen;
        close = info.userclose;
        read = info.userread;
        seek = info.userseek;
    }
    if (open != nullptr && read != nullptr && seek != nullptr)
    {
        unsigned fileSize = 0;
        void* handle = nullptr;
        // On failure no CallbackSource exists yet, so the close callback is not called.
        const AudioKitResult opened = open(request.name, &fileSize, &handle, &userData);
        if (opened != kAudioKitOK)
            return opened;
        auto callbacks = std::make_unique<CallbackSource>(close, read, seek, handle, userData);
        callbacks->SetWindow(fileSize, request.hasInfo ? info.fileoffset : 0, request.hasInfo ? info.length : 0);
        source = std::move(callbacks);
        return kAudioKitOK;
    }

    if (request.name == nullptr)
        return kAudioKitErrInvalidParam;
    FILE* file = std::fopen(request.name, "rb");
    if (file == nullptr)
        return kAudioKitErrFileNotFound;
    fseeko(file, 0, SEEK_END);
    // ftello gives -1 on failure, which would become a huge size when cast to unsigned; held at 0
    // it makes an empty source.
    const uint64_t fileSize = static_cast<uint64_t>(std::max<off_t>(ftello(file), 0));
    const uint64_t offset = std::min<uint64_t>(request.hasInfo ? info.fileoffset : 0, fileSize);
    uint64_t length = fileSize - offset;
    if (request.hasInfo && info.length != 0)
        length = std::min<uint64_t>(length, info.length);
    source = std::make_unique<StdioSource>(file, offset, length);
    return kAudioKitOK;
}
} // namespace AudioKitDetail
