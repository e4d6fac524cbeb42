#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"

// Stand-ins with factories for behaviour classes of later layers, under their
// class-table IDs and names, so that the rules between them can be exercised.
template<int ClassID, int BaseClassID, const char* const& Name>
class StandInBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = ClassID;
    static constexpr int kBaseClassID = BaseClassID;
    static constexpr const char* kClassName = Name;
    static constexpr bool kIsAbstract = false;

    explicit StandInBehaviour(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

inline constexpr const char* kCameraName = "Camera";
inline constexpr const char* kFlareLayerName = "FlareLayer";
inline constexpr const char* kCanvasName = "Canvas";
inline constexpr const char* kAudioSourceName = "AudioSource";

typedef StandInBehaviour<20, 8, kCameraName> StandInCamera;
typedef StandInBehaviour<124, 8, kFlareLayerName> StandInFlareLayer;
typedef StandInBehaviour<223, 8, kCanvasName> StandInCanvas;
typedef StandInBehaviour<82, 180, kAudioSourceName> StandInAudioSource;
