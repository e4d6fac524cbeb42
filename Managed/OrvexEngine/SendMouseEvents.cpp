/*
 * Finds what lies under the pointer and tells those game objects about presses, drags, clicks and
 * hovering. DoSendMouseEvents fills s_CurrentHits camera by camera, then DispatchHitEvents
 * compares each slot with the press and the last hit remembered for it and sends the messages.
 * s_PressedHits and s_LastHits carry over between frames, while s_CurrentHits is rebuilt in each.
 * SetMouseMoved makes the next run skip the search but not the dispatch.
 */
#include "Managed/OrvexEngine/SendMouseEvents.h"

#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

#include <cmath>
#include <limits>

namespace OrvexEngine
{
namespace
{
// The messages game objects' scripts implement to receive the pointer.
System::String* PressMessage()
{
    return u"OnMousePress"_s;
}
System::String* ClickMessage()
{
    return u"OnMouseClick"_s;
}
System::String* ReleaseMessage()
{
    return u"OnMouseRelease"_s;
}
System::String* DragMessage()
{
    return u"OnMouseDrag"_s;
}
System::String* OverMessage()
{
    return u"OnMouseOver"_s;
}
System::String* ExitMessage()
{
    return u"OnMouseExit"_s;
}
System::String* EnterMessage()
{
    return u"OnMouseEnter"_s;
}

constexpr int32_t kFirstMouseButton = 0;

// The pixel rectangle holds its left and bottom edges, not its right and top.
bool PixelRectContains(const Rect& rect, const Vector3& position)
{
    return position.x >= rect.x && position.x < rect.x + rect.width && position.y >= rect.y &&
           position.y < rect.y + rect.height;
}

// A camera that clears colour (skybox or solid colour) hides what earlier
// cameras found; one that clears less shows it through its misses.
bool ClearsEarlierHits(CameraClearFlags flags)
{
    return flags == CameraClearFlags::Skybox || flags == CameraClearFlags::SolidColor;
}

// A hit replaces what the slot held, so the last camera in the array that hits wins. A miss
// empties the slot only if the camera clears colour.
void StoreRayHit(SendMouseEvents::MouseHitRecord& slot, GameObject* hit, Camera* camera)
{
    if (hit != nullptr)
        slot = {hit, camera};
    else if (ClearsEarlierHits(camera->get_clearFlags()))
        slot = {};
}
} // namespace

bool SendMouseEvents::s_MouseConsumed = false;
SendMouseEvents::MouseHitRecord SendMouseEvents::s_LastHits[kHitSlotCount] = {};
SendMouseEvents::MouseHitRecord SendMouseEvents::s_PressedHits[kHitSlotCount] = {};
SendMouseEvents::MouseHitRecord SendMouseEvents::s_CurrentHits[kHitSlotCount] = {};
Moxtar::Array<Camera*>* SendMouseEvents::s_Cameras = nullptr;

void SendMouseEvents::MouseHitRecord::Send(System::String* message) const
{
    // Callers check IsSet first. DontRequireReceiver is passed because most objects under the
    // pointer need not handle each message.
    Moxtar::NotNull(target)->SendMessage(message, nullptr, SendMessageOptions::DontRequireReceiver);
}

void SendMouseEvents::SetMouseMoved()
{
    s_MouseConsumed = true;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    const Vector3 mousePosition = Input::get_mousePosition();
    const int32_t cameraCount = Camera::get_allCamerasCount();
    // The array is kept between frames and made anew only when the number of cameras changes.
    if (s_Cameras == nullptr || s_Cameras->get_Length() != cameraCount)
        s_Cameras = Moxtar::Array<Camera*>::New(cameraCount);
    Camera::GetAllCameras(s_Cameras);

    // Cleared even when the GUI used the mouse: the dispatch then sees empty hits, so the last
    // object gets its exit message and a release brings no click.
    for (MouseHitRecord& hit : s_CurrentHits)
        hit = {};

    if (!s_MouseConsumed)
    {
        for (int32_t i = 0; i < s_Cameras->get_Length(); ++i)
        {
            Camera* camera = (*s_Cameras)[i];
            if (OrvexEngine::Object::op_Equality(camera, nullptr))
                continue;
            if (skipRTCameras != 0 && camera->get_targetTexture() != nullptr)
                continue;
            if (!PixelRectContains(camera->get_pixelRect(), mousePosition))
                continue;

            // The GUI slot ignores the clear flags: a camera with a GUI layer but no element under
            // the pointer empties it, and a camera without a layer leaves it alone.
            GUILayer* layer = camera->GetComponent<GUILayer>();
            if (OrvexEngine::Object::op_Implicit(layer))
            {
                Behaviour* element = layer->HitTest(mousePosition);
                if (OrvexEngine::Object::op_Implicit(element))
                    s_CurrentHits[kGUILayerSlot] = {element->get_gameObject(), camera};
                else
                    s_CurrentHits[kGUILayerSlot] = {};
            }

            // With no event layers both rays are skipped, so the two physics slots keep what
            // earlier cameras found, even if this camera clears colour.
            if (camera->get_eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(mousePosition);
            const float directionZ = ray.get_direction().z;
            // The clip range is divided by the ray's z component to get a length along the ray:
            // planes at 1 and 101 with z 0.5 give 200. The absolute value covers rays towards
            // negative z, and a z near 0 gives infinity instead of a division by it.
            const float distance =
                Mathf::Approximately(0.0f, directionZ)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / directionZ);
            // An object's layer must be in both masks to be hit.
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();

            StoreRayHit(s_CurrentHits[kPhysicsSlot], camera->RaycastTry(ray, distance, mask), camera);
            StoreRayHit(s_CurrentHits[kPhysics2DSlot], camera->RaycastTry2D(ray, distance, mask), camera);
        }
    }

    // Empty slots are dispatched too, since exit, drag and release messages are due when nothing
    // is under the pointer.
    for (int32_t slot = 0; slot < kHitSlotCount; ++slot)
        DispatchHitEvents(slot, s_CurrentHits[slot]);
    s_MouseConsumed = false;
}

// Button messages go out before hover messages, so an object that is reached and pressed in the
// same frame gets its press before its enter.
void SendMouseEvents::DispatchHitEvents(int32_t slot, const MouseHitRecord& hit)
{
    const bool down = Input::GetMouseButtonDown(kFirstMouseButton);
    const bool held = Input::GetMouseButton(kFirstMouseButton);
    MouseHitRecord& pressed = s_PressedHits[slot];

    if (down)
    {
        if (hit.IsSet())
        {
            pressed = hit;
            pressed.Send(PressMessage());
        }
    }
    else if (!held)
    {
        // The release goes to the pressed object wherever the pointer is now; the click comes
        // before it, and only if the same object is still hit through the same camera.
        if (pressed.IsSet())
        {
            if (MouseHitRecord::SameHit(hit, pressed))
                pressed.Send(ClickMessage());
            pressed.Send(ReleaseMessage());
            pressed = {};
        }
    }
    else if (pressed.IsSet())
    {
        // The drag goes to the object that was pressed, even after the pointer has left it.
        pressed.Send(DragMessage());
    }

    MouseHitRecord& last = s_LastHits[slot];
    // Two empty hits also count as the same, hence the IsSet check inside.
    if (MouseHitRecord::SameHit(hit, last))
    {
        if (hit.IsSet())
            hit.Send(OverMessage());
    }
    else
    {
        // Moving from A to B sends exit to A, then enter and over to B, all in one frame.
        if (last.IsSet())
            last.Send(ExitMessage());
        if (hit.IsSet())
        {
            hit.Send(EnterMessage());
            hit.Send(OverMessage());
        }
    }
    last = hit;
}

namespace
{
const auto s_SendMouseEvents =
    Moxtar::ClassBuilder<SendMouseEvents>("OrvexEngine.dll", "OrvexEngine", "SendMouseEvents")
        .Method<&SendMouseEvents::SetMouseMoved>("SetMouseMoved")
        .Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents");
} // namespace
} // namespace OrvexEngine
