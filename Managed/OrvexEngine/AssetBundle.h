#pragma once

#include "Managed/OrvexEngine/YieldInstructions.h"

namespace OrvexEngine
{
// An operation that finishes in the background; a coroutine that yields it
// waits for it. The script object owns one reference to the native operation.
class AsyncOperation : public YieldInstruction
{
public:
    bool get_isDone();
    float get_progress();
    void Finalize() override;

    void* m_Ptr;

private:
    // Gives the object's reference back and leaves the pointer as it is, so
    // only the finalizer may call it: a second call would give it back twice.
    void InternalDestroy();
};

// A bundle of assets loaded from a file.
class AssetBundle : public Object
{
public:
    Object* LoadAsset(System::String* name, System::Type* type);
    Object* LoadAsset_Internal(System::String* name, System::Type* type);
    Moxtar::Array<Object*>* LoadAssetWithSubAssets_Internal(System::String* name, System::Type* type);
};

class AssetBundleCreateRequest : public AsyncOperation
{
public:
    AssetBundle* get_assetBundle();
    void DisableCompatibilityChecks();
};

// Filled by the native side that creates the request; script code only reads it.
class AssetBundleRequest : public AsyncOperation
{
public:
    OrvexEngine::Object* get_loadedAsset() { return Moxtar::NotNull(m_AssetBundle)->LoadAsset(m_Path, m_Type); }
    Moxtar::Array<OrvexEngine::Object*>* get_allLoadedAssets()
    {
        return Moxtar::NotNull(m_AssetBundle)->LoadAssetWithSubAssets_Internal(m_Path, m_Type);
    }

    AssetBundle* m_AssetBundle;
    System::String* m_Path;
    System::Type* m_Type;
};
} // namespace OrvexEngine
