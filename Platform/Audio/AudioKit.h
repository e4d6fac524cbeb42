#pragma once

// The audio kit: a software mixer of sounds on channels, channel groups in a
// tree, a graph of processing units (DSPs), a DSP clock in output samples,
// 3D panning, distance rolloff and Doppler, and the outputs it mixes into.
// Every call returns an AudioKitResult; 0 is success. Calls are safe from any
// thread: one recursive lock guards the system, which the mixer holds while it
// mixes a block (so callbacks the mixer makes may call back into the kit).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Result codes. 10, 25 and 54 are the numbers the engine tests for.
enum AudioKitResult : int
{
    kAudioKitOK = 0,
    kAudioKitErrBadCommand = 1,
    kAudioKitErrDSPConnection = 2,
    kAudioKitErrDSPNotFound = 3,
    kAudioKitErrFileBad = 4,
    kAudioKitErrFileCouldNotSeek = 5,
    kAudioKitErrFileEOF = 6,
    kAudioKitErrFileNotFound = 7,
    kAudioKitErrInitialization = 8,
    kAudioKitErrInitialized = 9,
    kAudioKitErrChannelAlloc = 10,
    kAudioKitErrInternal = 11,
    kAudioKitErrInvalidHandle = 12,
    kAudioKitErrInvalidParam = 13,
    kAudioKitErrMemory = 14,
    kAudioKitErrOutputInit = 15,
    kAudioKitErrUnsupported = 16,
    kAudioKitErrInvalidSpeaker = 17,
    kAudioKitErrSubsounds = 18,
    kAudioKitErrFormat = 25,
    kAudioKitErrNotReady = 54,
};

// The kit's text for a result code; "Unknown error." for a code it does not have.
const char* AudioKitErrorString(int result);

// Creation and playback modes, combined as bits. The numbered bits are those
// the engine builds its modes from.
typedef uint32_t AudioKitMode;
enum : AudioKitMode
{
    kAudioKitLoopOff = 0x1,
    kAudioKitLoopNormal = 0x2,
    kAudioKitLoopBidi = 0x4,
    kAudioKit2D = 0x8,
    kAudioKit3D = 0x10,
    kAudioKitHardware = 0x20,
    kAudioKitSoftware = 0x40,
    kAudioKitCreateStream = 0x80,
    kAudioKitCreateSample = 0x100,
    kAudioKitCreateCompressedSample = 0x200,
    // Samples come from the creation record's PCM read callback. A creation
    // with that callback and no name is user-fed without this bit too.
    kAudioKitOpenUser = 0x400,
    // The name is the address of the bytes, the record's length their count.
    kAudioKitOpenMemory = 0x800,
    // Headerless PCM in the record's format, channels and frequency.
    kAudioKitOpenRaw = 0x1000,
    kAudioKitAccurateTime = 0x4000,
    // Look further into the bytes for the first MPEG frame.
    kAudioKitMpegSearch = 0x8000,
    // Opens on the kit's loader thread; the open state says when it is done.
    kAudioKitNonBlocking = 0x10000,
    kAudioKitIgnoreTags = 0x2000000,
};
constexpr AudioKitMode kAudioKitLoopBits = kAudioKitLoopOff | kAudioKitLoopNormal | kAudioKitLoopBidi;

enum AudioKitSoundType : int
{
    kAudioKitSoundTypeUnknown = 0,
    // Our bank container: a table of PCM sub-sounds (layout in docs/ARCHITECTURE.md).
    kAudioKitSoundTypeBank = 8,
    kAudioKitSoundTypeIT = 10,
    kAudioKitSoundTypeMOD = 12,
    kAudioKitSoundTypeMPEG = 13,
    kAudioKitSoundTypeOggVorbis = 14,
    kAudioKitSoundTypeRaw = 16,
    kAudioKitSoundTypeS3M = 17,
    kAudioKitSoundTypeUser = 18,
    kAudioKitSoundTypeWAV = 20,
    kAudioKitSoundTypeXM = 21,
};

