#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Serialized forms shared by the scene graph's classes: object pointers
// stored as references, the component list's pairs, and the fields' flags.

// A direct object pointer stored as a reference. Stored data may name an
// object of any class: one that is not a T is read as null, so that the
// consistency checks drop the link instead of using the wrong object.
template<class T>
struct CheckedObjectPointer
{
    T*& pointer;
};

template<class T>
struct SerializeTraits<CheckedObjectPointer<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    template<class TransferFunction>
    static void Transfer(CheckedObjectPointer<T>& data, TransferFunction& transfer)
    {
        InstanceID instanceID = data.pointer ? data.pointer->GetInstanceID() : 0;
        transfer.TransferPPtrInstanceID(instanceID);
        bool onLoadingThread = false;
        if (!transfer.ResolvesObjectPointers(onLoadingThread))
            return;
        Object* object = InstanceIDToObject(instanceID, onLoadingThread);
        data.pointer = object && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
    }
};

// A child in a transform's child list: stored as a reference, held as a pointer.
template<>
struct SerializeTraits<Transform*>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return PPtrTypeString<Transform>(); }
    template<class TransferFunction>
    static void Transfer(Transform*& data, TransferFunction& transfer)
    {
        CheckedObjectPointer<Transform> field{data};
        SerializeTraits<CheckedObjectPointer<Transform>>::Transfer(field, transfer);
    }
};

// An entry of a game object's component list: the class ID and a reference to the component.
template<>
struct SerializeTraits<ComponentPair>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(ComponentPair& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.classID, "first");
        CheckedObjectPointer<Component> component{data.component};
        transfer.Transfer(component, "second");
    }
};

namespace SceneGraphSerialization
{
// References that own what they point to (components, children) and the links back.
constexpr uint32_t kOwnedReferenceMeta = 0x10041;
constexpr uint32_t kBackReferenceMeta = 0x10001;
constexpr uint32_t kTransformValueMeta = 0x800;
constexpr int kGameObjectVersion = 4;
// Before this version the active flag of stored game objects was not kept.
constexpr int kLastVersionWithoutActiveFlag = 3;
} // namespace SceneGraphSerialization
