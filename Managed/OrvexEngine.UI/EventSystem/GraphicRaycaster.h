#pragma once

// The raycaster of one canvas's graphics: which of them lie under a pointer,
// front first, unless a 2D or 3D physics object in front of the canvas
// blocks them. It sits on the canvas's object.

#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"

namespace OrvexEngine
{
class Canvas;
}

namespace OrvexEngine::UI
{
class Graphic;

class GraphicRaycaster : public EventSystems::BaseRaycaster
{
public:
    using GraphicList = System::Collections::Generic::List<Graphic*>;
    using PointerEventData = EventSystems::PointerEventData;
    using ResultList = EventSystems::EventSystem::ResultList;

    // Which physics objects can block the graphics behind them.
    enum class BlockingObjects : int32_t
    {
        None = 0,
        TwoD = 1,
        ThreeD = 2,
        All = 3,
    };

    void _ctor();

    void Raycast(PointerEventData* eventData, ResultList* resultAppendList) override;
    // None for an overlay canvas and for a camera-space canvas without its
    // camera; else the canvas's camera, or the main camera.
    Camera* get_eventCamera() override;
    // The canvas's order on an overlay canvas; the lowest priority otherwise.
    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;

    bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
    void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
    // The canvas on this object, looked up again while none is cached.
    Canvas* get_canvas();

    // The canvas's hittable graphics under the point, highest depth first.
    static void Raycast(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, GraphicList* results);

    static GraphicList* s_SortedGraphics;

    bool m_IgnoreReversedGraphics;
    BlockingObjects m_BlockingObjects;
    int32_t m_BlockingMask;
    Canvas* m_Canvas;
    GraphicList* m_RaycastResults;

private:
    // How far along the ray a physics object blocks, the largest float when
    // nothing does.
    float BlockingDistance(Camera* eventCamera, Ray ray);
};
} // namespace OrvexEngine::UI
