#pragma once

// The kit's own state behind the handles of AudioKit.h; only the kit's
// sources include this.

#include "Platform/Audio/AudioKit.h"
#include "Platform/Audio/AudioKitBank.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

namespace AudioKitDetail
{
// ---- Memory: the kit's large buffers go through the memory callbacks -----

void* Allocate(size_t bytes, unsigned type);
void Free(void* ptr, unsigned type);

// A zeroed array of T from the memory callbacks; it never grows in place.
template<class T>
class Buffer
{
public:
    explicit Buffer(unsigned type) : m_Type(type) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { Reset(); }

    // False when the memory could not be had; the buffer is then empty.
    bool Resize(size_t count)
    {
        Reset();
        if (count == 0)
            return true;
        if (count > SIZE_MAX / sizeof(T))
            return false;
        m_Data = static_cast<T*>(Allocate(count * sizeof(T), m_Type));
        if (m_Data == nullptr)
            return false;
        std::memset(static_cast<void*>(m_Data), 0, count * sizeof(T));
        m_Size = count;
        return true;
    }
    void Reset()
    {
        if (m_Data != nullptr)
            Free(m_Data, m_Type);
        m_Data = nullptr;
        m_Size = 0;
    }
    void Swap(Buffer& other)
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Type, other.m_Type);
    }
    T* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    T& operator[](size_t i) const { return m_Data[i]; }

private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    unsigned m_Type;
};

// ---- Byte sources ---------------------------------------------------------

// The bytes of one opened file, memory block or user stream, seen from the
// sound's start (the creation record's offset) to its end.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes at the position; *read says how many came.
    // kAudioKitErrFileEOF when fewer than asked came because the bytes end,
    // kAudioKitErrNotReady when they are not there yet.
    virtual AudioKitResult ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* read) = 0;
    virtual uint64_t Size() const = 0;
};

struct OpenRequest
{
    const char* name = nullptr;
    AudioKitMode mode = 0;
    AudioKitCreateSoundInfo info{};
    bool hasInfo = false;
    // The system's file callbacks, when set.
    AudioKitFileOpenCallback open = nullptr;
    AudioKitFileCloseCallback close = nullptr;
    AudioKitFileReadCallback read = nullptr;
    AudioKitFileSeekCallback seek = nullptr;
};

AudioKitResult OpenByteSource(const OpenRequest& request, std::unique_ptr<ByteSource>& source);

// ---- Decoders -------------------------------------------------------------

// Frames of interleaved float samples from some encoded form.
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Up to frames frames into out; 0 at the end. Sets m_NotReady instead when
    // the bytes are not there yet (the next call tries again).
    virtual int Read(float* out, int frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;
    // Whether rendering starts over at the end (modules, which loop inside the song).
    virtual void SetLoop(bool) {}

    int m_Channels = 0;
    int m_Rate = 0;
    // UINT64_MAX when unknown or endless.
    uint64_t m_Frames = UINT64_MAX;
    bool m_NotReady = false;
};

struct SubSoundInfo
{
    AudioKitSoundFormat format;
    int channels;
    int rate;
    uint64_t frames;
    uint64_t dataOffset;
    unsigned loopStart;
    unsigned loopEnd;
};

// What the bytes turned out to be.
struct OpenedBytes
{
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    std::unique_ptr<Decoder> decoder;
    // Module bytes: every channel renders its own copy of the song.
    std::shared_ptr<std::vector<uint8_t>> moduleBytes;
    // The bank's sub-sounds (no decoder for the bank itself).
    std::vector<SubSoundInfo> subSounds;
};

// Finds the format (only the suggested one when the record names one) and
// opens a decoder over the source. kAudioKitErrFormat when the bytes are not
// of a format the kit reads (or not of the suggested one).
AudioKitResult OpenDecoder(const std::shared_ptr<ByteSource>& source, AudioKitMode mode,
                           const AudioKitCreateSoundInfo& info, OpenedBytes& opened);
std::unique_ptr<Decoder> CreatePCMDecoder(const std::shared_ptr<ByteSource>& source, uint64_t offset,
                                          AudioKitSoundFormat format, int channels, int rate, uint64_t frames);
std::unique_ptr<Decoder> CreateUserDecoder(AudioKitSound* sound, const AudioKitCreateSoundInfo& info);
std::unique_ptr<Decoder> CreateModuleDecoder(const std::shared_ptr<std::vector<uint8_t>>& bytes, int rate, bool loop);

// Converts count samples of a PCM format to floats.
void ConvertPCM(const uint8_t* in, AudioKitSoundFormat format, size_t count, float* out);

