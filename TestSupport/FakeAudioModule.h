#pragma once

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <memory>
#include <string>
#include <vector>

// The audio module as the test sees it, installed while it lives. Its filters
// are records of its own behind the opaque handles; every call that changes
// one is logged as "Create", "Bypass on", "Bypass off" or "Destroy", and the
// frame and scene-load steps as "audio " and their names.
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

    void SetPlayerPaused(bool paused) override
    {
        stepLog->push_back(paused ? "audio SetPlayerPaused true" : "audio SetPlayerPaused false");
    }
    void StopTextures() override { stepLog->push_back("audio StopTextures"); }
    void FixedUpdate() override { stepLog->push_back("audio FixedUpdate"); }
    void Update() override { stepLog->push_back("audio Update"); }
    void UpdateTextures() override { stepLog->push_back("audio UpdateTextures"); }
    void TexturesLevelLoaded() override { stepLog->push_back("audio TexturesLevelLoaded"); }

    AudioFilterDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) override
    {
        return reinterpret_cast<AudioFilterDSP*>(&filter);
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
    AudioFilterDSP* GetFilterDSP(AudioCustomFilter& filter) override
    {
        return reinterpret_cast<AudioFilterDSP*>(&filter);
    }
    void SetFilterDSPBypass(AudioFilterDSP& dsp, bool bypass) override
    {
        log.push_back(bypass ? "Bypass on" : "Bypass off");
        reinterpret_cast<Filter&>(dsp).bypass = bypass;
    }

    std::vector<std::unique_ptr<Filter>> filters;
    std::vector<std::string> log;
    // The frame and scene-load steps go here: the log above unless a test
    // merges them into a trace of its own.
    std::vector<std::string>* stepLog = &log;
};
