// Finding a sound's format and decoding it: our bank container, WAV and raw
// PCM here, Ogg Vorbis through libvorbisfile, MPEG audio through libmpg123
// and tracker modules through libopenmpt. Every count read from the bytes is
// bounded by the bytes that remain.
#include "Platform/Audio/AudioKitInternal.h"

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>

namespace AudioKitDetail
{
namespace
{
// Module files are read whole; none larger is taken.
constexpr uint64_t kMaxModuleBytes = 64ull << 20;
// Shared by the bank, WAV, raw and Vorbis checks. At 4 bytes per sample it holds a PCM frame to
// 128 bytes.
constexpr int kMaxChannels = 32;
// The bank and WAV paths cast a 32-bit rate to int before testing it. A value above INT32_MAX
// turns negative there and fails the "below 1" half of the test.
constexpr int kMaxRate = 768000;

uint32_t ReadU32(const uint8_t* p)
{
    // The top byte is widened to unsigned before its shift, because as an int it could run into
    // the sign bit. The bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads exactly size bytes or fails.
bool ReadExactly(ByteSource& source, uint64_t position, void* buffer, unsigned size)
{
    unsigned got = 0;
    // The result code is dropped and the count alone decides, so a source that is not ready yet
    // and one that has ended both come back as false.
    source.ReadAt(position, buffer, size, &got);
    return got == size;
}

// ---- PCM over a byte window --------------------------------------------------

class PCMDecoder final : public Decoder
{
public:
    // The caller must pass a format and channel count with a nonzero frame size, since Read
    // divides by it. A frame count of UINT64_MAX means the length is unknown.
    PCMDecoder(std::shared_ptr<ByteSource> source, uint64_t offset, AudioKitSoundFormat format, int channels, int rate,
               uint64_t frames)
        : m_Source(std::move(source)), m_Offset(offset), m_Format(format),
          m_FrameBytes(AudioKitBytesPerSample(format) * channels)
    {
        m_Channels = channels;
        m_Rate = rate;
        m_Frames = frames;
    }

    int Read(float* out, int frames) override
    {
        m_NotReady = false;
        // Seek and Read both keep m_Position at or below a known m_Frames, so this subtraction
        // cannot wrap.
        const uint64_t left = m_Frames == UINT64_MAX ? UINT64_MAX : m_Frames - m_Position;
        frames = static_cast<int>(std::min<uint64_t>(frames, left));
        if (frames <= 0)
            return 0;
        const unsigned want = static_cast<unsigned>(frames) * m_FrameBytes;
        // The buffer only grows, so repeated reads of the same size do not allocate again.
        if (m_Bytes.size() < want)
            m_Bytes.resize(want);
        unsigned got = 0;
        const AudioKitResult result =
            m_Source->ReadAt(m_Offset + m_Position * m_FrameBytes, m_Bytes.data(), want, &got);
        // Only whole frames count. If 10 bytes arrive for 4-byte frames, 2 frames are returned,
        // and the 2 bytes left over are read again next time because m_Position moves by whole
        // frames.
        const int whole = static_cast<int>(got / m_FrameBytes);
        // Not ready is reported only when nothing could be delivered. With some frames in hand
        // they are returned first, and the next call meets the gap.
        if (whole == 0 && result == kAudioKitErrNotReady)
            m_NotReady = true;
        ConvertPCM(m_Bytes.data(), m_Format, static_cast<size_t>(whole) * m_Channels, out);
        m_Position += whole;
        return whole;
    }

    bool Seek(uint64_t frame) override
    {
        // Seeking to exactly m_Frames is allowed, and the next Read then returns 0. The source is
        // not touched here, so missing data shows up in Read and not in Seek.
        if (m_Frames != UINT64_MAX && frame > m_Frames)
            return false;
        m_Position = frame;
        return true;
    }

private:
    std::shared_ptr<ByteSource> m_Source;
    uint64_t m_Offset;
    AudioKitSoundFormat m_Format;
    unsigned m_FrameBytes;
    // Counted in frames from m_Offset, not in bytes from the start of the source.
    uint64_t m_Position = 0;
    std::vector<uint8_t> m_Bytes;
};

// ---- User-fed sounds ------------------------------------------------------------

class UserDecoder final : public Decoder
{
public:
    // Takes the callbacks, format and length from the creation info. The sound pointer is only
    // handed back to the callbacks and is not released here. Format and channels must give a
    // nonzero frame size, because the length is divided by it.
    UserDecoder(AudioKitSound* sound, const AudioKitCreateSoundInfo& info)
        : m_Sound(sound), m_Read(info.pcmreadcallback), m_SetPosition(info.pcmsetposcallback), m_Format(info.format),
          m_FrameBytes(AudioKitBytesPerSample(info.format) * info.numchannels)
    {
        m_Channels = info.numchannels;
        m_Rate = info.defaultfrequency;
        // The length is given in bytes, with 0xFFFFFFFF for an endless sound. For 16-bit stereo,
        // 176400 bytes make 176400 / 4 = 44100 frames.
        m_Frames = info.length == 0xFFFFFFFFu ? UINT64_MAX : info.length / m_FrameBytes;
    }

    int Read(float* out, int frames) override
    {
        m_NotReady = false;
        const uint64_t left = m_Frames == UINT64_MAX ? UINT64_MAX : m_Frames - m_Position;
        frames = static_cast<int>(std::min<uint64_t>(frames, left));
        if (frames <= 0)
            return 0;
        const unsigned want = static_cast<unsigned>(frames) * m_FrameBytes;
        // Cleared on every call, so bytes the callback leaves unwritten are zero and not samples
        // from the previous block.
        m_Bytes.assign(want, 0);
        // The callback reports no byte count, so success is taken to mean that the whole request
        // was filled, and the position moves on by all of it.
        const AudioKitResult result = m_Read(m_Sound, m_Bytes.data(), want);
        if (result == kAudioKitErrNotReady)
        {
            // The position is left alone, so the next Read asks the callback for the same frames
            // again.
            m_NotReady = true;
            return 0;
        }
        // Any other failure ends the sound.
        if (result != kAudioKitOK)
            return 0;
        ConvertPCM(m_Bytes.data(), m_Format, static_cast<size_t>(frames) * m_Channels, out);
        m_Position += frames;
        return frames;
    }

    // The feeder's answer decides: not ready keeps the position for a retry.
    bool Seek(uint64_t frame) override
    {
        m_NotReady = false;
        // The callback takes the position as a 32-bit unsigned value, and a larger frame would be
        // cut to a wrong one.
        if (frame > UINT32_MAX)
            return false;
        // Without a position callback only the frame counter moves, and the feeder is not told.
        if (m_SetPosition != nullptr)
        {
            const AudioKitResult result = m_SetPosition(m_Sound, 0, static_cast<unsigned>(frame), kAudioKitTimeUnitPCM);
            // With a false return, m_NotReady tells the caller which case it is: set means try
            // again later, clear means the frame was out of range.
            m_NotReady = result == kAudioKitErrNotReady;
            if (m_NotReady)
                return false;
        }
        m_Position = frame;
        return true;
    }

private:
    AudioKitSound* m_Sound;
    AudioKitPCMReadCallback m_Read;
    AudioKitPCMSetPositionCallback m_SetPosition;
    AudioKitSoundFormat m_Format;
    unsigned m_FrameBytes;
    uint64_t m_Position = 0;
    std::vector<uint8_t> m_Bytes;
};

// ---- Ogg Vorbis -----------------------------------------------------------------

class VorbisDecoder final : public Decoder
{
public:
    // Construction does no reading. Open must succeed before Read or Seek is called, since both
    // work on m_File.
    explicit VorbisDecoder(std::shared_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~VorbisDecoder() override
    {
        // ov_clear may only run on a file that was opened. When ov_open_callbacks fails, the
        // library has already cleaned up the structure itself.
        if (m_Open)
            ov_clear(&m_File);
    }

    bool Open()
    {
        // The close callback is null because the source belongs to m_Source and is released with
        // it, not by libvorbisfile.
        const ov_callbacks callbacks = {&ReadBytes, &SeekBytes, nullptr, &TellBytes};
        if (ov_open_callbacks(this, &m_File, nullptr, 0, callbacks) != 0)
            return false;
        // Set before the format checks, so that a stream refused below is still cleared by the
        // destructor.
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->channels > kMaxChannels || info->rate < 1 ||
            info->rate > kMaxRate)
            return false;
        m_Channels = info->channels;
        m_Rate = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        // ov_pcm_total answers with a negative value when it cannot tell the length, for example
        // on a stream that cannot be seeked.
        m_Frames = total >= 0 ? static_cast<uint64_t>(total) : UINT64_MAX;
        return true;
    }

    int Read(float* out, int frames) override
    {
        m_NotReady = false;
        int done = 0;
        // A corrupt stream may keep answering holes; a bounded number of them ends it.
        int holes = 0;
        while (done < frames && holes < 8)
        {
            float** pcm = nullptr;
            int section = 0;
            // The library returns frames per channel, at most as many as asked for and often
            // fewer, hence the loop. The pcm arrays belong to the library and are copied out
            // before the next call.
            const long got = ov_read_float(&m_File, &pcm, frames - done, &section);
            if (got == OV_HOLE)
            {
                ++holes;
                continue;
            }
            // Zero is the end of the stream and a negative value an error. Either way the frames
            // gathered so far are still returned.
            if (got <= 0)
                break;
            // A chained stream may change its layout; only the first one's is played.
            const vorbis_info* info = ov_info(&m_File, section);
            // pcm holds only as many channel pointers as the current section has, so this bound
            // keeps the copy inside it. If a stereo stream continues with a mono section, the left
            // channel gets the samples and the right one gets 0.
            const int channels = info != nullptr ? std::min(info->channels, m_Channels) : 0;
            for (long f = 0; f < got; ++f)
                for (int c = 0; c < m_Channels; ++c)
                    out[(done + f) * m_Channels + c] = c < channels ? pcm[c][f] : 0.0f;
            done += static_cast<int>(got);
        }
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        // libvorbisfile takes a signed position, so a frame above INT64_MAX would turn negative in
        // the cast.
        return frame <= INT64_MAX && ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    static size_t ReadBytes(void* buffer, size_t size, size_t count, void* self)
    {
        auto* decoder = static_cast<VorbisDecoder*>(self);
        // ReadAt takes an unsigned count, so a larger request is capped. As with fread, a short
        // answer is allowed.
        const size_t bytes = std::min<size_t>(size * count, UINT32_MAX);
        unsigned got = 0;
        decoder->m_Source->ReadAt(decoder->m_Position, buffer, static_cast<unsigned>(bytes), &got);
        decoder->m_Position += got;
        // libvorbisfile expects the number of items, as from fread, and not the number of bytes.
        // The test avoids dividing by a zero item size.
        return size == 0 ? 0 : got / size;
    }
    static int SeekBytes(void* self, ogg_int64_t offset, int whence)
    {
        auto* decoder = static_cast<VorbisDecoder*>(self);
        const int64_t size = static_cast<int64_t>(decoder->m_Source->Size());
        int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(decoder->m_Position) : size;
        // Limiting the offset to the source's size first keeps base + offset from overflowing.
        // With 1000 bytes and the position at 400, a move by -500 passes this test but gives -100
        // and is refused below.
        if (offset > size || offset < -size)
            return -1;
        const int64_t position = base + offset;
        if (position < 0 || position > size)
            return -1;
        decoder->m_Position = static_cast<uint64_t>(position);
        // Zero means success, as with fseek. The MPEG counterpart has to return the new position
        // instead.
        return 0;
    }
    // libvorbisfile learns the size of the source by seeking to its end and then asking here.
    static long TellBytes(void* self) { return static_cast<long>(static_cast<VorbisDecoder*>(self)->m_Position); }

    std::shared_ptr<ByteSource> m_Source;
    uint64_t m_Position = 0;
    OggVorbis_File m_File{};
    bool m_Open = false;
};

// ---- MPEG audio -------------------------------------------------------------------

class MPEGDecoder final : public Decoder
{
public:
    explicit MPEGDecoder(std::shared_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~MPEGDecoder() override
    {
        if (m_Handle != nullptr)
        {
            // The stream is closed before the handle that holds it is deleted. The destructor also
            // covers every early return in Open, because m_Handle is set as soon as it exists.
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    bool Open(bool search)
    {
        // A static local, so the library is set up once for the whole process and every later
        // decoder sees the same result.
        static const int initialized = mpg123_init();
        if (initialized != MPG123_OK)
            return false;
        m_Handle = mpg123_new(nullptr, nullptr);
        if (m_Handle == nullptr)
            return false;
        mpg123_param(m_Handle, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
        // The number of bytes the library may skip while looking for a valid frame. The search
        // flag raises it from 2048 to 65536, so more leading junk is tolerated at the price of
        // reading further.
        mpg123_param(m_Handle, MPG123_RESYNC_LIMIT, search ? 65536 : 2048, 0);
        // Clears the library's default output formats, so that only the float ones added below at
        // the nine MPEG sample rates can be chosen. Read depends on getting floats.
        mpg123_format_none(m_Handle);
        for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            mpg123_format(m_Handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // The callbacks must be in place before the handle is opened. The decoder itself is the
        // I/O handle, so it must stay at the same address for as long as m_Handle lives.
        if (mpg123_replace_reader_handle(m_Handle, &ReadBytes, &SeekBytes, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_Handle, this) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // This makes the library read up to the first frame, so it is also the real test that the
        // bytes are MPEG audio.
        if (mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
            channels > 2)
            return false;
        // The format is fixed from here on.
        mpg123_format_none(m_Handle);
        // Allowing just this one format keeps m_Rate and m_Channels valid for everything Read
        // delivers afterwards.
        mpg123_format(m_Handle, rate, channels, MPG123_ENC_FLOAT_32);
        m_Rate = static_cast<int>(rate);
        m_Channels = channels;
        const off_t length = mpg123_length(m_Handle);
        // The length may be an estimate when the stream does not state it. Zero or an error
        // becomes unknown.
        m_Frames = length > 0 ? static_cast<uint64_t>(length) : UINT64_MAX;
        return true;
    }

    int Read(float* out, int frames) override
    {
        m_NotReady = false;
        size_t done = 0;
        // mpg123 counts in bytes: 1024 stereo frames are 1024 * 2 * 4 = 8192. The sum is turned
        // back into frames on return.
        const size_t want = static_cast<size_t>(frames) * m_Channels * sizeof(float);
        while (done < want)
        {
            size_t got = 0;
            const int result = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out) + done, want - done, &got);
            // Added before the result is checked, because a call can deliver bytes together with a
            // code that ends the loop.
            done += got;
            // This code announces a format and is not a failure, so reading goes on even if no
            // bytes came with it.
            if (result == MPG123_NEW_FORMAT)
                continue;
            if (result != MPG123_OK || got == 0)
                break;
        }
        return static_cast<int>(done / (m_Channels * sizeof(float)));
    }

    bool Seek(uint64_t frame) override
    {
        // The limit keeps the frame within off_t even where that type has 32 bits. At 44100 Hz it
        // is reached after about 13.5 hours.
        return frame <= INT32_MAX && mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

private:
    static ssize_t ReadBytes(void* self, void* buffer, size_t size)
    {
        auto* decoder = static_cast<MPEGDecoder*>(self);
        unsigned got = 0;
        // One call reads at most 1 MiB, which also fits ReadAt's unsigned count. A short count is
        // a normal answer, and the library asks again for the rest.
        decoder->m_Source->ReadAt(decoder->m_Position, buffer, static_cast<unsigned>(std::min<size_t>(size, 1 << 20)),
                                  &got);
        decoder->m_Position += got;
        return got;
    }
    static off_t SeekBytes(void* self, off_t offset, int whence)
    {
        auto* decoder = static_cast<MPEGDecoder*>(self);
        const int64_t size = static_cast<int64_t>(decoder->m_Source->Size());
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(decoder->m_Position)
                                                  : size;
        if (offset > size || offset < -size)
            return -1;
        const int64_t position = base + offset;
        if (position < 0 || position > size)
            return -1;
        decoder->m_Position = static_cast<uint64_t>(position);
        // mpg123 expects the new absolute position, as from lseek, where libvorbisfile only wants
        // 0.
        return static_cast<off_t>(position);
    }

    std::shared_ptr<ByteSource> m_Source;
    uint64_t m_Position = 0;
    mpg123_handle* m_Handle = nullptr;
};

// ---- Tracker modules ------------------------------------------------------------------

void SilentModuleLog(const char*, void*) {}

// Renders a module with libopenmpt. Each decoder loads its own module, so several can play the
// same shared bytes at different positions.
class ModuleDecoder final : public Decoder
{
public:
    // The output is float stereo whatever the module holds, at the rate given here, since
    // libopenmpt mixes to the rate it is asked for.
    ModuleDecoder(std::shared_ptr<std::vector<uint8_t>> bytes, int rate) : m_Bytes(std::move(bytes))
    {
        m_Channels = 2;
        m_Rate = rate;
    }
    ~ModuleDecoder() override
    {
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }

    bool Open(bool loop)
    {
        m_Module = openmpt_module_create_from_memory2(m_Bytes->data(), m_Bytes->size(), &SilentModuleLog, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr);
        if (m_Module == nullptr)
            return false;
        // A repeat count of -1 plays forever and 0 plays once.
        openmpt_module_set_repeat_count(m_Module, loop ? -1 : 0);
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        // The negated test also catches a duration that is not a number. Looping, and durations
        // above 86400 seconds (one day), count as unknown length. Otherwise 125.5 seconds at 48000
        // Hz give 6024000 frames.
        m_Frames = loop || !(seconds > 0) || seconds > 86400 ? UINT64_MAX : static_cast<uint64_t>(seconds * m_Rate);
        return true;
    }

    int Read(float* out, int frames) override
    {
        m_NotReady = false;
        // libopenmpt returns 0 once a module that does not repeat has ended, which is how the end
        // reaches the caller.
        return static_cast<int>(openmpt_module_read_interleaved_float_stereo(m_Module, m_Rate, frames, out));
    }

    void SetLoop(bool loop) override { openmpt_module_set_repeat_count(m_Module, loop ? -1 : 0); }

    bool Seek(uint64_t frame) override
    {
        // The library positions by time, so frame 72000 at 48000 Hz becomes 1.5 seconds. Where it
        // lands is approximate, and the call always reports success.
        openmpt_module_set_position_seconds(m_Module, static_cast<double>(frame) / m_Rate);
        return true;
    }

    std::string Type() const
    {
        const char* type = openmpt_module_get_metadata(m_Module, "type");
        std::string text = type != nullptr ? type : "";
        // The string was allocated by libopenmpt and must go back through its own function, after
        // the copy has been made.
        openmpt_free_string(type);
        return text;
    }

private:
    std::shared_ptr<std::vector<uint8_t>> m_Bytes;
    openmpt_module* m_Module = nullptr;
};

// ---- Finding the format -------------------------------------------------------------------

bool IsBank(const uint8_t* head, unsigned size)
{
    return size >= 4 && std::memcmp(head, AudioKitBank::kMagic, 4) == 0;
}

bool IsWAV(const uint8_t* head, unsigned size)
{
    // Bytes 4 to 7 hold the RIFF size, which is not checked. OpenWAV goes by the source's real
    // size instead.
    return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool IsOgg(const uint8_t* head, unsigned size)
{
    return size >= 4 && std::memcmp(head, "OggS", 4) == 0;
}

// A tag, or a frame header within the first bytes (further with the search flag).
bool LooksLikeMPEG(const uint8_t* head, unsigned size, bool search)
{
    // An ID3 tag stands before the audio, so the first frame may lie well beyond these bytes.
    // Finding it is left to the library.
    if (size >= 3 && std::memcmp(head, "ID3", 3) == 0)
        return true;
    // Without the search flag only the first four offsets are tried. The loop also stops one byte
    // short of the end because each test looks at two bytes.
    const unsigned limit = search ? size : std::min(size, 4u);
    for (unsigned i = 0; i < limit && i + 1 < size; ++i)
    {
        // A frame header starts with 11 set bits, and its layer field must not be 0. FF FB passes,
        // as its layer bits are 01. FF F1, as in AAC's ADTS streams, has layer bits 00 and is
        // passed over.
        if (head[i] == 0xFF && (head[i + 1] & 0xE0) == 0xE0 && ((head[i + 1] >> 1) & 3) != 0)
            return true;
    }
    return false;
}

// Checks the table and lists its sub-sounds, but creates no decoder. If an entry is bad, those
// before it stay in opened, so the list counts only when the result is kAudioKitOK.
AudioKitResult OpenBank(ByteSource& source, OpenedBytes& opened)
{
    uint8_t header[AudioKitBank::kHeaderSize];
    if (!ReadExactly(source, 0, header, AudioKitBank::kHeaderSize) || !IsBank(header, AudioKitBank::kHeaderSize) ||
        ReadU32(header + 4) != AudioKitBank::kVersion)
        return kAudioKitErrFormat;
    const uint64_t size = source.Size();
    const uint64_t count = ReadU32(header + 8);
    // Dividing the space left avoids trusting the count in a product. The header was read in full,
    // so size is at least 16 and the subtraction cannot wrap. A 1000-byte bank has room for (1000
    // - 16) / 32 = 30 entries.
    if (count > (size - AudioKitBank::kHeaderSize) / AudioKitBank::kEntrySize)
        return kAudioKitErrFormat;
    opened.type = kAudioKitSoundTypeBank;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint8_t entry[AudioKitBank::kEntrySize];
        if (!ReadExactly(source, AudioKitBank::kHeaderSize + i * AudioKitBank::kEntrySize, entry,
                         AudioKitBank::kEntrySize))
            return kAudioKitErrFormat;
        SubSoundInfo sub{};
        sub.format = static_cast<AudioKitSoundFormat>(ReadU32(entry));
        sub.channels = static_cast<int>(ReadU32(entry + 4));
        sub.rate = static_cast<int>(ReadU32(entry + 8));
        sub.frames = ReadU32(entry + 12);
        sub.loopStart = ReadU32(entry + 16);
        sub.loopEnd = ReadU32(entry + 20);
        sub.dataOffset = ReadU32(entry + 24);
        const uint64_t dataSize = ReadU32(entry + 28);
        const int sampleBytes = AudioKitBytesPerSample(sub.format);
        // The byte size must match the frames exactly: 22050 frames of 16-bit stereo need 88200.
        // The offset is compared with size before it is subtracted, so size - sub.dataOffset
        // cannot wrap. Channels or rates that became negative in the casts fail the lower bounds.
        if (sampleBytes == 0 || sub.channels < 1 || sub.channels > kMaxChannels || sub.rate < 1 ||
            sub.rate > kMaxRate || dataSize != sub.frames * sub.channels * sampleBytes || sub.dataOffset > size ||
            dataSize > size - sub.dataOffset || sub.loopStart > sub.frames || sub.loopEnd > sub.frames)
            return kAudioKitErrFormat;
        opened.subSounds.push_back(sub);
    }
    return kAudioKitOK;
}

AudioKitResult OpenWAV(const std::shared_ptr<ByteSource>& source, OpenedBytes& opened)
{
    const uint64_t size = source->Size();
    // The chunks start after "RIFF", the size and "WAVE", 12 bytes in all.
    uint64_t position = 12;
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool haveFormat = false;
    while (position + 8 <= size)
    {
        uint8_t chunk[8];
        if (!ReadExactly(*source, position, chunk, 8))
            return kAudioKitErrFormat;
        const uint64_t chunkSize = ReadU32(chunk + 4);
        const uint64_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            uint8_t fmt[40] = {};
            // The bit depth sits in bytes 14 and 15, so a shorter chunk cannot describe the
            // samples. Longer ones are read up to 40 bytes, and the rest is skipped with the
            // chunk.
            if (chunkSize < 16 || chunkSize > size - body ||
                !ReadExactly(*source, body, fmt, static_cast<unsigned>(std::min<uint64_t>(chunkSize, 40))))
                return kAudioKitErrFormat;
            formatTag = ReadU16(fmt);
            channels = ReadU16(fmt + 2);
            rate = static_cast<int>(ReadU32(fmt + 4));
            bits = ReadU16(fmt + 14);
            // The extensible form names its real format in the sub-format's first two bytes.
            if (formatTag == 0xFFFE && chunkSize >= 26)
                formatTag = ReadU16(fmt + 24);
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // The format chunk must come before the data, since playback is set up right here and
            // the walk ends at the first data chunk.
            if (!haveFormat || channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxRate)
                return kAudioKitErrFormat;
            AudioKitSoundFormat format = kAudioKitFormatNone;
            // Tag 1 is integer PCM and tag 3 is float. Any other tag or bit depth leaves the
            // format at none and is refused.
            if (formatTag == 1)
                format = bits == 8    ? kAudioKitFormatPCM8
                         : bits == 16 ? kAudioKitFormatPCM16
                         : bits == 24 ? kAudioKitFormatPCM24
                         : bits == 32 ? kAudioKitFormatPCM32
                                      : kAudioKitFormatNone;
            else if (formatTag == 3 && bits == 32)
                format = kAudioKitFormatPCMFloat;
            if (format == kAudioKitFormatNone)
                return kAudioKitErrFormat;
            // A data chunk longer than the file ends with the file.
            const uint64_t dataSize = std::min(chunkSize, size - body);
            // A partial last frame is dropped: 1001 bytes of 16-bit stereo give 250 frames.
            const uint64_t frames = dataSize / (AudioKitBytesPerSample(format) * channels);
            opened.type = kAudioKitSoundTypeWAV;
            opened.format = format;
            opened.decoder = CreatePCMDecoder(source, body, format, channels, rate, frames);
            return kAudioKitOK;
        }
        // RIFF chunks are padded to an even length, and the pad byte is not part of the size. A
        // 5-byte chunk with its body at 44 puts the next one at 50.
        position = body + chunkSize + (chunkSize & 1);
    }
    return kAudioKitErrFormat;
}

AudioKitResult OpenModule(ByteSource& source, AudioKitSoundType suggested, OpenedBytes& opened)
{
    const uint64_t size = source.Size();
    // The limit also makes the later casts of size to unsigned lossless.
    if (size == 0 || size > kMaxModuleBytes)
        return kAudioKitErrFormat;
    std::vector<uint8_t> probe(std::min<uint64_t>(size, openmpt_probe_file_header_get_recommended_size()));
    unsigned probeSize = 0;
    source.ReadAt(0, probe.data(), static_cast<unsigned>(probe.size()), &probeSize);
    // The probe looks at the start only, so most foreign files are turned down before the whole
    // source is read into memory. Anything but a clear success is refused, including a request for
    // more data.
    if (openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, probe.data(), probeSize, size,
                                  &SilentModuleLog, nullptr, nullptr, nullptr, nullptr,
                                  nullptr) != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS)
        return kAudioKitErrFormat;
    auto bytes = std::make_shared<std::vector<uint8_t>>(size);
    if (!ReadExactly(source, 0, bytes->data(), static_cast<unsigned>(size)))
        return kAudioKitErrFormat;
    // This decoder exists only to prove that the module loads and to learn its type. Playback goes
    // through CreateModuleDecoder, which loads the same bytes again.
    ModuleDecoder module(bytes, 48000);
    if (!module.Open(false))
        return kAudioKitErrFormat;
    const std::string type = module.Type();
    const AudioKitSoundType found = type == "it"    ? kAudioKitSoundTypeIT
                                    : type == "xm"  ? kAudioKitSoundTypeXM
                                    : type == "s3m" ? kAudioKitSoundTypeS3M
                                    : type == "mod" ? kAudioKitSoundTypeMOD
                                                    : kAudioKitSoundTypeUnknown;
    // libopenmpt loads more formats than these four, and the others are refused here. A suggested
    // type must match exactly.
    if (found == kAudioKitSoundTypeUnknown || (suggested != kAudioKitSoundTypeUnknown && suggested != found))
        return kAudioKitErrFormat;
    opened.type = found;
    opened.format = kAudioKitFormatPCMFloat;
    // The local decoder holds its own reference, so moving this one into opened leaves it valid
    // until it is destroyed.
    opened.moduleBytes = std::move(bytes);
    return kAudioKitOK;
}
} // namespace

// The count is in samples, meaning frames times channels, and out must have room for that many
// floats.
void ConvertPCM(const uint8_t* in, AudioKitSoundFormat format, size_t count, float* out)
{
    switch (format)
    {
    // 8-bit samples are unsigned with their middle at 128: 0 becomes -1, 128 becomes 0 and 255
    // becomes about 0.992.
    case kAudioKitFormatPCM8:
        for (size_t i = 0; i < count; ++i)
            out[i] = (static_cast<int>(in[i]) - 128) / 128.0f;
        break;
    case kAudioKitFormatPCM16:
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>(ReadU16(in + i * 2)) / 32768.0f;
        break;
    case kAudioKitFormatPCM24:
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* p = in + i * 3;
            // The three bytes go into the top of a 32-bit value, and the shift back down then
            // carries the sign along. FF FF FF becomes 0xFFFFFF00, which is -256, and ends as -1.
            const int32_t value = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
            out[i] = value / 8388608.0f;
        }
        break;
    case kAudioKitFormatPCM32:
        // Divided as a double and narrowed once at the end, as a float cannot hold every 32-bit
        // value.
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<int32_t>(ReadU32(in + i * 4)) / 2147483648.0);
        break;
    case kAudioKitFormatPCMFloat:
        for (size_t i = 0; i < count; ++i)
        {
            float value;
            // Copied by bytes because the input need not be aligned for a float.
            std::memcpy(&value, in + i * 4, 4);
            // Bytes that are not finite numbers play as silence.
            out[i] = std::isfinite(value) ? value : 0.0f;
        }
        break;
    // An unknown format still fills the output, so the caller never plays uninitialized samples.
    default: std::fill(out, out + count, 0.0f); break;
    }
}

std::unique_ptr<Decoder> CreatePCMDecoder(const std::shared_ptr<ByteSource>& source, uint64_t offset,
                                          AudioKitSoundFormat format, int channels, int rate, uint64_t frames)
{
    return std::make_unique<PCMDecoder>(source, offset, format, channels, rate, frames);
}

std::unique_ptr<Decoder> CreateUserDecoder(AudioKitSound* sound, const AudioKitCreateSoundInfo& info)
{
    return std::make_unique<UserDecoder>(sound, info);
}

// Returns null if the module does not load, so the result must be checked, unlike that of the two
// functions above.
std::unique_ptr<Decoder> CreateModuleDecoder(const std::shared_ptr<std::vector<uint8_t>>& bytes, int rate, bool loop)
{
    auto decoder = std::make_unique<ModuleDecoder>(bytes, rate);
    if (!decoder->Open(loop))
        return nullptr;
    return decoder;
}

AudioKitResult OpenDecoder(const std::shared_ptr<ByteSource>& source, AudioKitMode mode,
                           const AudioKitCreateSoundInfo& info, OpenedBytes& opened)
{
    // Raw data has no header to go by, so detection is skipped and the caller's format is checked
    // instead. A bad one is an invalid parameter, not a format error.
    if (mode & kAudioKitOpenRaw)
    {
        const int sampleBytes = AudioKitBytesPerSample(info.format);
        if (sampleBytes == 0 || info.numchannels < 1 || info.numchannels > kMaxChannels || info.defaultfrequency < 1 ||
            info.defaultfrequency > kMaxRate)
            return kAudioKitErrInvalidParam;
        opened.type = kAudioKitSoundTypeRaw;
        opened.format = info.format;
        opened.decoder = CreatePCMDecoder(source, 0, info.format, info.numchannels, info.defaultfrequency,
                                          source->Size() / (sampleBytes * info.numchannels));
        return kAudioKitOK;
    }

    uint8_t head[4096];
    unsigned headSize = 0;
    const AudioKitResult headResult = source->ReadAt(0, head, sizeof(head), &headSize);
    // A source with no bytes yet can be tried again later, while an empty or failing one is a
    // format error.
    if (headSize == 0)
        return headResult == kAudioKitErrNotReady ? kAudioKitErrNotReady : kAudioKitErrFormat;
    const AudioKitSoundType suggested = info.suggestedsoundtype;
    auto wants = [suggested](AudioKitSoundType type) {
        return suggested == kAudioKitSoundTypeUnknown || suggested == type;
    };

    // Once a bank, WAV or Ogg signature matches, its opener's answer is final and no other format
    // is tried.
    if (wants(kAudioKitSoundTypeBank) && IsBank(head, headSize))
        return OpenBank(*source, opened);
    if (wants(kAudioKitSoundTypeWAV) && IsWAV(head, headSize))
        return OpenWAV(source, opened);
    if (wants(kAudioKitSoundTypeOggVorbis) && IsOgg(head, headSize))
    {
        auto vorbis = std::make_unique<VorbisDecoder>(source);
        // The signature names only the Ogg container, so a file carrying another codec passes
        // IsOgg and is refused here.
        if (!vorbis->Open())
            return kAudioKitErrFormat;
        opened.type = kAudioKitSoundTypeOggVorbis;
        opened.format = kAudioKitFormatPCMFloat;
        opened.decoder = std::move(vorbis);
        return kAudioKitOK;
    }
    const bool moduleWanted = suggested == kAudioKitSoundTypeUnknown || suggested == kAudioKitSoundTypeIT ||
                              suggested == kAudioKitSoundTypeXM || suggested == kAudioKitSoundTypeS3M ||
                              suggested == kAudioKitSoundTypeMOD;
    // A failure here is not final. OpenModule writes to opened only once everything has succeeded,
    // so the MPEG test below starts with it untouched.
    if (moduleWanted && OpenModule(*source, suggested, opened) == kAudioKitOK)
        return kAudioKitOK;
    // Tried last because it is the weakest test: two fitting bytes are enough, and other formats
    // can contain them by chance.
    if (wants(kAudioKitSoundTypeMPEG) && LooksLikeMPEG(head, headSize, (mode & kAudioKitMpegSearch) != 0))
    {
        auto mpeg = std::make_unique<MPEGDecoder>(source);
        if (!mpeg->Open((mode & kAudioKitMpegSearch) != 0))
            return kAudioKitErrFormat;
        opened.type = kAudioKitSoundTypeMPEG;
        opened.format = kAudioKitFormatPCMFloat;
        opened.decoder = std::move(mpeg);
        return kAudioKitOK;
    }
    return kAudioKitErrFormat;
}
} // namespace AudioKitDetail
