/*
 * Connects asset bundles and background operations to the engine: the methods pass the script
 * object to internal calls, and only LoadAsset checks its arguments first. An AsyncOperation holds
 * a native reference that its finalizer releases, and both request classes inherit that behaviour.
 * The builders at the end give the runtime the same class hierarchy as the C++ declarations.
 */
#include "Managed/OrvexEngine/AssetBundle.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
bool AsyncOperation::get_isDone()
{
    // The object goes in as an explicit first argument, while the signature string lists only the
    // managed parameters, hence its empty parentheses.
    return InternalCall<"OrvexEngine.AsyncOperation::get_isDone()", bool(AsyncOperation*)>()(this);
}

float AsyncOperation::get_progress()
{
    return InternalCall<"OrvexEngine.AsyncOperation::get_progress()", float(AsyncOperation*)>()(this);
}

void AsyncOperation::InternalDestroy()
{
    InternalCall<"OrvexEngine.AsyncOperation::InternalDestroy()", void(AsyncOperation*)>()(this);
}

// The base finalizer runs also when the release throws.
void AsyncOperation::Finalize()
{
    try
    {
        InternalDestroy();
    }
    catch (...)
    {
        // C++ has no finally block, so the base finalizer is called in two places, of which one
        // runs on each path. Here it comes before the rethrow, which then carries the original
        // exception on to the caller.
        YieldInstruction::Finalize();
        throw;
    }
    YieldInstruction::Finalize();
}

Object* AssetBundle::LoadAsset(System::String* name, System::Type* type)
{
    // The null test has to precede get_Length, which is called through the pointer. When several
    // arguments are bad, the name is reported before the type.
    if (name == nullptr)
        Moxtar::ThrowArgumentNull("name");
    if (name->get_Length() == 0)
        Moxtar::ThrowArgument("The Input asset name cannot be empty.");
    if (type == nullptr)
        Moxtar::ThrowArgumentNull("type");
    return LoadAsset_Internal(name, type);
}

Object* AssetBundle::LoadAsset_Internal(System::String* name, System::Type* type)
{
    return InternalCall<"OrvexEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)",
                        Object*(AssetBundle*, System::String*, System::Type*)>()(this, name, type);
}

// Does no argument checks of its own. AssetBundleRequest::get_allLoadedAssets comes straight here,
// whereas get_loadedAsset goes through the checks in LoadAsset.
Moxtar::Array<Object*>* AssetBundle::LoadAssetWithSubAssets_Internal(System::String* name, System::Type* type)
{
    return InternalCall<"OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)",
                        Moxtar::Array<Object*>*(AssetBundle*, System::String*, System::Type*)>()(this, name, type);
}

AssetBundle* AssetBundleCreateRequest::get_assetBundle()
{
    return InternalCall<"OrvexEngine.AssetBundleCreateRequest::get_assetBundle()",
                        AssetBundle*(AssetBundleCreateRequest*)>()(this);
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    InternalCall<"OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()",
                 void(AssetBundleCreateRequest*)>()(this);
}

namespace
{
const auto s_AsyncOperation =
    Moxtar::ClassBuilder<AsyncOperation>("OrvexEngine.dll", "OrvexEngine", "AsyncOperation").Parent<YieldInstruction>();
const auto s_AssetBundle =
    Moxtar::ClassBuilder<AssetBundle>("OrvexEngine.dll", "OrvexEngine", "AssetBundle").Parent<Object>();
const auto s_AssetBundleCreateRequest =
    Moxtar::ClassBuilder<AssetBundleCreateRequest>("OrvexEngine.dll", "OrvexEngine", "AssetBundleCreateRequest")
        .Parent<AsyncOperation>();
// The fields are private in the script metadata but public in C++, because the member pointers
// taken here need access to them.
const auto s_AssetBundleRequest =
    Moxtar::ClassBuilder<AssetBundleRequest>("OrvexEngine.dll", "OrvexEngine", "AssetBundleRequest")
        .Parent<AsyncOperation>()
        .Field("m_AssetBundle", &AssetBundleRequest::m_AssetBundle, Moxtar::kFieldPrivate)
        .Field("m_Path", &AssetBundleRequest::m_Path, Moxtar::kFieldPrivate)
        .Field("m_Type", &AssetBundleRequest::m_Type, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
