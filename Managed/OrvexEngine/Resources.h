#pragma once

#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
// Assets the build keeps under "Resources" paths.
class Resources : public System::Object
{
public:
    static OrvexEngine::Object* Load(System::String* path, System::Type* systemTypeInstance);
    template<class T>
    static T* Load(System::String* path)
    {
        return CastTo<T>(Load(path, OrvexEngine::TypeOf<T>()));
    }
};

// The text or bytes of a text file among the build's assets.
class TextAsset : public Object
{
public:
    System::String* get_text();
};
} // namespace OrvexEngine
