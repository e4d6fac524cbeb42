#pragma once

// Delivery of events to the components of a game object that implement the
// event's handler interface, and the walk up the hierarchy to the nearest
// object that handles an event. Receivers are found at each delivery from
// the components present; nothing is registered.

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::EventSystems
{
// The common base of the handler interfaces. It is a virtual base, so that a
// component implementing several handler interfaces is one handler.
class IEventSystemHandler
{
public:
    virtual ~IEventSystemHandler() = default;
};

class IPointerEnterHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnPointerEnter(PointerEventData* eventData) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnPointerExit(PointerEventData* eventData) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnPointerDown(PointerEventData* eventData) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnPointerUp(PointerEventData* eventData) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnPointerClick(PointerEventData* eventData) = 0;
};
class IInitializePotentialDragHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnBeginDrag(PointerEventData* eventData) = 0;
};
class IDragHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnDrag(PointerEventData* eventData) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnEndDrag(PointerEventData* eventData) = 0;
};
class IDropHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnDrop(PointerEventData* eventData) = 0;
};
class IScrollHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnScroll(PointerEventData* eventData) = 0;
};
class IUpdateSelectedHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnUpdateSelected(BaseEventData* eventData) = 0;
};
class ISelectHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnSelect(BaseEventData* eventData) = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnDeselect(BaseEventData* eventData) = 0;
};
class IMoveHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnMove(AxisEventData* eventData) = 0;
};
class ISubmitHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnSubmit(BaseEventData* eventData) = 0;
};
class ICancelHandler : public virtual IEventSystemHandler
{
public:
    virtual void OnCancel(BaseEventData* eventData) = 0;
};

class ExecuteEvents : public System::Object
{
public:
    template<class T>
    using EventFunction = void (*)(T* handler, BaseEventData* eventData);
    using HandlerList = System::Collections::Generic::List<IEventSystemHandler*>;
    using TransformList = System::Collections::Generic::List<Transform*>;

    // The event data as D; raises ArgumentException for data of another type.
    template<class D>
    static D* ValidateEventData(BaseEventData* data);

    static EventFunction<IPointerEnterHandler> get_pointerEnterHandler();
    static EventFunction<IPointerExitHandler> get_pointerExitHandler();
    static EventFunction<IPointerDownHandler> get_pointerDownHandler();
    static EventFunction<IPointerUpHandler> get_pointerUpHandler();
    static EventFunction<IPointerClickHandler> get_pointerClickHandler();
    static EventFunction<IInitializePotentialDragHandler> get_initializePotentialDragHandler();
    static EventFunction<IBeginDragHandler> get_beginDragHandler();
    static EventFunction<IDragHandler> get_dragHandler();
    static EventFunction<IEndDragHandler> get_endDragHandler();
    static EventFunction<IDropHandler> get_dropHandler();
    static EventFunction<IScrollHandler> get_scrollHandler();
    static EventFunction<IUpdateSelectedHandler> get_updateSelectedHandler();
    static EventFunction<ISelectHandler> get_selectHandler();
    static EventFunction<IDeselectHandler> get_deselectHandler();
    static EventFunction<IMoveHandler> get_moveHandler();
    static EventFunction<ISubmitHandler> get_submitHandler();
    static EventFunction<ICancelHandler> get_cancelHandler();

    // Calls every eligible T handler of the target, in component order; a
    // handler that raises is logged and the next one runs. True when the
    // target had at least one handler.
    template<class T>
    static bool Execute(GameObject* target, BaseEventData* eventData, EventFunction<T> functor);
    // Delivers to the nearest object from root upward that has a T handler
    // and returns it; null when none has one.
    template<class T>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T> callbackFunction);
    // The nearest object from root upward with an eligible T handler.
    template<class T>
    static GameObject* GetEventHandler(GameObject* root);
    template<class T>
    static bool CanHandleEvent(GameObject* go);

    // The components of the object that implement T and, when they are
    // behaviours, are active and enabled; nothing for a null or inactive
    // object.
    template<class T>
    static void GetEventList(GameObject* go, HandlerList* results);
    template<class T>
    static bool ShouldSendToComponent(Component* component);
    // Root's transform and every parent above it.
    static void GetEventChain(GameObject* root, TransformList* eventChain);

    static UI::ObjectPool<HandlerList*>* HandlerListPool();
    // The shared transform list of hierarchy walks, or, for a walk started
    // while another is under way, a list of its own from the list pool.
    static TransformList* BorrowTransformList();
    static void ReturnTransformList(TransformList* list);
    // Logs the exception a handler raised.
    static void LogHandlerException(System::Exception* exception);
    static void LogConversionFailure(System::Type* expected, System::Object* received);

    static UI::ObjectPool<HandlerList*>* s_HandlerListPool;
    static TransformList* s_InternalTransformList;
    static bool s_InternalTransformListInUse;
};

