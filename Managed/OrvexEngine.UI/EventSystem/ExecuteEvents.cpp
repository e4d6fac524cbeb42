/*
 * Describes the event handler interfaces to the runtime, hands out one event function for each
 * event kind, and keeps the reusable lists that delivery works with. A caller passes the function
 * from a getter to Execute, which gathers the target's handlers into a pooled list and calls the
 * function for each of them. ExecuteHierarchy borrows a transform list, has GetEventChain fill it,
 * tries its objects in turn and gives the list back. The pool, the shared transform list and its
 * in-use flag are plain statics without a lock, so calls must not overlap on different threads.
 */
#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"

#include "Managed/OrvexEngine/Debug.h"

namespace OrvexEngine::EventSystems
{
namespace
{
// A starting size rather than a limit: a deeper hierarchy makes the list grow.
constexpr int32_t kTransformListCapacity = 30;

// Starts the description of one handler interface and returns the builder, so that each use below
// can chain its single method onto it. The name is a plain string that the compiler does not check
// against I.
template<class I>
auto HandlerInterface(const char* name)
{
    return Moxtar::ClassBuilder<I>(UI::kUIAssemblyName, kEventSystemsNamespace, name)
        .template Implements<IEventSystemHandler>();
}

// Statics of one file are initialised from top to bottom, so the base interface is described
// before the interfaces below name it in Implements.
const auto s_IEventSystemHandler =
    Moxtar::ClassBuilder<IEventSystemHandler>(UI::kUIAssemblyName, kEventSystemsNamespace, "IEventSystemHandler");
const auto s_IPointerEnterHandler = HandlerInterface<IPointerEnterHandler>("IPointerEnterHandler")
                                        .Method<&IPointerEnterHandler::OnPointerEnter>("OnPointerEnter");
const auto s_IPointerExitHandler = HandlerInterface<IPointerExitHandler>("IPointerExitHandler")
                                       .Method<&IPointerExitHandler::OnPointerExit>("OnPointerExit");
const auto s_IPointerDownHandler = HandlerInterface<IPointerDownHandler>("IPointerDownHandler")
                                       .Method<&IPointerDownHandler::OnPointerDown>("OnPointerDown");
const auto s_IPointerUpHandler =
    HandlerInterface<IPointerUpHandler>("IPointerUpHandler").Method<&IPointerUpHandler::OnPointerUp>("OnPointerUp");
const auto s_IPointerClickHandler = HandlerInterface<IPointerClickHandler>("IPointerClickHandler")
                                        .Method<&IPointerClickHandler::OnPointerClick>("OnPointerClick");
const auto s_IInitializePotentialDragHandler =
    HandlerInterface<IInitializePotentialDragHandler>("IInitializePotentialDragHandler")
        .Method<&IInitializePotentialDragHandler::OnInitializePotentialDrag>("OnInitializePotentialDrag");
const auto s_IBeginDragHandler =
    HandlerInterface<IBeginDragHandler>("IBeginDragHandler").Method<&IBeginDragHandler::OnBeginDrag>("OnBeginDrag");
const auto s_IDragHandler = HandlerInterface<IDragHandler>("IDragHandler").Method<&IDragHandler::OnDrag>("OnDrag");
const auto s_IEndDragHandler =
    HandlerInterface<IEndDragHandler>("IEndDragHandler").Method<&IEndDragHandler::OnEndDrag>("OnEndDrag");
const auto s_IDropHandler = HandlerInterface<IDropHandler>("IDropHandler").Method<&IDropHandler::OnDrop>("OnDrop");
const auto s_IScrollHandler =
    HandlerInterface<IScrollHandler>("IScrollHandler").Method<&IScrollHandler::OnScroll>("OnScroll");
const auto s_IUpdateSelectedHandler = HandlerInterface<IUpdateSelectedHandler>("IUpdateSelectedHandler")
                                          .Method<&IUpdateSelectedHandler::OnUpdateSelected>("OnUpdateSelected");
const auto s_ISelectHandler =
    HandlerInterface<ISelectHandler>("ISelectHandler").Method<&ISelectHandler::OnSelect>("OnSelect");
const auto s_IDeselectHandler =
    HandlerInterface<IDeselectHandler>("IDeselectHandler").Method<&IDeselectHandler::OnDeselect>("OnDeselect");
const auto s_IMoveHandler = HandlerInterface<IMoveHandler>("IMoveHandler").Method<&IMoveHandler::OnMove>("OnMove");
const auto s_ISubmitHandler =
    HandlerInterface<ISubmitHandler>("ISubmitHandler").Method<&ISubmitHandler::OnSubmit>("OnSubmit");
const auto s_ICancelHandler =
    HandlerInterface<ICancelHandler>("ICancelHandler").Method<&ICancelHandler::OnCancel>("OnCancel");
// Only the two object references are declared as static fields; the in-use flag beside them is
// known to the C++ code alone.
const auto s_ExecuteEvents =
    Moxtar::ClassBuilder<ExecuteEvents>(UI::kUIAssemblyName, kEventSystemsNamespace, "ExecuteEvents")
        .StaticField("s_HandlerListPool", &ExecuteEvents::s_HandlerListPool, Moxtar::kFieldPrivate)
        .StaticField("s_InternalTransformList", &ExecuteEvents::s_InternalTransformList, Moxtar::kFieldPrivate);

// The event function of a kind: the data converted to the kind's data type,
// then the handler's operation.
template<class T, class D, void (T::*Operation)(D*)>
void Call(T* handler, BaseEventData* eventData)
{
    (handler->*Operation)(ExecuteEvents::ValidateEventData<D>(eventData));
}

// The base-data kinds pass the data as it is.
template<class T, void (T::*Operation)(BaseEventData*)>
void CallWithBaseData(T* handler, BaseEventData* eventData)
{
    (handler->*Operation)(eventData);
}
} // namespace

// Null until HandlerListPool is first called, so code should reach the pool through that method.
UI::ObjectPool<ExecuteEvents::HandlerList*>* ExecuteEvents::s_HandlerListPool = nullptr;
ExecuteEvents::TransformList* ExecuteEvents::s_InternalTransformList = nullptr;
// True from the moment BorrowTransformList hands out the shared list until ReturnTransformList
// gets that same list back.
bool ExecuteEvents::s_InternalTransformListInUse = false;

// The getters return the address of a template instance, so nothing is allocated and the same
// getter yields the same function each time. For the pointer kinds, data that is not
// PointerEventData, null included, raises ArgumentException before the handler's method is
// entered.
ExecuteEvents::EventFunction<IPointerEnterHandler> ExecuteEvents::get_pointerEnterHandler()
{
    return &Call<IPointerEnterHandler, PointerEventData, &IPointerEnterHandler::OnPointerEnter>;
}
ExecuteEvents::EventFunction<IPointerExitHandler> ExecuteEvents::get_pointerExitHandler()
{
    return &Call<IPointerExitHandler, PointerEventData, &IPointerExitHandler::OnPointerExit>;
}
ExecuteEvents::EventFunction<IPointerDownHandler> ExecuteEvents::get_pointerDownHandler()
{
    return &Call<IPointerDownHandler, PointerEventData, &IPointerDownHandler::OnPointerDown>;
}
ExecuteEvents::EventFunction<IPointerUpHandler> ExecuteEvents::get_pointerUpHandler()
{
    return &Call<IPointerUpHandler, PointerEventData, &IPointerUpHandler::OnPointerUp>;
}
ExecuteEvents::EventFunction<IPointerClickHandler> ExecuteEvents::get_pointerClickHandler()
{
    return &Call<IPointerClickHandler, PointerEventData, &IPointerClickHandler::OnPointerClick>;
}
ExecuteEvents::EventFunction<IInitializePotentialDragHandler> ExecuteEvents::get_initializePotentialDragHandler()
{
    return &Call<IInitializePotentialDragHandler, PointerEventData,
                 &IInitializePotentialDragHandler::OnInitializePotentialDrag>;
}
ExecuteEvents::EventFunction<IBeginDragHandler> ExecuteEvents::get_beginDragHandler()
{
    return &Call<IBeginDragHandler, PointerEventData, &IBeginDragHandler::OnBeginDrag>;
}
ExecuteEvents::EventFunction<IDragHandler> ExecuteEvents::get_dragHandler()
{
    return &Call<IDragHandler, PointerEventData, &IDragHandler::OnDrag>;
}
ExecuteEvents::EventFunction<IEndDragHandler> ExecuteEvents::get_endDragHandler()
{
    return &Call<IEndDragHandler, PointerEventData, &IEndDragHandler::OnEndDrag>;
}
ExecuteEvents::EventFunction<IDropHandler> ExecuteEvents::get_dropHandler()
{
    return &Call<IDropHandler, PointerEventData, &IDropHandler::OnDrop>;
}
ExecuteEvents::EventFunction<IScrollHandler> ExecuteEvents::get_scrollHandler()
{
    return &Call<IScrollHandler, PointerEventData, &IScrollHandler::OnScroll>;
}
// No conversion takes place for this kind, so null data reaches OnUpdateSelected as null instead
// of raising.
ExecuteEvents::EventFunction<IUpdateSelectedHandler> ExecuteEvents::get_updateSelectedHandler()
{
    return &CallWithBaseData<IUpdateSelectedHandler, &IUpdateSelectedHandler::OnUpdateSelected>;
}
ExecuteEvents::EventFunction<ISelectHandler> ExecuteEvents::get_selectHandler()
{
    return &CallWithBaseData<ISelectHandler, &ISelectHandler::OnSelect>;
}
ExecuteEvents::EventFunction<IDeselectHandler> ExecuteEvents::get_deselectHandler()
{
    return &CallWithBaseData<IDeselectHandler, &IDeselectHandler::OnDeselect>;
}
// Moves carry their own data type: anything but AxisEventData raises before OnMove is entered.
ExecuteEvents::EventFunction<IMoveHandler> ExecuteEvents::get_moveHandler()
{
    return &Call<IMoveHandler, AxisEventData, &IMoveHandler::OnMove>;
}
ExecuteEvents::EventFunction<ISubmitHandler> ExecuteEvents::get_submitHandler()
{
    return &CallWithBaseData<ISubmitHandler, &ISubmitHandler::OnSubmit>;
}
ExecuteEvents::EventFunction<ICancelHandler> ExecuteEvents::get_cancelHandler()
{
    return &CallWithBaseData<ICancelHandler, &ICancelHandler::OnCancel>;
}

UI::ObjectPool<ExecuteEvents::HandlerList*>* ExecuteEvents::HandlerListPool()
{
    using Pool = UI::ObjectPool<HandlerList*>;
    // The action empties a list as it passes through the pool, which is why Execute and
    // CanHandleEvent never clear theirs. Both read the count before Release, since the list is no
    // longer theirs afterwards.
    if (s_HandlerListPool == nullptr)
        s_HandlerListPool = Pool::New(nullptr, Pool::Action::Create<[](HandlerList* list) { list->Clear(); }>());
    return s_HandlerListPool;
}

// Each borrowed list must go back through ReturnTransformList. If a handler run by
// ExecuteHierarchy starts a second ExecuteHierarchy, the outer walk holds the shared list and the
// inner one gets a pooled list. Sharing one list would let the inner GetEventChain clear the chain
// that the outer loop is still indexing.
ExecuteEvents::TransformList* ExecuteEvents::BorrowTransformList()
{
    if (s_InternalTransformListInUse)
        return UI::ListPool<Transform*>::Get();
    if (s_InternalTransformList == nullptr)
        s_InternalTransformList = TransformList::New(kTransformListCapacity);
    s_InternalTransformListInUse = true;
    return s_InternalTransformList;
}

void ExecuteEvents::ReturnTransformList(TransformList* list)
{
    // Emptied first, so that neither list keeps references to transforms between walks.
    list->Clear();
    // Identity tells where the list came from. An inner walk returning its pooled list leaves the
    // flag set, because the outer walk still uses the shared one.
    if (list == s_InternalTransformList)
        s_InternalTransformListInUse = false;
    else
        UI::ListPool<Transform*>::Release(list);
}

// Lists the nearest object first: for a label inside a button inside a panel the result is label,
// button, panel. ExecuteHierarchy relies on this order to stop at the closest handler.
void ExecuteEvents::GetEventChain(GameObject* root, TransformList* eventChain)
{
    // Cleared before the null test, so a null root leaves an empty chain and ExecuteHierarchy
    // returns null.
    eventChain->Clear();
    if (OrvexEngine::Object::op_Equality(root, nullptr))
        return;
    // The whole chain is taken before any handler runs, so a handler that changes parents does not
    // alter which objects the current walk visits.
    for (Transform* t = root->get_transform(); OrvexEngine::Object::op_Inequality(t, nullptr); t = t->get_parent())
        eventChain->Add(t);
}

// Kept out of the header so that the Execute template can log without every includer needing
// Debug.h. Execute calls it from its catch block and then goes on to the next handler.
void ExecuteEvents::LogHandlerException(System::Exception* exception)
{
    Debug::LogException(exception);
}

// Called by Execute when a list entry turns out not to be a T; that entry is skipped and the rest
// still run.
void ExecuteEvents::LogConversionFailure(System::Type* expected, System::Object* received)
{
    // An entry may be null, and then has no type to ask for a name. For IDragHandler the logged
    // text would read "Type IDragHandler expected null received."
    System::String* receivedName = received != nullptr ? received->GetType()->get_Name() : u"null"_s;
    // Built but never thrown: it only travels as the inner exception of the one logged below.
    System::Exception* inner =
        Moxtar::NewException(Moxtar::TypeOf<System::InvalidCastException>(), u"Specified cast is not valid."_s);
    Debug::LogException(Moxtar::NewException(
        Moxtar::TypeOf<System::Exception>(),
        Moxtar::Format(u"Type {0} expected {1} received."_s, expected->get_Name(), receivedName), inner));
}
} // namespace OrvexEngine::EventSystems