// ---- Units, channels, groups, sounds ---------------------------------------

enum class UnitKind
{
    // A description's callbacks.
    Custom,
    Builtin,
    // A group's volume and mute.
    Fader,
    // Where a group's channels and groups meet.
    Target,
    // A channel's sound enters here.
    Voice,
    // The root the output pulls.
    Output,
};

struct DSPState
{
    AudioKitDSP handle;
    AudioKitDSPState kitState;
    SystemState* system = nullptr;
    UnitKind kind = UnitKind::Custom;
    AudioKitDSPType type = kAudioKitDSPUnknown;
    AudioKitDSPDescription description{};
    std::vector<AudioKitDSPParameterDesc> parameterDescs;
    std::vector<float> parameters;
    std::vector<AudioKitDSPConnection*> inputs;
    std::vector<AudioKitDSPConnection*> outputs;
    bool active = true;
    bool bypass = false;
    void* userData = nullptr;
    Buffer<float> buffer{kAudioKitMemoryDSPBuffer};
    Buffer<float> scratch{kAudioKitMemoryDSPBuffer};
    uint64_t processedBlock = UINT64_MAX;
    // The group whose head this unit is, if any.
    GroupState* headOf = nullptr;
    GroupState* group = nullptr;
    ChannelState* channel = nullptr;
    // Built-in state: oscillator phase, filter memory per channel.
    double phase = 0;
    float filterMemory[8] = {};
};

struct GroupState
{
    AudioKitChannelGroup handle;
    SystemState* system = nullptr;
    std::string name;
    GroupState* parent = nullptr;
    std::vector<GroupState*> children;
    std::vector<ChannelState*> channels;
    float volume = 1.0f;
    // Multiplies volume; set apart from it.
    float volumeFactor = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    DSPState* fader = nullptr;
    DSPState* target = nullptr;
    DSPState* head = nullptr;
};

struct SoundState
{
    AudioKitSound handle;
    SystemState* system = nullptr;
    AudioKitMode mode = 0;
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    int channels = 0;
    int rate = 0;
    uint64_t frames = 0;
    unsigned loopStart = 0;
    // 0: the end of the sound.
    unsigned loopEnd = 0;
    void* userData = nullptr;
    AudioKitCreateSoundInfo info{};
    // What the open reads the name as: the kit's copy of a path or of memory
    // bytes, else the caller's pointer (user file callbacks take it as it is).
    const char* nameForOpen = nullptr;
    std::string nameCopy;
    Buffer<uint8_t> memoryCopy{kAudioKitMemoryPersistent};

    std::atomic<int> openState{kAudioKitOpenStateReady};
    // Set by the loader thread, published by Update.
    std::atomic<bool> loaderDone{false};
    AudioKitResult loaderResult = kAudioKitOK;
    bool releaseWhenLoaded = false;

    // A sample: every frame decoded.
    Buffer<float> samples{kAudioKitMemorySampleData};
    // A stream: one decoder, one channel at a time.
    std::shared_ptr<ByteSource> source;
    std::unique_ptr<Decoder> stream;
    ChannelState* streamChannel = nullptr;
    std::shared_ptr<std::vector<uint8_t>> moduleBytes;

    std::vector<SoundState*> subSounds;
    SoundState* parent = nullptr;
    bool isStream() const { return stream != nullptr; }
};

struct ChannelState
{
    AudioKitChannel handle;
    SystemState* system = nullptr;
    int index = 0;
    bool inUse = false;
    bool ended = false;
    // Its end callback is running.
    bool freeing = false;
    SoundState* sound = nullptr;
    DSPState* sourceDSP = nullptr;
    DSPState* unit = nullptr;
    GroupState* group = nullptr;
    // A module's own rendering, or the stream's decoder (owned by the sound).
    std::unique_ptr<Decoder> moduleDecoder;
    Decoder* decoder = nullptr;

    bool paused = false;
    bool mute = false;
    float volume = 1.0f;
    float frequency = 0;
    float pan = 0;
    int priority = 128;
    AudioKitMode mode = 0;
    uint64_t delays[kAudioKitDelayTypeCount] = {};
    AudioKitReverbChannelProperties reverb{0, 0, 0, nullptr};
    AudioKitChannelCallback callback = nullptr;
    void* userData = nullptr;

    // Position in source frames; samples only.
    double position = 0;
    // Streams and modules: decoded frames waiting, the first at streamPosition.
    Buffer<float> window{kAudioKitMemoryStreamDecode};
    size_t windowFrames = 0;
    double windowPosition = 0;
    uint64_t streamPosition = 0;