enum AudioKitSoundFormat : int
{
    kAudioKitFormatNone = 0,
    kAudioKitFormatPCM8 = 1,
    kAudioKitFormatPCM16 = 2,
    kAudioKitFormatPCM24 = 3,
    kAudioKitFormatPCM32 = 4,
    kAudioKitFormatPCMFloat = 5,
};
// Bytes of one sample of a PCM format; 0 for any other value.
int AudioKitBytesPerSample(int format);

enum AudioKitTimeUnit : uint32_t
{
    kAudioKitTimeUnitMS = 1,
    kAudioKitTimeUnitPCM = 2,
    kAudioKitTimeUnitPCMBytes = 4,
    kAudioKitTimeUnitRawBytes = 8,
};

enum AudioKitOpenState : int
{
    kAudioKitOpenStateReady = 0,
    kAudioKitOpenStateLoading = 1,
    kAudioKitOpenStateError = 2,
};

// Delays on the DSP clock; a delay of type 0 is stored and reported only.
enum AudioKitDelayType : int
{
    kAudioKitDelayEndMS = 0,
    kAudioKitDelayDSPClockStart = 1,
    kAudioKitDelayDSPClockEnd = 2,
    kAudioKitDelayDSPClockPause = 3,
    kAudioKitDelayTypeCount = 4,
};

enum AudioKitOutputType : int
{
    // The device output when one can be opened, else no sound.
    kAudioKitOutputAutoDetect = 0,
    // Mixes only when pulled (AudioKitSystem::MixOutput).
    kAudioKitOutputNoSound = 1,
    // Mixes when pulled and writes what it mixed to a WAV file (SetOutputFileName).
    kAudioKitOutputWavWriter = 2,
    // The SDL audio device; its thread pulls the mixer.
    kAudioKitOutputSDL = 3,
};

// Speaker modes: how many output channels the mixer makes.
enum AudioKitSpeakerMode : int
{
    kAudioKitSpeakerModeRaw = 0,
    kAudioKitSpeakerModeMono = 1,
    kAudioKitSpeakerModeStereo = 2,
    kAudioKitSpeakerModeQuad = 3,
    kAudioKitSpeakerModeSurround = 4,
    kAudioKitSpeakerMode5Point1 = 5,
    kAudioKitSpeakerMode7Point1 = 6,
    kAudioKitSpeakerModeMatrixStereo = 7,
};
int AudioKitSpeakerModeChannels(int mode);

// Built-in processing units of CreateDSPByType.
enum AudioKitDSPType : int
{
    kAudioKitDSPUnknown = 0,
    // Sums its inputs.
    kAudioKitDSPMixer = 1,
    // A tone: parameter 0 the waveform (0 sine, 1 square), 1 the frequency in Hz.
    kAudioKitDSPOscillator = 2,
    // Parameter 0 the cutoff frequency in Hz.
    kAudioKitDSPLowPass = 3,
    kAudioKitDSPHighPass = 4,
    // The system's reverb unit, "SFX Reverb": it plays the channels' reverb sends.
    kAudioKitDSPSfxReverb = 5,
};

// Kinds of allocation handed to the memory callbacks.
enum AudioKitMemoryType : uint32_t
{
    kAudioKitMemoryStreamFile = 1,
    kAudioKitMemoryStreamDecode = 2,
    kAudioKitMemorySampleData = 4,
    kAudioKitMemoryDSPBuffer = 8,
    kAudioKitMemoryPersistent = 16,
};

enum AudioKitChannelCallbackType : int
{
    // The channel ended (played out, stopped or stolen); delivered by Update or Stop.
    kAudioKitChannelCallbackEnd = 0,
};

enum AudioKitSystemCallbackType : int
{
    kAudioKitSystemCallbackDeviceListChanged = 0,
};

struct AudioKitVector
{
    float x, y, z;
};

