#pragma once

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>
#include <string>

class Collider;
class Object;
struct MessageIdentifier;

// Bits of a game object's supported-messages mask the physics step reads.
constexpr uint32_t kSupportsVelocityChange = 0x20;
constexpr uint32_t kSupportsTriggerStay = 0x200;

// Bits of a shape's filter word 2.
constexpr uint32_t kFilterSuppressCollisions = 1u << 4;
// The pair-request bits compared between two shapes (w AND this not zero).
constexpr uint32_t kFilterPairRequestMask = 0x3FF3;

// The scene's filter shader: suppresses pairs whose layers do not collide,
// pairs a collider ignores and shapes marked suppressed; otherwise asks for
// trigger reports or a solved contact, plus continuous contact when the two
// shapes' request bits meet.
uint16_t PhysicsFilterShader(uint32_t attributes0, PhysicsKitFilterData filterData0, uint32_t attributes1,
                             PhysicsKitFilterData filterData1, uint16_t& pairFlags, const void* constantBlock,
                             uint32_t constantBlockSize);

// The collider whose address filter words 1 and 3 hold, or null.
Collider* ColliderOfFilterData(const PhysicsKitFilterData& data);
// True when the collider behind a's filter words ignores the one behind b's.
bool IsCollisionIgnored(const PhysicsKitFilterData& a, const PhysicsKitFilterData& b);
// True when the layers in the two words 0 do not collide or the colliders
// are ignored.
bool IsFilterPairIgnored(const PhysicsKitFilterData& a, const PhysicsKitFilterData& b);

// Tells the trigger's game object, the other collider's body's (or its own)
// and, where they differ, the other trigger's and the trigger's body's.
void SendTriggerMessage(Collider* trigger, Collider* other, const MessageIdentifier& message);

// A queued report's text: the message, then the object's hierarchy and, for
// a mesh collider, its mesh's detail text.
std::string PendingReportText(const std::string& message, Object* object);
