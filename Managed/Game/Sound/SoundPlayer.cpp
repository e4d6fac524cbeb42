/*
 * Plays effects and music through one shared audio source, and positional sounds through sources
 * of their own. A request to the shared player either sounds at once or is noted in its lists and
 * music fields; Update then starts the music, counts the entries down and sends due effects back
 * through PlaySound. Volumes come from integer preferences, and storing a new one does not touch
 * any source: the shared player takes it over in ApplyVolume, a positional player at its next
 * Play. Player data with settings must exist before PlaySound or Update runs.
 */
#include "Managed/Game/Sound/SoundPlayer.h"

#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"

namespace Game
{
using OrvexEngine::Object;

namespace
{
// Looked up anew on each call, so a switch changed in the player data takes effect at the next
// sound or frame.
SoundSettings* SoundSwitches()
{
    return Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_PlayerData())->settings);
}

// The meaning of `time` depends on the list: the delay still to wait in delayedEntries, the
// playing time left in playOnceEntries.
SoundEntry* NewSoundEntry(OrvexEngine::AudioClip* clip, float time)
{
    SoundEntry* entry = Moxtar::New<SoundEntry>();
    entry->clip = clip;
    entry->time = time;
    return entry;
}

// Ages the entries by `deltaTime` and hands each one whose time ran out to
// `expired` before removing it.
template<class Expired>
void AgeSoundEntries(List<SoundEntry*>* entries, float deltaTime, Expired expired)
{
    // The index moves on only past entries that stay, because RemoveAt shifts the next entry into
    // the current place. An entry of 0.5 aged by 0.2 a frame goes to 0.3, then 0.1, then below
    // zero, and expires on the third frame.
    for (int32_t i = 0; i < entries->get_Count();)
    {
        SoundEntry* entry = (*entries)[i];
        entry->time -= deltaTime;
        if (entry->time > 0.0f)
        {
            ++i;
            continue;
        }
        expired(entry);
        entries->RemoveAt(i);
    }
}
} // namespace

SoundPlayer2D* SoundPlayer2D::get_Instance()
{
    // The engine's comparison is used here because the static pointer can outlive the object it
    // points to when a scene load destroys the player.
    if (Object::op_Equality(s_Instance, nullptr))
    {
        auto* gameObject = Moxtar::New<OrvexEngine::GameObject>();
        gameObject->set_name(Moxtar::NewString(kCreatedName));
        s_Instance = gameObject->AddComponent<SoundPlayer2D>();
        s_Instance->audioSource = gameObject->AddComponent<OrvexEngine::AudioSource>();
        gameObject->set_name(Moxtar::NewString(kObjectName));
        // The volume can only be applied once the source is assigned, since ApplyVolume works on
        // audioSource.
        s_Instance->ApplyVolume();
    }
    return s_Instance;
}

void SoundPlayer2D::PlaySound(OrvexEngine::AudioClip* clip, float delay)
{
    if (!SoundSwitches()->effectsOn)
        return;
    // This branch also ends the path of a queued effect: Update passes a delay of 0, so the clip
    // plays here and is not queued again. The effects switch is therefore checked twice for such a
    // sound, when it is requested and when it is due.
    if (delay <= kImmediateDelay)
    {
        Moxtar::NotNull(audioSource)->PlayOneShot(clip, 1.0f);
        return;
    }
    if (delayedEntries == nullptr)
        delayedEntries = List<SoundEntry*>::New();
    delayedEntries->Add(NewSoundEntry(clip, delay));
}

// Returns the entry already counting down when the clip is still sounding, otherwise a new one
// whose time is the clip's length. Clips are matched by object, not by name.
SoundEntry* SoundPlayer2D::PlayOnce(OrvexEngine::AudioClip* clip)
{
    if (playOnceEntries == nullptr)
        playOnceEntries = List<SoundEntry*>::New();
    for (SoundEntry* entry : *playOnceEntries)
        if (Object::op_Equality(entry->clip, clip))
        {
            if (entry->time > 0.0f)
                return entry;
            break;
        }
    SoundEntry* entry = NewSoundEntry(clip, Moxtar::NotNull(clip)->get_length());
    playOnceEntries->Add(entry);
    Moxtar::NotNull(audioSource)->PlayOneShot(clip, 1.0f);
    return entry;
}

// Only notes the clip; Update starts it on a later pass. Asking again for the music already wanted
// leaves it running instead of starting it over.
void SoundPlayer2D::PlayMusic(OrvexEngine::AudioClip* clip)
{
    if (Object::op_Equality(musicClip, clip) && musicWanted)
        return;
    // Update assigns a clip only while the source is idle, so without this stop the old music
    // would play on to its end before the new clip got its turn.
    Moxtar::NotNull(audioSource)->Stop();
    musicClip = clip;
    musicWanted = true;
}

// Forgets the clip as well, so ResumeMusic alone brings nothing back afterwards; PlayMusic has to
// name a clip again.
void SoundPlayer2D::StopMusic()
{
    musicWanted = false;
    Moxtar::NotNull(audioSource)->Stop();
    musicClip = nullptr;
}

void SoundPlayer2D::ApplyVolume()
{
    Moxtar::NotNull(audioSource)->set_volume(static_cast<float>(SoundPlayer3D::get_Volume2D()));
}

