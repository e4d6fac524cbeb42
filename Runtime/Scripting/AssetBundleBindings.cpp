/*
 * Connects scripts to asset bundles and to the asynchronous operations behind them. Operation
 * wrappers carry a native pointer in their own field: the general calls raise when it is missing,
 * while the bundle creation calls quietly do nothing. Bundles are engine objects instead, looked
 * up through ScriptingObjectToNativeOrThrow, and the assets loaded from them go back as script
 * objects. Three registration functions bind the groups separately.
 */
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleLoadOperations.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// A null wrapper and a wrapper with an empty field raise the same null reference exception, so the
// calls built on this need no test of their own.
AsyncOperation& OperationOf(ScriptObject* self)
{
    AsyncOperation* operation = self != nullptr ? NativeRecordOf<AsyncOperation>(self) : nullptr;
    if (operation == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *operation;
}

// The script side calls this once, from its finalizer; the pointer stays.
void AsyncOperation_InternalDestroy(ScriptObject* self)
{
    // Gives back the reference that the wrapper holds, so this has to be the last of these calls
    // made on it.
    OperationOf(self).Release();
}

bool AsyncOperation_get_isDone(ScriptObject* self)
{
    return OperationOf(self).IsDone();
}

float AsyncOperation_get_progress(ScriptObject* self)
{
    return OperationOf(self).GetProgress();
}

// A creation request's operation is the bundle load from its file; a request
// without one (or no request) answers nothing and changes nothing.
AssetBundleLoadFromFileOperation* CreateOperationOf(ScriptObject* self)
{
    // The downcast is not checked at run time: the field of a creation request must hold a load
    // from file and no other kind of operation.
    return self != nullptr ? static_cast<AssetBundleLoadFromFileOperation*>(NativeRecordOf<AsyncOperation>(self))
                           : nullptr;
}

// Null means the request has no operation; otherwise the answer is whatever bundle the operation
// gives at this moment, wrapped for the script.
ScriptObject* AssetBundleCreateRequest_get_assetBundle(ScriptObject* self)
{
    AssetBundleLoadFromFileOperation* operation = CreateOperationOf(self);
    return operation != nullptr ? GetOrCreateScriptObject(operation->GetAssetBundle()) : nullptr;
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(ScriptObject* self)
{
    if (AssetBundleLoadFromFileOperation* operation = CreateOperationOf(self))
        operation->DisableCompatibilityChecks();
}

// A missing bundle raises before the name or type is looked at. The script's type object is turned
// into a class and then into the handle type that the bundle code takes.
ScriptObject* AssetBundle_LoadAsset_Internal(ScriptObject* self, ScriptString* name, ScriptObject* type)
{
    const AssetBundle& bundle = *ScriptingObjectToNativeOrThrow<AssetBundle>(self);
    return GetOrCreateScriptObject(
        bundle.LoadAsset(ScriptStringRefToUTF8(&name), ToBridge(ScriptClassFromSystemType(type))));
}

// Wraps each native asset in the order the bundle lists them, so three assets give an array of
// three script objects at the same positions.
ScriptArray* AssetBundle_LoadAssetWithSubAssets_Internal(ScriptObject* self, ScriptString* name, ScriptObject* type)
{
    const AssetBundle& bundle = *ScriptingObjectToNativeOrThrow<AssetBundle>(self);
    const std::vector<Object*> assets =
        bundle.LoadAssetWithSubAssets(ScriptStringRefToUTF8(&name), ToBridge(ScriptClassFromSystemType(type)));
    std::vector<ScriptObject*> objects;
    objects.reserve(assets.size());
    for (Object* asset : assets)
        objects.push_back(GetOrCreateScriptObject(asset));
    const MoxtarManager* manager = GetMoxtarManager();
    // The array is created with the common object class as its element class, not with the
    // requested type, so the script side has to convert if it wants a narrower array. Without a
    // manager the class passed on is null.
    ScriptClass* objectClass = manager != nullptr ? manager->GetCommonScriptingClasses().object : nullptr;
    return ScriptArrayFromObjects(objects.data(), int(objects.size()), objectClass);
}
} // namespace

void RegisterAssetBundleBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.AssetBundle::LoadAsset_Internal", &AssetBundle_LoadAsset_Internal},
        {"OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal", &AssetBundle_LoadAssetWithSubAssets_Internal},
    });
}

void RegisterAssetBundleCreateRequestBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.AssetBundleCreateRequest::get_assetBundle", &AssetBundleCreateRequest_get_assetBundle},
        {"OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
         &AssetBundleCreateRequest_DisableCompatibilityChecks},
    });
}

void RegisterAsyncOperationBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.AsyncOperation::InternalDestroy", &AsyncOperation_InternalDestroy},
        {"OrvexEngine.AsyncOperation::get_isDone", &AsyncOperation_get_isDone},
        {"OrvexEngine.AsyncOperation::get_progress", &AsyncOperation_get_progress},
    });
}
