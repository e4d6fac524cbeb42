#pragma once

#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
// Assets the build keeps under "Resources" paths.
class Resources : public System::Object
{
public:
    static OrvexEngine::Object* Load(System::String* path, System::Type* systemTypeInstance);
    // Any object at the path.
    static OrvexEngine::Object* Load(System::String* path);
    template<class T>
    static T* Load(System::String* path)
    {
        return CastTo<T>(Load(path, OrvexEngine::TypeOf<T>()));
    }
};

// A load of a resource in the background; its asset is the resource of its
// path and type.
class ResourceRequest : public AsyncOperation
{
public:
    OrvexEngine::Object* get_asset() { return Resources::Load(m_Path, m_Type); }

    System::String* m_Path;
    System::Type* m_Type;
};

// The text or bytes of a text file among the build's assets.
class TextAsset : public Object
{
public:
    System::String* get_text();
    System::String* ToString() override { return get_text(); }
};
} // namespace OrvexEngine
