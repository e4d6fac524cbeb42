/*
 * Replaces the engine's audio, frame time, level loading and animator functions with fakes that a
 * test can steer and inspect, and installs a resource manager for the assets it adds. The fakes
 * take their answers from the one object behind Natives() and record calls there. Setup resets
 * that object and puts the fakes in place before the base setup runs. Teardown goes through the
 * base first, then the assets, then the manager, and lets go of the natives last.
 */
#include "Managed/Game/Tests/FlowTestSupport.h"

#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Application.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <algorithm>
#include <cctype>

namespace GameTests
{
using OrvexEngine::AudioClip;
using OrvexEngine::AudioSource;

FlowNatives& Natives()
{
    static FlowNatives natives;
    return natives;
}

namespace
{
std::string ClipName(AudioClip* clip)
{
    // A missing clip is logged as "null", so a call made without one still shows in the log.
    return clip != nullptr ? Moxtar::ToUTF8(clip->get_name()) : "null";
}

float FakeDeltaTime()
{
    return Natives().frameTime;
}

void FakePlayOneShot(AudioSource*, AudioClip* clip, float)
{
    Natives().calls.push_back("oneshot " + ClipName(clip));
}

void FakeSetClip(AudioSource*, AudioClip* clip)
{
    Natives().calls.push_back("clip " + ClipName(clip));
}

void FakePlay(AudioSource*, uint64_t)
{
    Natives().calls.push_back("play");
    // One flag stands for all sources, and clip length does not end it: it stays set until a stop
    // or until the test changes it.
    Natives().sourcePlaying = true;
}

void FakeStop(AudioSource*)
{
    Natives().calls.push_back("stop");
    Natives().sourcePlaying = false;
}

bool FakeIsPlaying(AudioSource*)
{
    return Natives().sourcePlaying;
}

void FakeSetFloat(AudioSource*, float) {}

float FakeClipLength(AudioClip*)
{
    return Natives().clipLength;
}

OrvexEngine::AsyncOperation* FakeLoadLevelAsync(System::String* name, int32_t, bool, bool)
{
    Natives().calls.push_back("load " + Moxtar::ToUTF8(name));
    // Each load gets a new operation, but whether it is done and how far it is come from the
    // shared loadDone, so all operations finish together.
    return Moxtar::New<OrvexEngine::AsyncOperation>();
}

bool FakeIsDone(OrvexEngine::AsyncOperation*)
{
    return Natives().loadDone;
}

float FakeProgress(OrvexEngine::AsyncOperation*)
{
    return Natives().loadDone ? 1.0f : 0.5f;
}

// The operations made above have no native load behind them, so there is nothing to destroy.
void FakeDestroyOperation(OrvexEngine::AsyncOperation*) {}

System::String* FakeLoadedLevelName()
{
    return Moxtar::NewString(Natives().loadedLevel.c_str());
}

OrvexEngine::AnimatorStateInfo FakeStateInfo(OrvexEngine::Animator*, int32_t)
{
    // Zeroed first, so the fields that are not set below have a known value.
    OrvexEngine::AnimatorStateInfo info{};
    info.m_NormalizedTime = Natives().animatorTime;
    info.m_Loop = Natives().animatorLoops ? 1 : 0;
    return info;
}

void FakeAnimatorSpeed(OrvexEngine::Animator*, float) {}

void FakeAnimatorPlay(OrvexEngine::Animator*, int32_t, int32_t, float)
{
    ++Natives().animatorPlays;
}
} // namespace

void FlowTest::SetUp()
{
    // Resets everything a former test set or logged, so a test must set its own values after this
    // call.
    Natives() = FlowNatives{};
    // Each fake is registered under the full managed signature, parameter types included, and its
    // C++ parameters follow that signature, with the object first for instance methods.
    Fake("OrvexEngine.Time::get_deltaTime()", &FakeDeltaTime);
    Fake("OrvexEngine.AudioSource::PlayOneShot(OrvexEngine.AudioClip,System.Single)", &FakePlayOneShot);
    Fake("OrvexEngine.AudioSource::set_clip(OrvexEngine.AudioClip)", &FakeSetClip);
    Fake("OrvexEngine.AudioSource::Play(System.UInt64)", &FakePlay);
    Fake("OrvexEngine.AudioSource::Stop()", &FakeStop);
    Fake("OrvexEngine.AudioSource::get_isPlaying()", &FakeIsPlaying);
    Fake("OrvexEngine.AudioSource::set_volume(System.Single)", &FakeSetFloat);
    Fake("OrvexEngine.AudioSource::set_minDistance(System.Single)", &FakeSetFloat);
    Fake("OrvexEngine.AudioClip::get_length()", &FakeClipLength);
    Fake("OrvexEngine.Application::LoadLevelAsync(System.String,System.Int32,System.Boolean,System.Boolean)",
         &FakeLoadLevelAsync);
    Fake("OrvexEngine.AsyncOperation::get_isDone()", &FakeIsDone);
    Fake("OrvexEngine.AsyncOperation::get_progress()", &FakeProgress);
    Fake("OrvexEngine.AsyncOperation::InternalDestroy()", &FakeDestroyOperation);
    Fake("OrvexEngine.Application::get_loadedLevelName()", &FakeLoadedLevelName);
    Fake("OrvexEngine.Animator::GetCurrentAnimatorStateInfo(System.Int32)", &FakeStateInfo);
    Fake("OrvexEngine.Animator::set_speed(System.Single)", &FakeAnimatorSpeed);
    Fake("OrvexEngine.Animator::Play(System.Int32,System.Int32,System.Single)", &FakeAnimatorPlay);
    GameTest::SetUp();
    m_Resources.emplace();
    SetManagerPtrInContext(ManagerContext::kResourceManager, m_Resources->object);
}

void FlowTest::TearDown()
{
    // The cache and the player instance are dropped before the assets are deleted, so neither
    // keeps hold of an asset that is gone.
    Game::ResManager::ClearCaches();
    Game::SoundPlayer2D::set_Instance(nullptr);
    GameTest::TearDown();
    for (::Object* asset : m_Assets)
        DeleteObject(asset);
    // The context lets go of the manager before it is destroyed, so it does not point at a dead
    // object.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    m_Resources.reset();
    // Finalizers run before m_Natives is cleared, since they may still call faked functions such
    // as the operations' InternalDestroy.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    m_Natives.clear();
}

OrvexEngine::GameObject* FlowTest::NewGameObject(const char16_t* name)
{
    auto* gameObject = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(name));
    // The id is kept rather than the pointer, so an object that a test destroys itself leaves no
    // dangling pointer in the list.
    m_Objects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

namespace
{
std::string ResourceKey(const std::u16string& path)
{
    std::string key = Moxtar::ToUTF8(Moxtar::NewString(path));
    // Lower-cases the path, so "UI/Panel" is listed as "ui/panel". The unsigned char parameter
    // matters, as tolower is undefined for the negative values that bytes of non-ASCII text can
    // have.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}
} // namespace

OrvexEngine::GameObject* FlowTest::AddPrefab(const std::u16string& path, bool withAnimator)
{
    OrvexEngine::GameObject* prefab = NewGameObject(path.c_str());
    if (withAnimator)
        prefab->AddComponent<OrvexEngine::Animator>();
    ListPrefab(path, prefab);
    return prefab;
}

// Lists the object itself, not a copy, so later changes to it show in the listed prefab. The
// manager takes native objects, hence the lookup by id.
void FlowTest::ListPrefab(const std::u16string& path, OrvexEngine::GameObject* prefab)
{
    (*m_Resources)->AddResource(ResourceKey(path), FindLiveObject(prefab->GetInstanceID()));
}

AudioClip* FlowTest::AddClip(const std::u16string& path)
{
    auto* native =
        static_cast<::AudioClip*>(CreateObjectOfClass(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The name keeps the path's own case, while the resource key is lower-cased. The call log uses
    // the name, so tests compare clips by the path as written.
    native->SetName(Moxtar::ToUTF8(Moxtar::NewString(path)).c_str());
    // m_Assets records the clip for deletion at teardown.
    m_Assets.push_back(native);
    (*m_Resources)->AddResource(ResourceKey(path), native);
    return static_cast<AudioClip*>(GetOrCreateScriptObject(native));
}

OrvexEngine::Sprite* FlowTest::AddSprite(const std::u16string& path)
{
    auto* native =
        static_cast<::Sprite*>(CreateObjectOfClass(::Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    native->SetName(Moxtar::ToUTF8(Moxtar::NewString(path)).c_str());
    m_Assets.push_back(native);
    (*m_Resources)->AddResource(ResourceKey(path), native);
    return static_cast<OrvexEngine::Sprite*>(GetOrCreateScriptObject(native));
}

std::vector<std::string> FlowTest::TakeBoxTexts()
{
    std::vector<std::string> texts;
    for (Game::TextMessageBox* box : LiveComponents<Game::TextMessageBox>())
    {
        texts.push_back(Moxtar::ToUTF8(box->firstText) + "|" + Moxtar::ToUTF8(box->secondText));
        // Destroyed at once, after its texts are copied, so the next call does not return this box
        // again.
        OrvexEngine::Object::DestroyImmediate(box->get_gameObject());
    }
    return texts;
}
} // namespace GameTests