template<class D>
D* ExecuteEvents::ValidateEventData(BaseEventData* data)
{
    D* typed = Moxtar::As<D>(data);
    if (typed == nullptr)
    {
        System::String* passed = data != nullptr ? data->GetType()->get_Name() : u"null"_s;
        Moxtar::Throw<System::ArgumentException>(Moxtar::Format(u"Invalid type: {0} passed to event expecting {1}"_s,
                                                                passed, OrvexEngine::TypeOf<D>()->get_Name()));
    }
    return typed;
}

template<class T>
bool ExecuteEvents::ShouldSendToComponent(Component* component)
{
    if (dynamic_cast<T*>(component) == nullptr)
        return false;
    auto* behaviour = Moxtar::As<Behaviour>(component);
    return behaviour == nullptr || behaviour->get_isActiveAndEnabled();
}

template<class T>
void ExecuteEvents::GetEventList(GameObject* go, HandlerList* results)
{
    if (results == nullptr)
        Moxtar::ThrowArgument("Results array is null");
    if (OrvexEngine::Object::op_Equality(go, nullptr) || !go->get_activeInHierarchy())
        return;
    auto* components = UI::ListPool<Component*>::Get();
    go->GetComponents<Component>(components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* component = (*components)[i];
        if (ShouldSendToComponent<T>(component))
            results->Add(static_cast<IEventSystemHandler*>(dynamic_cast<T*>(component)));
    }
    UI::ListPool<Component*>::Release(components);
}

template<class T>
bool ExecuteEvents::Execute(GameObject* target, BaseEventData* eventData, EventFunction<T> functor)
{
    HandlerList* internalHandlers = HandlerListPool()->Get();
    GetEventList<T>(target, internalHandlers);
    // The count is read again each time: a handler may add components.
    for (int32_t i = 0; i < internalHandlers->get_Count(); ++i)
    {
        IEventSystemHandler* entry = (*internalHandlers)[i];
        T* handler = dynamic_cast<T*>(entry);
        if (handler == nullptr)
        {
            LogConversionFailure(OrvexEngine::TypeOf<T>(), Moxtar::ToObject(entry));
            continue;
        }
        try
        {
            functor(handler, eventData);
        }
        catch (const Moxtar::ManagedException& exception)
        {
            LogHandlerException(exception.Get());
        }
    }
    const int32_t handlerCount = internalHandlers->get_Count();
    HandlerListPool()->Release(internalHandlers);
    return handlerCount > 0;
}

template<class T>
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData* eventData,
                                            EventFunction<T> callbackFunction)
{
    TransformList* chain = BorrowTransformList();
    GetEventChain(root, chain);
    GameObject* handled = nullptr;
    for (int32_t i = 0; i < chain->get_Count() && handled == nullptr; ++i)
    {
        GameObject* object = (*chain)[i]->get_gameObject();
        if (Execute<T>(object, eventData, callbackFunction))
            handled = object;
    }
    ReturnTransformList(chain);
    return handled;
}

template<class T>
bool ExecuteEvents::CanHandleEvent(GameObject* go)
{
    HandlerList* internalHandlers = HandlerListPool()->Get();
    GetEventList<T>(go, internalHandlers);
    const bool canHandle = internalHandlers->get_Count() != 0;
    HandlerListPool()->Release(internalHandlers);
    return canHandle;
}

template<class T>
GameObject* ExecuteEvents::GetEventHandler(GameObject* root)
{
    if (OrvexEngine::Object::op_Equality(root, nullptr))
        return nullptr;
    for (Transform* t = root->get_transform(); OrvexEngine::Object::op_Inequality(t, nullptr); t = t->get_parent())
        if (CanHandleEvent<T>(t->get_gameObject()))
            return t->get_gameObject();
    return nullptr;
}
} // namespace OrvexEngine::EventSystems
