/*
 * Loads assets by path and type and reads the text of text assets, both through engine calls. The
 * shorter overloads of Load end in the one that takes a type, so a single engine call serves them
 * all.
 */
#include "Managed/OrvexEngine/Resources.h"

#include "Managed/OrvexEngine/InternalCall.h"

namespace OrvexEngine
{
OrvexEngine::Object* Resources::Load(System::String* path, System::Type* systemTypeInstance)
{
    return InternalCall<"OrvexEngine.Resources::Load(System.String,System.Type)",
                        OrvexEngine::Object*(System::String*, System::Type*)>()(path, systemTypeInstance);
}

OrvexEngine::Object* Resources::Load(System::String* path)
{
    // The base type Object is passed because the engine call needs a type even when the caller
    // names none.
    return Load(path, OrvexEngine::TypeOf<OrvexEngine::Object>());
}

System::String* TextAsset::get_text()
{
    return InternalCall<"OrvexEngine.TextAsset::get_text()", System::String*(TextAsset*)>()(this);
}

namespace
{
const auto s_TextAsset = Moxtar::ClassBuilder<TextAsset>("OrvexEngine.dll", "OrvexEngine", "TextAsset")
                             .Parent<Object>()
                             .Method<&TextAsset::get_text>("get_text")
                             .Method<&TextAsset::ToString>("ToString");
const auto s_Resources = Moxtar::ClassBuilder<Resources>("OrvexEngine.dll", "OrvexEngine", "Resources");
// These two fields are the whole input of get_asset, which runs Resources::Load with them at each
// call and keeps no result.
const auto s_ResourceRequest =
    Moxtar::ClassBuilder<ResourceRequest>("OrvexEngine.dll", "OrvexEngine", "ResourceRequest")
        .Parent<AsyncOperation>()
        .Field("m_Path", &ResourceRequest::m_Path, Moxtar::kFieldPrivate)
        .Field("m_Type", &ResourceRequest::m_Type, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