void SoundPlayer2D::Update()
{
    // With the music switched off nothing here runs: the music is not
    // restarted, queued effects wait and play-once entries do not age.
    if (!SoundSwitches()->musicOn)
        return;
    // Runs whenever the source has fallen silent while music is wanted, which both starts new
    // music and repeats a clip that has ended.
    if (musicClip != nullptr && musicWanted && !audioSource->get_isPlaying())
    {
        audioSource->set_clip(musicClip);
        audioSource->Play();
    }
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    // Play-once entries need no action when they run out; their removal alone lets PlayOnce start
    // the clip again.
    if (playOnceEntries != nullptr)
        AgeSoundEntries(playOnceEntries, deltaTime, [](SoundEntry*) {});
    if (delayedEntries != nullptr)
        AgeSoundEntries(delayedEntries, deltaTime, [this](SoundEntry* entry) { PlaySound(entry->clip, 0.0f); });
}

void SoundPlayer3D::PlayAt(System::String* name, float x, float y, float z)
{
    // All sounds placed here share one root, made on first use and again when the engine reports
    // the old one gone.
    if (Object::op_Equality(s_SoundRoot, nullptr))
        s_SoundRoot = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(kRootName))->get_transform();
    auto* gameObject =
        Moxtar::New<OrvexEngine::GameObject>(System::String::Concat(Moxtar::NewString(kSoundPrefix), name));
    gameObject->get_transform()->set_parent(s_SoundRoot);
    gameObject->get_transform()->set_position(OrvexEngine::Vector3{x, y, z});
    auto* source = gameObject->AddComponent<OrvexEngine::AudioSource>();
    source->set_minDistance(200.0f);
    source->set_clip(ResManager::LoadSound(name));
    source->Play();
    source->set_volume(static_cast<float>(get_Volume3D()));
    // The object goes after this time whether or not the clip has finished, so anything longer
    // than 3 seconds is cut off.
    Object::Destroy(gameObject, kPlayAtSeconds);
}

SoundPlayer3D* SoundPlayer3D::Create(OrvexEngine::Transform* parent, float x, float y, float z)
{
    auto* gameObject = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(kPlayerName));
    gameObject->get_transform()->set_position(OrvexEngine::Vector3{x, y, z});
    gameObject->get_transform()->set_parent(parent);
    SoundPlayer3D* player = gameObject->AddComponent<SoundPlayer3D>();
    player->audioSource = gameObject->AddComponent<OrvexEngine::AudioSource>();
    player->audioSource->set_minDistance(200.0f);
    return player;
}

void SoundPlayer3D::Play(System::String* name)
{
    // Volume and clip are set on every call, so one player can be reused for different sounds and
    // picks up a changed preference. The minimum distance of 200 given by Create holds only until
    // the first Play.
    Moxtar::NotNull(audioSource)->set_volume(static_cast<float>(get_Volume3D()));
    audioSource->set_minDistance(10.0f);
    audioSource->set_clip(ResManager::LoadSound(name));
    audioSource->Play();
}

int32_t SoundPlayer3D::get_Volume2D()
{
    return OrvexEngine::PlayerPrefs::GetInt(Moxtar::NewString(kVolume2DKey), 1);
}

void SoundPlayer3D::set_Volume2D(int32_t value)
{
    OrvexEngine::PlayerPrefs::SetInt(Moxtar::NewString(kVolume2DKey), value);
}

int32_t SoundPlayer3D::get_Volume3D()
{
    return OrvexEngine::PlayerPrefs::GetInt(Moxtar::NewString(kVolume3DKey), 1);
}

void SoundPlayer3D::set_Volume3D(int32_t value)
{
    OrvexEngine::PlayerPrefs::SetInt(Moxtar::NewString(kVolume3DKey), value);
}

namespace
{
const auto s_SoundEntry = Moxtar::ClassBuilder<SoundEntry>(kGameAssemblyName, "", "SoundEntry")
                              .Field("time", &SoundEntry::time)
                              .Field("clip", &SoundEntry::clip);
// Music starts and entry times run down only in Update, so its registration here matters to both.
const auto s_SoundPlayer2D = Moxtar::ClassBuilder<SoundPlayer2D>(kGameAssemblyName, "", "SoundPlayer2D")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Field("audioSource", &SoundPlayer2D::audioSource, Moxtar::kFieldPrivate)
                                 .Field("musicClip", &SoundPlayer2D::musicClip, Moxtar::kFieldPrivate)
                                 .Field("musicWanted", &SoundPlayer2D::musicWanted, Moxtar::kFieldPrivate)
                                 .Field("playOnceEntries", &SoundPlayer2D::playOnceEntries, Moxtar::kFieldPrivate)
                                 .Field("delayedEntries", &SoundPlayer2D::delayedEntries, Moxtar::kFieldPrivate)
                                 .Method<&SoundPlayer2D::Update>("Update");
const auto s_SoundPlayer3D = Moxtar::ClassBuilder<SoundPlayer3D>(kGameAssemblyName, "", "SoundPlayer3D")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Field("audioSource", &SoundPlayer3D::audioSource, Moxtar::kFieldPrivate);
} // namespace
} // namespace Game
