#pragma once

// The game's sound players: one shared 2D player for the interface sounds
// and the music, and positional players placed in the scene. Their volumes
// are player preferences; the player data's switches turn music and effects
// on and off for the 2D player.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
// An effect waiting for its delay, or sounding after PlayOnce.
class SoundEntry : public System::Object
{
public:
    float time;
    OrvexEngine::AudioClip* clip;
};

class SoundPlayer2D : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kCreatedName = u"SoundPlayer2D (new)";
    static constexpr const char16_t* kObjectName = u"SoundPlayer2D";
    // Delays up to this play at once.
    static constexpr float kImmediateDelay = 0.01f;

    // Made on first use; a scene load destroys it and the next use makes a new one.
    static SoundPlayer2D* get_Instance();
    // For setups that bring a player of their own, with a source of their own.
    static void set_Instance(SoundPlayer2D* value) { s_Instance = value; }
    void PlaySound(OrvexEngine::AudioClip* clip, float delay);
    // Plays the clip unless the same clip started here is still sounding.
    SoundEntry* PlayOnce(OrvexEngine::AudioClip* clip);
    void PlayMusic(OrvexEngine::AudioClip* clip);
    void ResumeMusic() { musicWanted = true; }
    void StopMusic();
    void ApplyVolume();
    void Update();

    OrvexEngine::AudioSource* audioSource;
    OrvexEngine::AudioClip* musicClip;
    bool musicWanted;
    List<SoundEntry*>* playOnceEntries;
    List<SoundEntry*>* delayedEntries;

private:
    static inline SoundPlayer2D* s_Instance = nullptr;
};

class SoundPlayer3D : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kRootName = u"Sounds3D";
    static constexpr const char16_t* kSoundPrefix = u"Sound3D ";
    static constexpr const char16_t* kPlayerName = u"SoundPlayer3D";
    static constexpr const char16_t* kVolume2DKey = u"SoundVolume2D";
    static constexpr const char16_t* kVolume3DKey = u"SoundVolume3D";
    // How long a sound placed by PlayAt lives.
    static constexpr float kPlayAtSeconds = 3.0f;

    static void PlayAt(System::String* name, float x, float y, float z);
    static SoundPlayer3D* Create(OrvexEngine::Transform* parent, float x, float y, float z);
    void Play(System::String* name);
    static int32_t get_Volume2D();
    static void set_Volume2D(int32_t value);
    static int32_t get_Volume3D();
    static void set_Volume3D(int32_t value);

    OrvexEngine::AudioSource* audioSource;

private:
    static inline OrvexEngine::Transform* s_SoundRoot = nullptr;
};
} // namespace Game
