#pragma once

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <vector>

// The animation module as the test sees it, installed while it lives: it
// records the custom bindings registered with it.
class FakeAnimationModule final : public IAnimation
{
public:
    struct Registration
    {
        int classID;
        int customBindingType;
        IAnimationBinding* binding;
    };

    FakeAnimationModule() { SetMotrixAnimation(this); }
    ~FakeAnimationModule() { SetMotrixAnimation(nullptr); }
    FakeAnimationModule(const FakeAnimationModule&) = delete;
    FakeAnimationModule& operator=(const FakeAnimationModule&) = delete;

    void RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) override
    {
        registrations.push_back({classID, customBindingType, binding});
    }

    std::vector<Registration> registrations;
};
