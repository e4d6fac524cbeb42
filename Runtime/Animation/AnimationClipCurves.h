#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/MoxtarScript.h"

#include <cstdint>

// The editable curves of an animation clip, each bound to a transform path
// and, for float and object-reference curves, to a component class and
// property. Readers reset every curve's evaluation caches.

// Meta flag of the curve arrays and everything inside them.
constexpr uint32_t kClipCurveMetaFlags = 0x1;

struct QuaternionCurve
{
    AnimationCurveQuat curve;
    EngineString path;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    AnimationCurveVec3 curve;
    EngineString path;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    AnimationCurve curve;
    // The property path of the animated value on the component.
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    // The script whose behaviour holds a script property.
    PPtr<MoxtarScript> script;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// The object an object-reference curve shows from its time on.
struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    PPtr<MoxtarScript> script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};