class AudioKitSystem;
class AudioKitSound;
class AudioKitChannel;
class AudioKitChannelGroup;
class AudioKitDSP;
class AudioKitDSPConnection;
class AudioKitReverb;

// ---- Memory -----------------------------------------------------------------

typedef void* (*AudioKitMemoryAlloc)(unsigned size, unsigned type);
typedef void* (*AudioKitMemoryRealloc)(void* ptr, unsigned size, unsigned type);
typedef void (*AudioKitMemoryFree)(void* ptr, unsigned type);
// Before the first system: the kit's buffers whose type is in the mask go
// through these; everything else (and all when unset) through malloc.
AudioKitResult AudioKitMemoryInitialize(AudioKitMemoryAlloc alloc, AudioKitMemoryRealloc realloc,
                                        AudioKitMemoryFree free, unsigned typeMask);
// This build has no debug output: always kAudioKitErrUnsupported.
AudioKitResult AudioKitSetDebugLevel(int level);
AudioKitResult AudioKitSystemCreate(AudioKitSystem** system);

// ---- Files ------------------------------------------------------------------

typedef AudioKitResult (*AudioKitFileOpenCallback)(const char* name, unsigned* fileSize, void** handle,
                                                   void** userData);
typedef AudioKitResult (*AudioKitFileCloseCallback)(void* handle, void* userData);
typedef AudioKitResult (*AudioKitFileReadCallback)(void* handle, void* buffer, unsigned size, unsigned* read,
                                                   void* userData);
typedef AudioKitResult (*AudioKitFileSeekCallback)(void* handle, unsigned position, void* userData);

// ---- Sounds -----------------------------------------------------------------

typedef AudioKitResult (*AudioKitPCMReadCallback)(AudioKitSound* sound, void* data, unsigned length);
typedef AudioKitResult (*AudioKitPCMSetPositionCallback)(AudioKitSound* sound, int subSound, unsigned position,
                                                         AudioKitTimeUnit unit);

// What a creation may add to its name and mode. Zero every member it does not
// set; its size is 216 bytes.
struct AudioKitCreateSoundInfo
{
    int cbsize;
    // Bytes of the file to read (0: to its end), or of memory, or of a user
    // sound (0xFFFFFFFF: without end).
    unsigned length;
    // Where the sound starts in its file.
    unsigned fileoffset;
    int numchannels;
    int defaultfrequency;
    AudioKitSoundFormat format;
    unsigned decodebuffersize;
    int initialsubsound;
    AudioKitPCMReadCallback pcmreadcallback;
    AudioKitPCMSetPositionCallback pcmsetposcallback;
    // Open only as this type (0: find the type from the bytes).
    AudioKitSoundType suggestedsoundtype;
    AudioKitFileOpenCallback useropen;
    AudioKitFileCloseCallback userclose;
    AudioKitFileReadCallback userread;
    AudioKitFileSeekCallback userseek;
    // Becomes the sound's user data; the file callbacks get it too.
    void* userdata;
    unsigned char reserved[120];
};
// The size a creation states in `cbsize`.
constexpr int kAudioKitCreateSoundInfoSize = 216;
static_assert(sizeof(AudioKitCreateSoundInfo) == 216, "the creation record keeps its published size");

// Reverb send of one channel: room is the level in hundredths of a decibel
// (-10000 silent, 0 unchanged); direct is the same for the dry path.
struct AudioKitReverbChannelProperties
{
    int room;
    int direct;
    unsigned flags;
    AudioKitDSP* connectionPoint;
};
static_assert(sizeof(AudioKitReverbChannelProperties) == 24);

struct AudioKitReverbProperties
{
    // Level of the reverb in hundredths of a decibel.
    int room;
    float decayTime;
};

// ---- DSP units --------------------------------------------------------------

// What a unit's callbacks receive: the unit, and a pointer its create
// callback may set for itself.
struct AudioKitDSPState
{
    AudioKitDSP* instance;
    void* plugindata;
};

