#pragma once

// What every internal call of the scripting API has in common: finding the
// engine object behind a script object, and registering natives by name.

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

// The engine object behind a script object. A null reference or one whose
// engine object is gone raises NullReferenceException with an empty message.
// No class check: the script side only passes objects of the right class.
template<class T>
T* ScriptingObjectToNativeOrThrow(ScriptObject* object)
{
    Object* native = ScriptObjectCachedPtr(object);
    if (native == nullptr) [[unlikely]]
        RaiseNullReferenceException(object);
    return static_cast<T*>(native);
}

// The running scripting manager's common classes, which natives that make
// arrays of script types need: natives run only while it exists.
inline const CommonScriptingClasses& CommonClasses()
{
    return *FindCommonScriptingClasses();
}

// One internal call: its name without the parameter list, and its native.
struct InternalCallEntry
{
    template<class Function>
    InternalCallEntry(const char* name, Function* function)
        : m_Name(name), m_Function(reinterpret_cast<const void*>(function))
    {
    }

    const char* m_Name;
    const void* m_Function;
};

inline void RegisterInternalCalls(std::initializer_list<InternalCallEntry> calls)
{
    for (const InternalCallEntry& call : calls)
        RegisterInternalCall(call.m_Name, call.m_Function);
}

// The record that a native-record wrapper (Coroutine, AsyncOperation, ...)
// owns: a pointer in its first field after the runtime's header; null when it
// has none.
template<class T>
T*& NativeRecordOf(ScriptObject* wrapper)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + Moxtar::kObjectHeaderSize);
}

// The elements of a script List<T> passed as System.Object: its items array
// and its count, bounded by the array's length. No list gives no data.
struct ScriptListView
{
    const void* items = nullptr;
    uint32_t count = 0;
};

inline ScriptListView ScriptListItems(ScriptObject* list, int elementSize)
{
    if (list == nullptr)
        return {};
    const ScriptField* itemsField = GenericListItemsField(ScriptObjectClass(list));
    if (itemsField == nullptr)
        return {};
    const char* fields = reinterpret_cast<const char*>(list) + ScriptFieldOffset(itemsField);
    ScriptArray* items = *reinterpret_cast<ScriptArray* const*>(fields);
    int32_t size = *reinterpret_cast<const int32_t*>(fields + sizeof(ScriptArray*));
    size = std::min(size, ScriptArrayLength(items));
    if (size <= 0)
        return {};
    return {ScriptArrayElementAddress(items, 0, elementSize), uint32_t(size)};
}

// The storage of a script List<T> of values that a list-filling call fills
// with `count` values: a backing array shorter than that is replaced by a new
// one of exactly `count` elements, a longer one is kept; the count becomes
// `count` and the version grows by one. The caller writes the elements; null
// when there are none or the object is no List<T>. A null list raises
// ArgumentException.
inline void* ResizeScriptValueList(ScriptObject* list, int elementSize, int count)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    ScriptClass* listClass = ScriptObjectClass(list);
    const ScriptField* itemsField = GenericListItemsField(listClass);
    if (itemsField == nullptr)
        return nullptr;
    char* fields = reinterpret_cast<char*>(list) + ScriptFieldOffset(itemsField);
    ScriptArray*& items = *reinterpret_cast<ScriptArray**>(fields);
    if (ScriptArrayLength(items) < count)
        items = ScriptArrayNew(ScriptTypeClassOrElementClass(ScriptFieldType(itemsField)), elementSize, count);
    *reinterpret_cast<int32_t*>(fields + sizeof(ScriptArray*)) = count;
    ++*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) +
                                  ScriptFieldOffset(ScriptClassFieldFromName(listClass, "_version")));
    return count > 0 ? ScriptArrayElementAddress(items, 0, elementSize) : nullptr;
}

// Fills a script List<T> of values with copies of `count` values.
inline void FillScriptValueList(ScriptObject* list, int elementSize, int count, const void* values)
{
    if (void* elements = ResizeScriptValueList(list, elementSize, count))
        std::memcpy(elements, values, size_t(count) * size_t(elementSize));
}

// A new script array of count values of the class, copied from values.
inline ScriptArray* NewScriptValueArray(ScriptClass* elementClass, int elementSize, int count, const void* values)
{
    ScriptArray* array = ScriptArrayNew(elementClass, elementSize, count);
    if (count > 0)
        std::memcpy(ScriptArrayElementAddress(array, 0, elementSize), values, size_t(count) * size_t(elementSize));
    return array;
}

// An engine object made for a script object's constructor: constructed under
// the label, given a run-time instance ID and reset. The caller binds it and
// awakes it.
template<class T>
T* ConstructObjectForScript(MemoryLabel label)
{
    T* object = new (AllocateObjectStorage(sizeof(T), label)) T(label);
    Object::AllocateAndAssignInstanceID(object);
    object->Reset();
    return object;
}
