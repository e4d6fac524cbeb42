// Result texts, sample sizes and the memory callbacks.
#include "Platform/Audio/AudioKitInternal.h"

#include <cstdlib>

// Takes a plain int, so a value outside the known results still gets a text. The texts are string
// literals: they live as long as the program and must not be freed.
const char* AudioKitErrorString(int result)
{
    switch (result)
    {
    case kAudioKitOK: return "No errors.";
    case kAudioKitErrBadCommand: return "The call is not allowed in the object's present state.";
    case kAudioKitErrDSPConnection:
        return "The units could not be connected: the connection would make a loop or is missing.";
    case kAudioKitErrDSPNotFound: return "The unit is not connected where it was looked for.";
    case kAudioKitErrFileBad: return "The file could not be read or closed.";
    case kAudioKitErrFileCouldNotSeek: return "The file could not be positioned there.";
    case kAudioKitErrFileEOF: return "The end of the file came before the bytes asked for.";
    case kAudioKitErrFileNotFound: return "The file was not found.";
    case kAudioKitErrInitialization: return "The system is not initialised.";
    case kAudioKitErrInitialized: return "The system is already initialised.";
    case kAudioKitErrChannelAlloc: return "No channel could be had: every channel plays something more important.";
    case kAudioKitErrInternal: return "The kit failed inside itself.";
    case kAudioKitErrInvalidHandle: return "The object no longer exists.";
    case kAudioKitErrInvalidParam: return "An argument is out of range or missing.";
    case kAudioKitErrMemory: return "Not enough memory.";
    case kAudioKitErrOutputInit: return "The output could not be opened.";
    case kAudioKitErrUnsupported: return "The kit does not do this.";
    case kAudioKitErrInvalidSpeaker: return "The speaker mode is not one the kit knows.";
    case kAudioKitErrSubsounds: return "The sound has no sub-sound of that index.";
    case kAudioKitErrFormat: return "The bytes are not of a format the kit reads, or not of the format asked for.";
    case kAudioKitErrNotReady: return "The sound or its bytes are not ready yet.";
    default: return "Unknown error.";
    }
}

// Zero means the format has no fixed sample size here. LoadSound and SetSoftwareFormat use that to
// refuse a format.
int AudioKitBytesPerSample(int format)
{
    switch (format)
    {
    case kAudioKitFormatPCM8: return 1;
    case kAudioKitFormatPCM16: return 2;
    case kAudioKitFormatPCM24: return 3;
    case kAudioKitFormatPCM32:
    case kAudioKitFormatPCMFloat: return 4;
    default: return 0;
    }
}

// Any mode not listed, raw and stereo among them, counts as two channels. Init asks here only when
// no channel count was set explicitly.
int AudioKitSpeakerModeChannels(int mode)
{
    switch (mode)
    {
    case kAudioKitSpeakerModeMono: return 1;
    case kAudioKitSpeakerModeQuad: return 4;
    case kAudioKitSpeakerModeSurround: return 5;
    case kAudioKitSpeakerMode5Point1: return 6;
    case kAudioKitSpeakerMode7Point1: return 8;
    default: return 2;
    }
}

namespace
{
AudioKitMemoryAlloc gKitAlloc = nullptr;
AudioKitMemoryRealloc gKitRealloc = nullptr;
AudioKitMemoryFree gKitFree = nullptr;
// The bits of the memory types served by the callbacks; zero sends every type to malloc and free.
unsigned gKitMemoryTypes = 0;
} // namespace

// Belongs before the first allocation: Free picks its route by the present mask, so a block must
// be freed under the same routing that allocated it.
AudioKitResult AudioKitMemoryInitialize(AudioKitMemoryAlloc alloc, AudioKitMemoryRealloc realloc,
                                        AudioKitMemoryFree free, unsigned typeMask)
{
    // Allocation and freeing must be replaced together, or a block from one heap would be returned
    // to another.
    if ((alloc == nullptr) != (free == nullptr))
        return kAudioKitErrInvalidParam;
    gKitAlloc = alloc;
    gKitRealloc = realloc;
    gKitFree = free;
    // Without callbacks the mask is forced to zero, so Allocate and Free cannot reach a null
    // function pointer.
    gKitMemoryTypes = alloc != nullptr ? typeMask : 0;
    return kAudioKitOK;
}

AudioKitResult AudioKitSetDebugLevel(int)
{
    return kAudioKitErrUnsupported;
}

namespace AudioKitDetail
{
void* Allocate(size_t bytes, unsigned type)
{
    // The callback takes its size as unsigned, so a larger request yields null instead of being
    // cut to a smaller block.
    if ((gKitMemoryTypes & type) != 0)
        return bytes <= UINT32_MAX ? gKitAlloc(static_cast<unsigned>(bytes), type) : nullptr;
    return std::malloc(bytes);
}

// The type must be the one given to Allocate, since it alone decides which heap gets the block
// back.
void Free(void* ptr, unsigned type)
{
    if ((gKitMemoryTypes & type) != 0)
        gKitFree(ptr, type);
    else
        std::free(ptr);
}
} // namespace AudioKitDetail
