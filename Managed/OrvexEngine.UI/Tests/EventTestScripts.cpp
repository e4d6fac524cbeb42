/*
 * Records the events that test handlers receive into a shared script log, and answers physics ray
 * casts from objects a test has placed. Handlers and modules all append "<object> <what>" lines
 * through RecordEvent. The cast functions let Meet select indices into the one shared world and
 * turn those indices into hit records. They answer casts only once RegisterFakePhysicsCasts has
 * put them under the engine's internal call names. The world is made at the first Get and dropped
 * by Clear, so placed objects stay in effect until a test clears them.
 */
#include "Managed/OrvexEngine.UI/Tests/EventTestScripts.h"

#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"

#include <string>

namespace UITests
{
namespace
{
using OrvexEngine::GameObject;
using OrvexEngine::MoxtarBehaviour;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using System::Collections::Generic::List;

// Each handler interface in the C++ base list is repeated here for the script class. Keep the two
// lists in step when a handler gains or loses an event.
const auto s_PressHandler = Moxtar::ClassBuilder<PressHandler>(kTestImage, kTestNamespace, "PressHandler")
                                .Parent<MoxtarBehaviour>()
                                .Implements<Events::IPointerEnterHandler>()
                                .Implements<Events::IPointerExitHandler>()
                                .Implements<Events::IPointerDownHandler>()
                                .Implements<Events::IPointerUpHandler>()
                                .Implements<Events::IPointerClickHandler>();
const auto s_ClickHandler = Moxtar::ClassBuilder<ClickHandler>(kTestImage, kTestNamespace, "ClickHandler")
                                .Parent<MoxtarBehaviour>()
                                .Implements<Events::IPointerClickHandler>();
const auto s_DragHandler = Moxtar::ClassBuilder<DragHandler>(kTestImage, kTestNamespace, "DragHandler")
                               .Parent<MoxtarBehaviour>()
                               .Implements<Events::IInitializePotentialDragHandler>()
                               .Implements<Events::IBeginDragHandler>()
                               .Implements<Events::IDragHandler>()
                               .Implements<Events::IEndDragHandler>();
const auto s_DropHandler = Moxtar::ClassBuilder<DropHandler>(kTestImage, kTestNamespace, "DropHandler")
                               .Parent<MoxtarBehaviour>()
                               .Implements<Events::IDropHandler>();
const auto s_SelectHandler = Moxtar::ClassBuilder<SelectHandler>(kTestImage, kTestNamespace, "SelectHandler")
                                 .Parent<MoxtarBehaviour>()
                                 .Implements<Events::ISelectHandler>()
                                 .Implements<Events::IDeselectHandler>();
const auto s_ListedRaycaster = Moxtar::ClassBuilder<ListedRaycaster>(kTestImage, kTestNamespace, "ListedRaycaster")
                                   .Parent<Events::BaseRaycaster>()
                                   .Constructor<&ListedRaycaster::_ctor>();
// RecordingModule declares no _ctor of its own, so this name resolves to the inherited one.
const auto s_RecordingModule = Moxtar::ClassBuilder<RecordingModule>(kTestImage, kTestNamespace, "RecordingModule")
                                   .Parent<Events::BaseInputModule>()
                                   .Constructor<&RecordingModule::_ctor>();
// Registered without a constructor: Get creates the lists right after making the object.
const auto s_FakeCollisionWorld =
    Moxtar::ClassBuilder<FakeCollisionWorld>(kTestImage, kTestNamespace, "FakeCollisionWorld");

// Static data is scanned by the collector, so the world lives here.
FakeCollisionWorld* gFakeCollisionWorld = nullptr;

void RecordEvent(MoxtarBehaviour* behaviour, const std::string& what)
{
    // The object's name goes first, so events of several objects can be told apart in one log:
    // "enter" on an object named Button becomes "Button enter".
    ScriptLog().push_back(Moxtar::ToUTF8(behaviour->get_gameObject()->get_name()) + " " + what);
}

// A collider's script object standing for the object's transform, so that
// the collider's component calls reach the object.
template<class C>
C* ColliderOf(GameObject* object)
{
    // Both identity fields are copied from the transform, and nothing is added to the object
    // itself. Each hit gets a new script object, so two hits on one object carry different
    // collider pointers.
    OrvexEngine::Transform* transform = object->get_transform();
    C* collider = Moxtar::New<C>();
    collider->m_InstanceID = transform->m_InstanceID;
    collider->m_CachedPtr = transform->m_CachedPtr;
    return collider;
}

// The indices of the placed objects a cast of the kind meets, in placing order.
List<int32_t>* Meet(float maxDistance, int32_t layerMask, FakeCollisionWorld::Kinds kind)
{
    FakeCollisionWorld* world = FakeCollisionWorld::Get();
    // The mask and length are kept before any filtering, so a test can check them even when the
    // cast meets nothing. The next cast of either dimension overwrites them.
    world->lastMask = layerMask;
    world->lastDistance = maxDistance;
    auto* met = List<int32_t>::New();
    // The three lists run in parallel: index i is the same placement in each. The length limit is
    // inclusive, so an object at 10 is met by a cast of length 10. An object on layer 5 needs bit
    // 1 << 5 = 32 in the mask. The kind test is bitwise too: kBothKinds (3) & kOnly2D (2) is 2, so
    // such an object takes part in both kinds of cast.
    for (int32_t i = 0; i < world->objects->get_Count(); ++i)
        if ((*world->distances)[i] <= maxDistance && (layerMask & (1 << (*world->objects)[i]->get_layer())) != 0 &&
            ((*world->kinds)[i] & kind) != 0)
            met->Add(i);
    return met;
}

// The point lies at the placed distance only for a direction of length one: from (0, 0, -10) along
// (0, 0, 1) at distance 4 it is (0, 0, -6). The normal is fixed and does not follow the direction
// of the ray.
OrvexEngine::RaycastHit HitOf3D(int32_t placed, Vector3 origin, Vector3 direction)
{
    FakeCollisionWorld* world = FakeCollisionWorld::Get();
    OrvexEngine::RaycastHit hit{};
    hit.m_Distance = (*world->distances)[placed];
    hit.m_Point = origin + direction * hit.m_Distance;
    hit.m_Normal = Vector3::New(0.0f, 0.0f, -1.0f);
    hit.m_Collider = ColliderOf<OrvexEngine::Collider>((*world->objects)[placed]);
    return hit;
}

OrvexEngine::RaycastHit2D HitOf2D(int32_t placed, Vector2 origin, Vector2 direction, float castDistance)
{
    FakeCollisionWorld* world = FakeCollisionWorld::Get();
    OrvexEngine::RaycastHit2D hit{};
    hit.m_Distance = (*world->distances)[placed];
    // The fraction is the share of the cast's length used up to the hit: distance 5 in a cast of
    // 20 gives 0.25.
    hit.m_Fraction = hit.m_Distance / castDistance;
    hit.m_Point = origin + direction * hit.m_Distance;
    hit.m_Normal = Vector2::New(0.0f, 1.0f);
    hit.m_Collider = ColliderOf<OrvexEngine::Collider2D>((*world->objects)[placed]);
    return hit;
}

Moxtar::Array<OrvexEngine::RaycastHit>* FakeRaycastAll(Vector3* origin, Vector3* direction, float maxDistance,
                                                       int32_t layerMask, int32_t)
{
    // Hits come back in placing order, not sorted by distance, so a caller that needs the nearest
    // first has to sort them. A cast that meets nothing returns an empty array, not null.
    List<int32_t>* met = Meet(maxDistance, layerMask, FakeCollisionWorld::kOnly3D);
    auto* hits = Moxtar::Array<OrvexEngine::RaycastHit>::New(met->get_Count());
    for (int32_t i = 0; i < met->get_Count(); ++i)
        (*hits)[i] = HitOf3D((*met)[i], *origin, *direction);
    return hits;
}

Moxtar::Array<OrvexEngine::RaycastHit2D>* FakeRaycastAll2D(Vector2* origin, Vector2* direction, float distance,
                                                           int32_t layerMask, float, float)
{
    // Works as the 3D version does, but also hands the cast's length on, since a 2D hit holds a
    // fraction of it. The two trailing floats have no effect on the answer.
    List<int32_t>* met = Meet(distance, layerMask, FakeCollisionWorld::kOnly2D);
    auto* hits = Moxtar::Array<OrvexEngine::RaycastHit2D>::New(met->get_Count());
    for (int32_t i = 0; i < met->get_Count(); ++i)
        (*hits)[i] = HitOf2D((*met)[i], *origin, *direction, distance);
    return hits;
}

// The nearest 3D hit.
bool FakeRaycast(Vector3* origin, Vector3* direction, OrvexEngine::RaycastHit* hitInfo, float maxDistance,
                 int32_t layerMask, int32_t)
{
    List<int32_t>* met = Meet(maxDistance, layerMask, FakeCollisionWorld::kOnly3D);
    FakeCollisionWorld* world = FakeCollisionWorld::Get();
    // Holds an index into the world's lists, not into `met`; -1 means nothing has been found yet.
    // The comparison is strict, so the object placed first wins a tie: distances 5, 3, 3 give
    // index 1.
    int32_t nearest = -1;
    for (int32_t i = 0; i < met->get_Count(); ++i)
        if (nearest < 0 || (*world->distances)[(*met)[i]] < (*world->distances)[nearest])
            nearest = (*met)[i];
    // On a miss the caller's record is left untouched, unlike in the 2D version, which overwrites
    // it in either case.
    if (nearest < 0)
        return false;
    *hitInfo = HitOf3D(nearest, *origin, *direction);
    return true;
}

// The first 2D hit placed; a zeroed record without one.
int32_t FakeRaycast2D(Vector2* origin, Vector2* direction, float distance, int32_t layerMask, float, float,
                      OrvexEngine::RaycastHit2D* hit)
{
    // Distance plays no part in the choice: with objects placed at 5 and then 3, the one at 5 is
    // reported. A test that wants the nearest must place it first.
    List<int32_t>* met = Meet(distance, layerMask, FakeCollisionWorld::kOnly2D);
    *hit = met->get_Count() > 0 ? HitOf2D((*met)[0], *origin, *direction, distance) : OrvexEngine::RaycastHit2D{};
    // The result counts records written, at most one, even when the ray meets several objects.
    return met->get_Count() > 0 ? 1 : 0;
}

// The placed objects have no rigid bodies.
System::Object* NoAttachedRigidbody(System::Object*)
{
    return nullptr;
}
} // namespace

void PressHandler::OnPointerEnter(PointerEventData*)
{
    RecordEvent(this, "enter");
}

void PressHandler::OnPointerExit(PointerEventData*)
{
    RecordEvent(this, "exit");
}

void PressHandler::OnPointerDown(PointerEventData*)
{
    RecordEvent(this, "down");
}

void PressHandler::OnPointerUp(PointerEventData*)
{
    RecordEvent(this, "up");
}

void PressHandler::OnPointerClick(PointerEventData* eventData)
{
    // The count comes from the event data, so a click whose clickCount is 2 on Button is logged as
    // "Button click 2".
    RecordEvent(this, "click " + std::to_string(eventData->clickCount));
}

void ClickHandler::OnPointerClick(PointerEventData* eventData)
{
    // Recording comes first, so the log shows that the handler was reached even if it raises, and
    // the lines of a nested walk follow its own.
    RecordEvent(this, label != nullptr ? Moxtar::ToUTF8(label) : "click");
    if (walkFrom != nullptr)
        Events::ExecuteEvents::ExecuteHierarchy(walkFrom, eventData, Events::ExecuteEvents::get_pointerUpHandler());
    // Raising is the last step, so a handler with both walkFrom and raises set still finishes its
    // walk.
    if (raises)
        Moxtar::ThrowInvalidOperation("the handler fails");
}

void DragHandler::OnInitializePotentialDrag(PointerEventData* eventData)
{
    RecordEvent(this, "potential drag");
    // The flag is only ever cleared here. Without withoutThreshold the event data keeps whatever
    // value it came with.
    if (withoutThreshold)
        eventData->useDragThreshold = false;
}

void DragHandler::OnBeginDrag(PointerEventData*)
{
    RecordEvent(this, "begin drag");
}

void DragHandler::OnDrag(PointerEventData*)
{
    RecordEvent(this, "drag");
}

void DragHandler::OnEndDrag(PointerEventData*)
{
    RecordEvent(this, "end drag");
}

void DropHandler::OnDrop(PointerEventData*)
{
    RecordEvent(this, "drop");
}

// The reselection goes through the event data, as a handler's script does.
void SelectHandler::OnSelect(Events::BaseEventData* eventData)
{
    // Recorded before the reselection, so this object's "select" precedes any line that the nested
    // selection change adds.
    RecordEvent(this, "select");
    if (reselect != nullptr)
        eventData->set_selectedObject(reselect);
}

void SelectHandler::OnDeselect(Events::BaseEventData*)
{
    RecordEvent(this, "deselect");
}

void ListedRaycaster::_ctor()
{
    // Raycast uses both lists without a null check, so they have to exist before the first cast.
    columns = List<GameObject*>::New();
    listed = Events::EventSystem::ResultList::New();
}

// Appends the listed results first and then the hit of the pointer's column, if there is one.
// Listed results do not suppress the column hit.
void ListedRaycaster::Raycast(PointerEventData* eventData, Events::EventSystem::ResultList* resultAppendList)
{
    // Each result is copied, so setting its module and index leaves the test's own list unchanged.
    // The index is the number of results already present: with two in the list, the next one gets
    // 2.
    for (Events::RaycastResult result : *listed)
    {
        result.module = this;
        result.index = float(resultAppendList->get_Count());
        resultAppendList->Add(result);
    }
    // An x of 250 falls in column 2, and exactly 100 starts column 1. The conversion truncates
    // toward zero, so -50 would land in column 0; the separate check for a negative x prevents
    // that. Columns left null hit nothing, and y is not looked at.
    const auto column = int32_t(eventData->position.x / 100.0f);
    if (eventData->position.x < 0.0f || column >= columns->get_Count() || (*columns)[column] == nullptr)
        return;
    Events::RaycastResult hit{};
    hit.m_GameObject = (*columns)[column];
    hit.module = this;
    hit.distance = 1.0f;
    hit.index = float(resultAppendList->get_Count());
    hit.screenPosition = eventData->position;
    resultAppendList->Add(hit);
}

void RecordingModule::Process()
{
    RecordEvent(this, "process");
}

void RecordingModule::ActivateModule()
{
    // Only the record is made; the base class's own activation is not called.
    RecordEvent(this, "activate");
}

void RecordingModule::DeactivateModule()
{
    RecordEvent(this, "deactivate");
}

FakeCollisionWorld* FakeCollisionWorld::Get()
{
    if (gFakeCollisionWorld == nullptr)
    {
        gFakeCollisionWorld = Moxtar::New<FakeCollisionWorld>();
        gFakeCollisionWorld->objects = List<GameObject*>::New();
        gFakeCollisionWorld->distances = List<float>::New();
        gFakeCollisionWorld->kinds = List<int32_t>::New();
    }
    return gFakeCollisionWorld;
}

// Only the shared pointer is dropped. A world obtained from Get earlier is no longer the one the
// casts read, so call Get again before placing more objects.
void FakeCollisionWorld::Clear()
{
    gFakeCollisionWorld = nullptr;
}

void FakeCollisionWorld::Place(GameObject* object, float distance, Kinds kind)
{
    // The lists must grow together, because Meet reads all three with one index. Duplicates are
    // not filtered: an object placed twice yields two hits from a cast that returns all.
    objects->Add(object);
    distances->Add(distance);
    kinds->Add(kind);
}

void RegisterFakePhysicsCasts()
{
    // The functions are passed as untyped pointers, so the compiler cannot check their parameters
    // against the callers'. A changed signature on either side has to be matched by hand.
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&FakeRaycastAll));
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&FakeRaycastAll2D));
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&FakeRaycast));
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&FakeRaycast2D));
    RegisterInternalCall("OrvexEngine.Collider2D::get_attachedRigidbody",
                         reinterpret_cast<const void*>(&NoAttachedRigidbody));
}
} // namespace UITests
