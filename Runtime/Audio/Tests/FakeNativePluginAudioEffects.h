#pragma once

#include "Runtime/Audio/AudioEffectBridge.h"

#include <vector>

// The loaded native plugins' audio effects as the test sets them, installed
// while it lives: one list of definitions per plugin, in load order.
class FakeNativePluginAudioEffects final : public NativePluginAudioEffects
{
public:
    FakeNativePluginAudioEffects() { SetNativePluginAudioEffects(this); }
    ~FakeNativePluginAudioEffects() override { SetNativePluginAudioEffects(nullptr); }
    FakeNativePluginAudioEffects(const FakeNativePluginAudioEffects&) = delete;
    FakeNativePluginAudioEffects& operator=(const FakeNativePluginAudioEffects&) = delete;

    int GetPluginCount() const override { return static_cast<int>(plugins.size()); }
    int GetAudioEffectDefinitions(int plugin, AudioEffectDefinition*** definitions) const override
    {
        *definitions = const_cast<AudioEffectDefinition**>(plugins[plugin].data());
        return static_cast<int>(plugins[plugin].size());
    }

    std::vector<std::vector<AudioEffectDefinition*>> plugins;
};