typedef AudioKitResult (*AudioKitDSPCreateCallback)(AudioKitDSPState* state);
typedef AudioKitResult (*AudioKitDSPReleaseCallback)(AudioKitDSPState* state);
typedef AudioKitResult (*AudioKitDSPResetCallback)(AudioKitDSPState* state);
// in and out hold length frames of interleaved floats; the kit gives a unit
// as many output channels as input channels.
typedef AudioKitResult (*AudioKitDSPReadCallback)(AudioKitDSPState* state, float* in, float* out, unsigned length,
                                                  int inChannels, int outChannels);
typedef AudioKitResult (*AudioKitDSPSetPositionCallback)(AudioKitDSPState* state, unsigned position);
typedef AudioKitResult (*AudioKitDSPSetParamCallback)(AudioKitDSPState* state, int index, float value);
typedef AudioKitResult (*AudioKitDSPGetParamCallback)(AudioKitDSPState* state, int index, float* value,
                                                      char* valueText);

struct AudioKitDSPParameterDesc
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct AudioKitDSPDescription
{
    char name[32];
    unsigned version;
    // 0: as many as the input.
    int channels;
    AudioKitDSPCreateCallback create;
    AudioKitDSPReleaseCallback release;
    AudioKitDSPResetCallback reset;
    AudioKitDSPReadCallback read;
    AudioKitDSPSetPositionCallback setposition;
    int numparameters;
    AudioKitDSPParameterDesc* paramdesc;
    AudioKitDSPSetParamCallback setparameter;
    AudioKitDSPGetParamCallback getparameter;
    // Becomes the unit's user data.
    void* userdata;
};

typedef float (*AudioKitRolloffCallback)(AudioKitChannel* channel, float distance);
typedef AudioKitResult (*AudioKitChannelCallback)(AudioKitChannel* channel, AudioKitChannelCallbackType type,
                                                  void* data1, void* data2);
typedef AudioKitResult (*AudioKitSystemCallback)(AudioKitSystem* system, AudioKitSystemCallbackType type, void* data1,
                                                 void* data2);

namespace AudioKitDetail
{
struct SystemState;
struct SoundState;
struct ChannelState;
struct GroupState;
struct DSPState;
} // namespace AudioKitDetail

class AudioKitSound
{
public:
    AudioKitResult Release();
    AudioKitResult GetSubSound(int index, AudioKitSound** subSound);
    AudioKitResult GetNumSubSounds(int* count);
    AudioKitResult GetLength(unsigned* length, AudioKitTimeUnit unit);
    AudioKitResult GetOpenState(AudioKitOpenState* state);
    // For new channels: the loop bits, 2D or 3D, each where the mode names one.
    AudioKitResult SetMode(AudioKitMode mode);
    AudioKitResult GetMode(AudioKitMode* mode);
    AudioKitResult SetLoopPoints(unsigned start, AudioKitTimeUnit startUnit, unsigned end, AudioKitTimeUnit endUnit);
    AudioKitResult GetLoopPoints(unsigned* start, AudioKitTimeUnit startUnit, unsigned* end, AudioKitTimeUnit endUnit);
    AudioKitResult GetFormat(AudioKitSoundType* type, AudioKitSoundFormat* format, int* channels);
    AudioKitResult GetDefaults(float* frequency, int* priority);
    AudioKitResult SetUserData(void* userData);
    AudioKitResult GetUserData(void** userData);
    // A stream's next frames as interleaved floats; *read 0 at its end.
    AudioKitResult ReadData(float* frames, unsigned count, unsigned* read);

    AudioKitDetail::SoundState* m_State;
};

