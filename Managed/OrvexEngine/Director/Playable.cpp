/*
 * Describes the playable types to the runtime, pairing script field names with their C++ members.
 * AnimatorControllerPlayable adds no fields and is registered with Playable as its parent.
 */
#include "Managed/OrvexEngine/Director/Playable.h"

namespace OrvexEngine::Experimental::Director
{
namespace
{
const auto s_FrameData =
    Moxtar::ClassBuilder<FrameData>("OrvexEngine.dll", "OrvexEngine.Experimental.Director", "FrameData")
        .Field("m_FrameID", &FrameData::m_FrameID, Moxtar::kFieldPrivate)
        .Field("m_Time", &FrameData::m_Time, Moxtar::kFieldPrivate)
        .Field("m_LastTime", &FrameData::m_LastTime, Moxtar::kFieldPrivate)
        .Field("m_TimeScale", &FrameData::m_TimeScale, Moxtar::kFieldPrivate);
// Family is the runtime's word for protected access, so script classes derived from Playable can
// reach the pointer.
const auto s_Playable =
    Moxtar::ClassBuilder<Playable>("OrvexEngine.dll", "OrvexEngine.Experimental.Director", "Playable")
        .Field("m_Ptr", &Playable::m_Ptr, Moxtar::kFieldFamily);
const auto s_AnimatorControllerPlayable =
    Moxtar::ClassBuilder<AnimatorControllerPlayable>("OrvexEngine.dll", "OrvexEngine.Experimental.Director",
                                                     "AnimatorControllerPlayable")
        .Parent<Playable>();
} // namespace
} // namespace OrvexEngine::Experimental::Director
