#pragma once

// What the audio manager hands the kit when it starts it (memory through the
// engine's labelled allocator, files through the engine's file system, the
// 3D rolloff the engine computes itself, the master unit that drives the
// audio clock), and the two kit sounds that are not read from a clip's
// resource: one fed by a download stream, one by a clip's queue of PCM data.

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstdint>

class WWW;
struct AudioEffectState;

// The label of a kit allocation, by the low 16 bits of its memory type.
MemoryLabel GetAudioKitMemoryLabel(unsigned type);
void* AudioMemoryAllocate(unsigned size, unsigned type);
void* AudioMemoryReallocate(void* ptr, unsigned size, unsigned type);
void AudioMemoryFree(void* ptr, unsigned type);

// The kit's files through the engine's file system (a file accessor per file).
AudioKitResult AudioFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData);
AudioKitResult AudioFileClose(void* handle, void* userData);
AudioKitResult AudioFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
AudioKitResult AudioFileSeek(void* handle, unsigned position, void* userData);

// The attenuation of a channel that an audio source plays, by the engine's
// own distance; 1.0 for any other channel. The kit's distance is not used.
float AudioRolloff(AudioKitChannel* channel, float distance);

// The master unit's process: advances the audio clock by the block and
// passes the block on unchanged.
int32_t MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                         int outChannels);

// A download stream's bytes as a kit file: the stream is the file's name and
// handle, a read record its user data. Reads ahead of the downloaded bytes
// are not ready yet.
AudioKitResult StreamFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData);
AudioKitResult StreamFileClose(void* handle, void* userData);
AudioKitResult StreamFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
AudioKitResult StreamFileSeek(void* handle, unsigned position, void* userData);

// A looping-off sound read from the stream, streamed, compressed or decoded
// as the flags say; null without a system or when the kit fails, whose text
// and code then go to lastError.
AudioKitSound* CreateFMODSoundFromStream(AudioKitSystem* system, WWW* stream, AudioKitSoundType soundType,
                                         AudioKitSoundFormat format, int frequency, int channels, bool asStream,
                                         bool compressed, AudioKitErrorRecord& lastError);
// An endless 16-bit mono stream at 22050 Hz that the clip's queue feeds
// through pcmRead; the clip is the sound's user data.
AudioKitSound* CreateFMODSoundFromQueue(AudioKitSystem* system, AudioKitPCMReadCallback pcmRead, void* clip,
                                        AudioKitErrorRecord& lastError);