class AudioKitChannel
{
public:
    AudioKitResult Stop();
    AudioKitResult SetPaused(bool paused);
    AudioKitResult GetPaused(bool* paused);
    AudioKitResult SetVolume(float volume);
    AudioKitResult GetVolume(float* volume);
    // Samples per second; a negative frequency plays backwards (samples only).
    AudioKitResult SetFrequency(float frequency);
    AudioKitResult GetFrequency(float* frequency);
    // -1 all left, 1 all right; the channel's other side fades, its own stays at full level.
    AudioKitResult SetPan(float pan);
    AudioKitResult SetDelay(AudioKitDelayType type, unsigned high, unsigned low);
    AudioKitResult GetDelay(AudioKitDelayType type, unsigned* high, unsigned* low);
    AudioKitResult SetMute(bool mute);
    AudioKitResult GetMute(bool* mute);
    // 0 most important, 256 least.
    AudioKitResult SetPriority(int priority);
    AudioKitResult GetPriority(int* priority);
    // kAudioKitErrNotReady when the bytes at the position are not there yet
    // (a user-fed stream whose position callback says so).
    AudioKitResult SetPosition(unsigned position, AudioKitTimeUnit unit);
    AudioKitResult GetPosition(unsigned* position, AudioKitTimeUnit unit);
    AudioKitResult SetReverbProperties(const AudioKitReverbChannelProperties* properties);
    AudioKitResult GetReverbProperties(AudioKitReverbChannelProperties* properties);
    AudioKitResult SetChannelGroup(AudioKitChannelGroup* group);
    AudioKitResult GetChannelGroup(AudioKitChannelGroup** group);
    AudioKitResult SetCallback(AudioKitChannelCallback callback);
    AudioKitResult Set3DAttributes(const AudioKitVector* position, const AudioKitVector* velocity);
    AudioKitResult Get3DAttributes(AudioKitVector* position, AudioKitVector* velocity);
    AudioKitResult Set3DMinMaxDistance(float minDistance, float maxDistance);
    AudioKitResult Get3DMinMaxDistance(float* minDistance, float* maxDistance);
    AudioKitResult Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    AudioKitResult Set3DConeOrientation(const AudioKitVector* orientation);
    // Degrees 0 to 360: how far the channel's sound spreads around the listener.
    AudioKitResult Set3DSpread(float angle);
    AudioKitResult Get3DSpread(float* angle);
    // 0 panned as a 2D sound, 1 fully by its 3D position.
    AudioKitResult Set3DPanLevel(float level);
    AudioKitResult Get3DPanLevel(float* level);
    AudioKitResult Set3DDopplerLevel(float level);
    AudioKitResult Get3DDopplerLevel(float* level);
    // A paused channel is playing; a channel that ended is not.
    AudioKitResult IsPlaying(bool* playing);
    // The loop bits apply; others are kept.
    AudioKitResult SetMode(AudioKitMode mode);
    AudioKitResult GetMode(AudioKitMode* mode);
    AudioKitResult SetUserData(void* userData);
    AudioKitResult GetUserData(void** userData);
    AudioKitResult GetCurrentSound(AudioKitSound** sound);
    // The channel's own unit, where its sound enters the graph.
    AudioKitResult GetDSPHead(AudioKitDSP** dsp);

    AudioKitDetail::ChannelState* m_State;
};

class AudioKitChannelGroup
{
public:
    // Its channels and groups move to the master group.
    AudioKitResult Release();
    AudioKitResult SetVolume(float volume);
    AudioKitResult GetVolume(float* volume);
    // A second volume that multiplies the first, so that two owners can each
    // set one without knowing the other's.
    AudioKitResult SetVolumeFactor(float factor);
    AudioKitResult GetVolumeFactor(float* factor);
    AudioKitResult SetMute(bool mute);
    AudioKitResult GetMute(bool* mute);
    // Multiplies the frequency of every channel below it.
    AudioKitResult SetPitch(float pitch);
    AudioKitResult GetPitch(float* pitch);
    // Moves the group below this one.
    AudioKitResult AddGroup(AudioKitChannelGroup* group);
    AudioKitResult GetParentGroup(AudioKitChannelGroup** group);
    AudioKitResult GetNumGroups(int* count);
    AudioKitResult GetGroup(int index, AudioKitChannelGroup** group);
    AudioKitResult GetNumChannels(int* count);
    AudioKitResult GetName(char* name, int length);
    // The topmost unit of the group: its fader, or the last unit AddDSP put above it.
    AudioKitResult GetDSPHead(AudioKitDSP** dsp);
    // Puts the unit above the group's head: everything below passes through it.
    AudioKitResult AddDSP(AudioKitDSP* dsp, AudioKitDSPConnection** connection);

