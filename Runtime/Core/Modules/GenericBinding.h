#pragma once

#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

// One animated property of a clip: the hash of the path from the animator's
// transform to the target, which value of the target (1 position, 2 rotation,
// 3 scale on a transform, else the hash of the property path), the script of
// a script property, the target's class, the custom binding kind and whether
// an object-reference curve drives it. A clip's bindings follow its curves'
// order; each takes as many curves as its value has components.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

// The attribute codes of transform bindings.
enum TransformBindingAttribute : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
};

// The custom binding kind of a humanoid muscle curve on the Animator.
constexpr uint8_t kBindMuscleCurve = 8;
