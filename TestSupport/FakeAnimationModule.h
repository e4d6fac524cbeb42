#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Modules/IAnimation.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <vector>

// The animation module as the test sees it, installed while it lives: it
// records the custom bindings registered with it, maps no bones and hands out
// one fence for every Animator.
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
    ~FakeAnimationModule() override { SetMotrixAnimation(nullptr); }
    FakeAnimationModule(const FakeAnimationModule&) = delete;
    FakeAnimationModule& operator=(const FakeAnimationModule&) = delete;

    bool GetSkeletonNodeIndices(Component&, const uint32_t*, uint32_t, uint16_t*) override { return false; }
    void RegisterAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) override
    {
        registrations.push_back({classID, customBindingType, binding});
    }
    JobFence& GetJobFence(Component&) override { return fence; }

    std::vector<Registration> registrations;
    JobFence fence;
};
