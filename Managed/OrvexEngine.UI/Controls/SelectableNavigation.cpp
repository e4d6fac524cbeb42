// How a move event leaves a selectable control: to the explicit target of a
// side, or to the best enabled control found in that direction.

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"

#include "Managed/OrvexEngine/Values/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvexEngine::UI
{
namespace
{
// The centre of a control's rect in world space; its transform's origin
// when it has no rect.
Vector3 WorldCentreOf(Selectable* sel)
{
    Transform* transform = sel->get_transform();
    auto* rect = Moxtar::As<RectTransform>(transform);
    // The rect's centre can lie away from the transform's origin, so it is taken in local space
    // and then carried to world space.
    const Vector2 centre = rect != nullptr ? rect->get_rect().get_center() : Vector2::get_zero();
    return transform->TransformPoint(Vector2::op_Implicit(centre));
}
} // namespace

Selectable* Selectable::FindSelectableOnLeft()
{
    // An explicit target is returned as it was assigned, null or inactive included; Navigate
    // decides whether it can be selected.
    if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
        return m_Navigation.get_selectOnLeft();
    // The search follows the control's own rotation: a quarter turn that carries its x axis to
    // world up makes its left search world down.
    if (m_Navigation.SearchesAlong(Navigation::Mode::Horizontal))
        return FindSelectable(get_transform()->get_rotation() * Vector3::get_left());
    // Null here means that this side leads nowhere, and Navigate then leaves the selection alone.
    return nullptr;
}

Selectable* Selectable::FindSelectableOnRight()
{
    if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
        return m_Navigation.get_selectOnRight();
    if (m_Navigation.SearchesAlong(Navigation::Mode::Horizontal))
        return FindSelectable(get_transform()->get_rotation() * Vector3::get_right());
    return nullptr;
}

Selectable* Selectable::FindSelectableOnUp()
{
    if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
        return m_Navigation.get_selectOnUp();
    if (m_Navigation.SearchesAlong(Navigation::Mode::Vertical))
        return FindSelectable(get_transform()->get_rotation() * Vector3::get_up());
    return nullptr;
}

Selectable* Selectable::FindSelectableOnDown()
{
    if (m_Navigation.get_mode() == Navigation::Mode::Explicit)
        return m_Navigation.get_selectOnDown();
    if (m_Navigation.SearchesAlong(Navigation::Mode::Vertical))
        return FindSelectable(get_transform()->get_rotation() * Vector3::get_down());
    return nullptr;
}

// The score is the cosine of the angle to a candidate over its distance:
// nearer and better aligned wins, the earlier entry on a tie.
Selectable* Selectable::FindSelectable(Vector3 dir)
{
    dir = dir.get_normalized();
    Transform* transform = get_transform();
    // The edge point is computed in the rect's own space, so the world direction is turned back by
    // the control's rotation first.
    const Vector3 localDir = Quaternion::Inverse(transform->get_rotation()) * dir;
    // Distances start at the edge facing the direction, not at the centre, so a wide control does
    // not look far from its neighbours.
    const Vector3 pos = transform->TransformPoint(
        GetPointOnRectEdge(Moxtar::As<RectTransform>(transform), Vector2::New(localDir.x, localDir.y)));
    float maxScore = -std::numeric_limits<float>::infinity();
    Selectable* bestPick = nullptr;
    SelectableList* selectables = get_allSelectables();
    for (int32_t i = 0; i < selectables->get_Count(); ++i)
    {
        Selectable* sel = (*selectables)[i];
        if (sel == this || OrvexEngine::Object::op_Equality(sel, nullptr))
            continue;
        if (!sel->IsInteractable() || sel->get_navigation().get_mode() == Navigation::Mode::None)
            continue;
        const Vector3 myVector = WorldCentreOf(sel) - pos;
        const float dot = Vector3::Dot(dir, myVector);
        // This drops candidates behind the edge point or exactly beside it. It also guards the
        // division below, since a centre lying on the edge point gives a dot of 0.
        if (dot <= 0.0f)
            continue;
        // The dot is distance times cosine, so dividing by the squared distance leaves cosine over
        // distance. Searching right, a centre at (3, 0) scores 3/9 = 0.33 and one at (1, 1) scores
        // 1/2 = 0.5, so the nearer diagonal one wins.
        const float score = dot / myVector.get_sqrMagnitude();
        if (score > maxScore)
        {
            maxScore = score;
            bestPick = sel;
        }
    }
    return bestPick;
}

Vector3 Selectable::GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    // With zero returned, FindSelectable measures from the transform's origin.
    if (rect == nullptr)
        return Vector3::get_zero();
    // The larger component becomes 1 or -1, which puts the point on the border: (0.6, 0.8) becomes
    // (0.75, 1). A zero direction is left alone, as it would divide by zero, and yields the
    // centre.
    if (Vector2::op_Inequality(dir, Vector2::get_zero()))
        dir = dir / std::max(std::fabs(dir.x), std::fabs(dir.y));
    const Rect r = rect->get_rect();
    // The halved direction spans the rect from its centre: for a size of 100 by 40, (0.75, 1)
    // gives an offset of (37.5, 20), on the top edge.
    const Vector2 edge = r.get_center() + Vector2::Scale(r.get_size(), dir * 0.5f);
    return Vector2::op_Implicit(edge);
}

void Selectable::OnMove(AxisEventData* eventData)
{
    switch (eventData->get_moveDir())
    {
    case EventSystems::MoveDirection::Left: Navigate(eventData, FindSelectableOnLeft()); break;
    case EventSystems::MoveDirection::Up: Navigate(eventData, FindSelectableOnUp()); break;
    case EventSystems::MoveDirection::Right: Navigate(eventData, FindSelectableOnRight()); break;
    case EventSystems::MoveDirection::Down: Navigate(eventData, FindSelectableOnDown()); break;
    case EventSystems::MoveDirection::None: break;
    }
}

void Selectable::Navigate(AxisEventData* eventData, Selectable* sel)
{
    // Explicit targets have not passed the filters of FindSelectable, so null and inactive ones
    // are stopped here.
    if (OrvexEngine::Object::op_Inequality(sel, nullptr) && sel->IsActive())
        eventData->set_selectedObject(sel->get_gameObject());
}
} // namespace OrvexEngine::UI
