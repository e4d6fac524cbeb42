#pragma once

// The engine's script classes that the behaviour benchmarks run on: the object
// with its instance ID and cached native pointer, and the behaviour base whose
// Update the game's classes override. One benchmark program includes it once.
#include "Platform/Moxtar/Metadata.h"

#include <cstdint>

namespace BenchmarkScripts
{
constexpr char kEngineImage[] = "BenchEngine.dll";
constexpr char kGameImage[] = "BenchGame.dll";

class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class EngineMoxtarBehaviour : public EngineObject
{
public:
    virtual void Update() {}
};

inline const auto s_Object = Moxtar::ClassBuilder<EngineObject>(kEngineImage, "OrvexEngine", "Object");
inline const auto s_MoxtarBehaviour =
    Moxtar::ClassBuilder<EngineMoxtarBehaviour>(kEngineImage, "OrvexEngine", "MoxtarBehaviour").Parent<EngineObject>();
} // namespace BenchmarkScripts
