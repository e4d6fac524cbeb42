#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <vector>

// The first object of a scene's shared-asset file: the assets to load before
// the scene and the asset bundles they come from.
class PreloadData : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(PreloadData)

    explicit PreloadData(MemoryLabel label) : NamedObject(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    bool ExcludeFromReferenceTracing() const override { return true; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    dynamic_array<PPtr<Object>> m_Assets = dynamic_array<PPtr<Object>>(kMemSerialization);
    std::vector<EngineString> m_Dependencies;
};
