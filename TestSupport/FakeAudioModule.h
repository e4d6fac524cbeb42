#pragma once

#include "Runtime/Core/Modules/IAudio.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <memory>
#include <string>
#include <vector>

// The audio module as the test sees it, installed while it lives. Its filters
// are records of its own behind the opaque handles; every call that changes
// one is logged as "Create", "Bypass on", "Bypass off" or "Destroy", and the
// other operations as "audio " and their names. It makes no clips and
// supports no format.
class FakeAudioModule final : public IAudio
{
public:
    struct Filter
    {
        MoxtarBehaviour* behaviour;
        bool bypass = false;
    };

    FakeAudioModule() { SetAudioModule(this); }
    ~FakeAudioModule() { SetAudioModule(nullptr); }
    FakeAudioModule(const FakeAudioModule&) = delete;
    FakeAudioModule& operator=(const FakeAudioModule&) = delete;

    void SetListenerPaused(bool paused) override
    {
        stepLog->push_back(paused ? "audio SetListenerPaused true" : "audio SetListenerPaused false");
    }
    void SetPlayerPaused(bool paused) override
    {
        stepLog->push_back(paused ? "audio SetPlayerPaused true" : "audio SetPlayerPaused false");
    }
    void FixedUpdate() override { stepLog->push_back("audio FixedUpdate"); }
    void Update() override { stepLog->push_back("audio Update"); }
    void StopTextures() override { stepLog->push_back("audio StopTextures"); }
    void UpdateTextures() override { stepLog->push_back("audio UpdateTextures"); }
    void TexturesLevelLoaded() override { stepLog->push_back("audio TexturesLevelLoaded"); }
    void TexturesNotifyA() override { stepLog->push_back("audio TexturesNotifyA"); }
    void TexturesNotifyB() override { stepLog->push_back("audio TexturesNotifyB"); }
    AudioClip* CreateAudioClipFromStream(WWW&, int, int, int) override
    {
        stepLog->push_back("audio CreateAudioClipFromStream");
        return nullptr;
    }
    bool IsFormatSupported(const char*) override { return false; }
    void ReapplySettings(int) override { stepLog->push_back("audio ReapplySettings"); }

    AudioKitDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) override
    {
        return reinterpret_cast<AudioKitDSP*>(&filter);
    }
    AudioCustomFilter* CreateAudioCustomFilter(MoxtarBehaviour& behaviour) override
    {
        log.push_back("Create");
        filters.push_back(std::make_unique<Filter>(Filter{&behaviour}));
        return reinterpret_cast<AudioCustomFilter*>(filters.back().get());
    }
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override
    {
        if (filter == nullptr)
            return;
        log.push_back("Destroy");
        std::erase_if(filters, [filter](const auto& f) { return f.get() == reinterpret_cast<Filter*>(filter); });
    }
    AudioKitDSP* GetFilterDSP(AudioCustomFilter& filter) override { return reinterpret_cast<AudioKitDSP*>(&filter); }
    int SetFilterDSPBypass(AudioKitDSP& dsp, bool bypass) override
    {
        log.push_back(bypass ? "Bypass on" : "Bypass off");
        reinterpret_cast<Filter&>(dsp).bypass = bypass;
        return 0;
    }

    std::vector<std::unique_ptr<Filter>> filters;
    std::vector<std::string> log;
    // The frame and scene-load steps go here: the log above unless a test
    // merges them into a trace of its own.
    std::vector<std::string>* stepLog = &log;
};