    AudioKitDetail::GroupState* m_State;
};

class AudioKitDSPConnection
{
public:
    AudioKitResult GetInput(AudioKitDSP** dsp);
    AudioKitResult GetOutput(AudioKitDSP** dsp);
    AudioKitResult SetMix(float volume);
    AudioKitResult GetMix(float* volume);

    AudioKitDSP* m_Input = nullptr;
    AudioKitDSP* m_Output = nullptr;
    float m_Mix = 1.0f;
};

class AudioKitDSP
{
public:
    // Disconnects the unit, runs its release callback and frees it.
    AudioKitResult Release();
    AudioKitResult AddInput(AudioKitDSP* input, AudioKitDSPConnection** connection);
    AudioKitResult DisconnectFrom(AudioKitDSP* target);
    AudioKitResult DisconnectAll(bool inputs, bool outputs);
    // Takes the unit out of the graph; its inputs connect to its outputs.
    AudioKitResult Remove();
    AudioKitResult GetNumInputs(int* count);
    AudioKitResult GetNumOutputs(int* count);
    AudioKitResult GetInput(int index, AudioKitDSP** input, AudioKitDSPConnection** connection);
    AudioKitResult GetOutput(int index, AudioKitDSP** output, AudioKitDSPConnection** connection);
    // An inactive unit outputs silence and does not pull its inputs.
    AudioKitResult SetActive(bool active);
    AudioKitResult GetActive(bool* active);
    // A bypassed unit passes its input through.
    AudioKitResult SetBypass(bool bypass);
    AudioKitResult GetBypass(bool* bypass);
    AudioKitResult SetParameter(int index, float value);
    AudioKitResult GetParameter(int index, float* value, char* valueText, int valueTextLength);
    AudioKitResult GetNumParameters(int* count);
    AudioKitResult GetParameterInfo(int index, AudioKitDSPParameterDesc* desc);
    // name takes up to 32 bytes.
    AudioKitResult GetInfo(char* name, unsigned* version, int* channels);
    AudioKitResult GetType(AudioKitDSPType* type);
    AudioKitResult Reset();
    AudioKitResult SetUserData(void* userData);
    AudioKitResult GetUserData(void** userData);

    AudioKitDetail::DSPState* m_State;
};

class AudioKitReverb
{
public:
    AudioKitResult Release();
    // Full level within the minimum distance of the position, none beyond the maximum.
    AudioKitResult Set3DAttributes(const AudioKitVector* position, float minDistance, float maxDistance);
    AudioKitResult SetProperties(const AudioKitReverbProperties* properties);
    AudioKitResult GetProperties(AudioKitReverbProperties* properties);
    AudioKitResult SetActive(bool active);
    AudioKitResult GetActive(bool* active);

    AudioKitSystem* m_System = nullptr;
    AudioKitReverbProperties m_Properties{-10000, 1.5f};
    AudioKitVector m_Position{0, 0, 0};
    float m_MinDistance = 0;
    float m_MaxDistance = 0;
    // Without 3D attributes the reverb is heard everywhere.
    bool m_Is3D = false;
    bool m_Active = true;
};