    AudioKitVector position3D{0, 0, 0};
    AudioKitVector velocity3D{0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    AudioKitVector coneOrientation{0, 0, 1};
    float spread = 0;
    float panLevel = 1.0f;
    float dopplerLevel = 1.0f;
    // Worked out by Update for 3D channels.
    float attenuation = 1.0f;
    float doppler = 1.0f;
    float pan3D = 0;
    bool isVirtual = false;
};

class Output;

struct SystemState
{
    AudioKitSystem handle;
    std::recursive_mutex lock;
    bool initialized = false;
    AudioKitOutputType outputType = kAudioKitOutputAutoDetect;
    std::string outputFileName;
    std::unique_ptr<Output> output;
    int driver = 0;
    int softwareChannels = 64;
    int rate = 48000;
    int outputChannelsSetting = 0;
    int maxInputChannels = 8;
    int resampler = 0;
    unsigned blockLength = 1024;
    int blockCount = 4;
    AudioKitSpeakerMode speakerMode = kAudioKitSpeakerModeStereo;
    int outputChannels = 2;
    AudioKitFileOpenCallback fileOpen = nullptr;
    AudioKitFileCloseCallback fileClose = nullptr;
    AudioKitFileReadCallback fileRead = nullptr;
    AudioKitFileSeekCallback fileSeek = nullptr;
    AudioKitSystemCallback callback = nullptr;
    AudioKitRolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    AudioKitVector listenerPosition{0, 0, 0};
    AudioKitVector listenerVelocity{0, 0, 0};
    AudioKitVector listenerForward{0, 0, 1};
    AudioKitVector listenerUp{0, 1, 0};

    std::vector<std::unique_ptr<ChannelState>> channels;
    std::vector<SoundState*> sounds;
    std::vector<GroupState*> groups;
    std::vector<DSPState*> units;
    std::vector<AudioKitReverb*> reverbs;
    GroupState* master = nullptr;
    DSPState* outputUnit = nullptr;
    DSPState* reverbUnit = nullptr;
    // The channels' reverb sends gather in the first; the reverb takes them as the second.
    Buffer<float> reverbSend{kAudioKitMemoryDSPBuffer};
    Buffer<float> reverbTaken{kAudioKitMemoryDSPBuffer};
    Buffer<float> reverbDelay{kAudioKitMemoryDSPBuffer};
    size_t reverbDelayPosition = 0;

    uint64_t clock = 0;
    uint64_t blockIndex = 0;
    // Frames of the last block not yet pulled.
    Buffer<float> pending{kAudioKitMemoryDSPBuffer};
    unsigned pendingFrames = 0;
    unsigned pendingOffset = 0;

    // The non-blocking opens.
    std::thread loader;
    std::mutex loaderLock;
    std::condition_variable loaderWake;
    std::deque<SoundState*> loaderQueue;
    bool loaderStop = false;

    std::vector<ChannelState*> ranked;

    // Mixes one block of blockLength frames into pending.
    void MixBlock();
    // Frames of the mix into out, block by block.
    void Pull(float* out, unsigned frames);
};

// The output behind the mixer.
class Output
{
public:
    virtual ~Output() = default;
    virtual AudioKitResult Start(SystemState& system) = 0;
    virtual void Stop() = 0;
    // A pull output's sink for what MixOutput mixed.
    virtual void Write(const float*, unsigned) {}
    virtual bool IsPulled() const { return true; }
};
std::unique_ptr<Output> CreateOutput(AudioKitOutputType type, SystemState& system);
// 1 when the output can play, else 0.
int CountDrivers(AudioKitOutputType type);

// Unit graph helpers (under the system lock).
DSPState* CreateUnit(SystemState& system, UnitKind kind);
AudioKitResult Connect(DSPState* output, DSPState* input, AudioKitDSPConnection** connection);
void Disconnect(DSPState* output, DSPState* input);
void DestroyUnit(DSPState* unit, bool runRelease);
// The unit's output for the current block: frames × the system's output channels.
float* ProcessUnit(DSPState* unit);
void RenderVoice(ChannelState& channel, float* out, unsigned frames);
void EndChannel(ChannelState& channel);
void FreeChannel(ChannelState& channel);
void StartChannelDecoder(ChannelState& channel);
void Update3D(SystemState& system, ChannelState& channel);
AudioKitResult LoadSound(SoundState& sound, const OpenRequest& request);
void DestroySound(SoundState* sound);
} // namespace AudioKitDetail
