#pragma once

// The script side of playables: a script class derived from Playable backs a
// native playable whose address it keeps, and the director calls its
// "PrepareFrame", "ProcessFrame", "OnSetTime" and "OnSetPlayState" where it
// declares them.

#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine::Experimental::Director
{
// One frame of a playable graph as PrepareFrame and ProcessFrame receive it.
struct FrameData
{
    uint32_t m_FrameID;
    double m_Time;
    double m_LastTime;
    float m_TimeScale;
};

class Playable : public System::Object
{
public:
    // Null once the director has let go of the native playable.
    System::IntPtr m_Ptr;
};

// What the state machine behaviour callbacks receive as the playable of
// their controller, where they take one.
class AnimatorControllerPlayable : public Playable
{
};
} // namespace OrvexEngine::Experimental::Director
