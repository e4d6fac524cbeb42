#pragma once

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"

#include <cstdint>

namespace OrvexEngine
{
// Turns the first mouse button and the pointer into messages to the game
// objects under it. Each frame every camera under the pointer is asked for
// what lies there through its GUI layer, a 3D ray and a 2D ray; each of the
// three ways keeps its own hit slot, press and last hit.
class SendMouseEvents : public System::Object
{
public:
    // One slot's hit: the object that gets the messages and the camera that
    // found it. Set only while both are live.
    struct MouseHitRecord
    {
        GameObject* target;
        Camera* camera;

        bool IsSet() const
        {
            return OrvexEngine::Object::op_Implicit(target) && OrvexEngine::Object::op_Implicit(camera);
        }
        static bool SameHit(const MouseHitRecord& lhs, const MouseHitRecord& rhs)
        {
            return OrvexEngine::Object::op_Equality(lhs.target, rhs.target) &&
                   OrvexEngine::Object::op_Equality(lhs.camera, rhs.camera);
        }
        void Send(System::String* message) const;
    };

    enum HitSlot : int32_t
    {
        kGUILayerSlot = 0,
        kPhysicsSlot = 1,
        kPhysics2DSlot = 2,
        kHitSlotCount = 3,
    };

    // Called by the immediate-mode GUI when it used the mouse: the next
    // frame finds no hits.
    static void SetMouseMoved();
    // Called once a frame by the player loop; non-zero skips cameras that
    // render into a texture.
    static void DoSendMouseEvents(int32_t skipRTCameras);

private:
    static void DispatchHitEvents(int32_t slot, const MouseHitRecord& hit);

    static bool s_MouseConsumed;
    static MouseHitRecord s_LastHits[kHitSlotCount];
    static MouseHitRecord s_PressedHits[kHitSlotCount];
    static MouseHitRecord s_CurrentHits[kHitSlotCount];
    static Moxtar::Array<Camera*>* s_Cameras;
};
} // namespace OrvexEngine
