#pragma once

namespace OrvexEngine
{
// Implemented by script classes that prepare their serialized fields before
// they are written and rebuild what they derive from them after they are read.
class ISerializationCallbackReceiver
{
public:
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};
} // namespace OrvexEngine