class AudioKitSystem
{
public:
    // Closes, then frees the system and everything it made.
    AudioKitResult Release();
    // Before Init.
    AudioKitResult SetOutput(AudioKitOutputType output);
    AudioKitResult GetOutput(AudioKitOutputType* output);
    // The WAV writer's file; before Init.
    AudioKitResult SetOutputFileName(const char* path);
    AudioKitResult GetNumDrivers(int* count);
    AudioKitResult GetDriverCaps(int driver, unsigned* caps, int* controlPanelRate, AudioKitSpeakerMode* speakerMode);
    AudioKitResult SetDriver(int driver);
    AudioKitResult GetDriver(int* driver);
    AudioKitResult SetSoftwareChannels(int count);
    AudioKitResult GetSoftwareChannels(int* count);
    // rate 8000 to 192000; output channels 0 take the speaker mode's.
    AudioKitResult SetSoftwareFormat(int rate, AudioKitSoundFormat format, int outputChannels, int maxInputChannels,
                                     int resampler);
    AudioKitResult GetSoftwareFormat(int* rate, AudioKitSoundFormat* format, int* outputChannels, int* maxInputChannels,
                                     int* resampler, int* bits);
    AudioKitResult SetDSPBufferSize(unsigned length, int count);
    AudioKitResult GetDSPBufferSize(unsigned* length, int* count);
    // Every file the kit opens by name goes through these (all four, or none).
    AudioKitResult SetFileSystem(AudioKitFileOpenCallback open, AudioKitFileCloseCallback close,
                                 AudioKitFileReadCallback read, AudioKitFileSeekCallback seek, int blockAlign);
    AudioKitResult SetSpeakerMode(AudioKitSpeakerMode mode);
    AudioKitResult GetSpeakerMode(AudioKitSpeakerMode* mode);
    AudioKitResult SetCallback(AudioKitSystemCallback callback);
    AudioKitResult Init(int maxChannels, unsigned flags, void* extraDriverData);
    // Stops every channel, frees sounds, groups and units; the system can be initialised again.
    AudioKitResult Close();
    // Once per frame: finishes non-blocking opens, runs the rolloff callback
    // and Doppler for 3D channels, and delivers the channel callbacks.
    AudioKitResult Update();
    AudioKitResult Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    // Any of the three may be null.
    AudioKitResult Get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    AudioKitResult Set3DListenerAttributes(int listener, const AudioKitVector* position, const AudioKitVector* velocity,
                                           const AudioKitVector* forward, const AudioKitVector* up);
    // Any of the four may be null.
    AudioKitResult Get3DListenerAttributes(int listener, AudioKitVector* position, AudioKitVector* velocity,
                                           AudioKitVector* forward, AudioKitVector* up);
    AudioKitResult Set3DRolloffCallback(AudioKitRolloffCallback callback);
    AudioKitResult SetStreamBufferSize(unsigned size, AudioKitTimeUnit unit);
    // nameOrData: a path, the bytes (kAudioKitOpenMemory), or anything the
    // record's file callbacks take for a name.
    AudioKitResult CreateSound(const char* nameOrData, AudioKitMode mode, AudioKitCreateSoundInfo* info,
                               AudioKitSound** sound);
    AudioKitResult CreateDSP(const AudioKitDSPDescription* description, AudioKitDSP** dsp);
    AudioKitResult CreateDSPByType(AudioKitDSPType type, AudioKitDSP** dsp);
    AudioKitResult CreateChannelGroup(const char* name, AudioKitChannelGroup** group);
    AudioKitResult CreateReverb(AudioKitReverb** reverb);
    // channelIndex -1 takes a free channel (or steals one less important).
    AudioKitResult PlaySound(int channelIndex, AudioKitSound* sound, bool paused, AudioKitChannel** channel);
    // Plays the unit's output as the channel's sound.
    AudioKitResult PlayDSP(int channelIndex, AudioKitDSP* dsp, bool paused, AudioKitChannel** channel);
    AudioKitResult GetMasterChannelGroup(AudioKitChannelGroup** group);
    AudioKitResult GetDSPClock(unsigned* high, unsigned* low);
    AudioKitResult GetChannelsPlaying(int* count);

    // Pull outputs (no sound, WAV writer): mixes frames frames of the output's
    // interleaved floats into out (null discards them). The mixer works in
    // blocks of the DSP buffer length; frames left over wait for the next pull.
    AudioKitResult MixOutput(float* out, unsigned frames);

    AudioKitDetail::SystemState* m_State;
};
