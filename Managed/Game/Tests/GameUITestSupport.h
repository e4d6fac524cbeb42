#pragma once

// The game's shared interface pieces over the UI library's script classes:
// the flow fixture's stand-ins, objects with rect transforms made for a test
// and destroyed after it, and frames of a given length, which the frame time
// reports too. The UI library's rebuild queues are emptied after each test.

#include "Managed/Game/Tests/FlowTestSupport.h"
#include "Managed/OrvexEngine/Transform.h"

namespace GameTests
{
// Destroyed elements queue their parents for a rebuild: the queues are
// emptied after a test.
void ClearUIRebuildQueues();

class GameUITest : public FlowTest
{
protected:
    void TearDown() override;

    // An active object with a rect transform under `parent`, a root when null.
    OrvexEngine::RectTransform* MakeRect(const char* name, OrvexEngine::RectTransform* parent = nullptr);
    template<class T>
    static T* AddTo(OrvexEngine::Component* component)
    {
        return component->get_gameObject()->AddComponent<T>();
    }
    void FrameOf(float seconds)
    {
        Natives().frameTime = seconds;
        Frame(seconds);
    }
};
} // namespace GameTests
