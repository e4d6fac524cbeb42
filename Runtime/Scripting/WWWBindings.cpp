/*
 * Backs the script WWW class with native requests. InitWWW creates a request and stores its
 * pointer in the script object's native record, the getters reach it through RequestOf, and
 * DestroyWWW takes it out and releases it. From then on the record is null, and the getters raise
 * a script exception.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Textures made for scripts are created from code.
constexpr int kAwakeFromCode = 4;

WWW& RequestOf(ScriptObject* self)
{
    // A null self and a record emptied by DestroyWWW are treated alike, so callers get a reference
    // they need not check.
    WWW* request = self != nullptr ? NativeRecordOf<WWW>(self) : nullptr;
    if (request == nullptr)
        RaiseNullReferenceExceptionFormat("WWW class has already been disposed.");
    return *request;
}

std::string ArrayStringToUTF8(ScriptArray* array, int index)
{
    ScriptString* text = static_cast<ScriptString*>(ScriptArrayGetReference(array, index));
    return ScriptStringRefToUTF8(&text);
}

// Headers come as name, value, name, value, ...; an odd last element is no header.
void WWW_InitWWW(ScriptObject* self, ScriptString* url, ScriptArray* postData, ScriptArray* headerPairs)
{
    WWWHeaders headers;
    const int headerCount = headerPairs != nullptr ? ScriptArrayLength(headerPairs) : 0;
    // The bound tests the value's index: with 5 elements i takes 0 and 2, and element 4 is left
    // out.
    for (int i = 0; i + 1 < headerCount; i += 2)
        headers[ArrayStringToUTF8(headerPairs, i)] = ArrayStringToUTF8(headerPairs, i + 1);
    std::vector<uint8_t> data;
    if (postData != nullptr)
    {
        const int length = ScriptArrayLength(postData);
        const auto* bytes = static_cast<const uint8_t*>(ScriptArrayElementAddress(postData, 0, 1));
        data.assign(bytes, bytes + length);
    }
    // Null postData is passed on as a null pointer, but an empty array as a pointer to an empty
    // vector, so the two stay distinct for Create.
    NativeRecordOf<WWW>(self) =
        WWW::Create(ScriptStringRefToUTF8(&url), postData != nullptr ? &data : nullptr, headers);
}

void WWW_DestroyWWW(ScriptObject* self, bool cancel)
{
    if (self == nullptr)
        return;
    // The record is emptied before the request is released, so a second DestroyWWW finds null and
    // returns without releasing again.
    WWW* request = std::exchange(NativeRecordOf<WWW>(self), nullptr);
    if (request == nullptr)
        return;
    if (cancel)
        request->Cancel();
    request->Release();
}

ScriptString* WWW_get_error(ScriptObject* self)
{
    const char* error = RequestOf(self).GetError();
    return error != nullptr ? ScriptStringNew(error) : nullptr;
}

// A download still running, failed or holding no picture gives the image
// loader's placeholder picture.
ScriptObject* WWW_GetTexture(ScriptObject* self, bool markNonReadable)
{
    WWW& request = RequestOf(self);
    // Checked before the texture is created, so the early return leaves no unused texture behind.
    if (request.GetType() == WWW::kCachedDownload)
    {
        ErrorString("WWWCached data can only be accessed using the assetBundle property!");
        return nullptr;
    }
    Texture2D* texture = NewTextureFromCode<Texture2D>(kAwakeFromCode, kMemBaseObject);
    if (request.IsDone())
        LoadImage(*texture, request.GetData(), request.GetSize(), false, markNonReadable);
    else
        LoadImage(*texture, nullptr, 0, false, false);
    return GetOrCreateScriptObject(texture);
}
} // namespace

void RegisterWWWBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.WWW::InitWWW", &WWW_InitWWW},
        {"OrvexEngine.WWW::DestroyWWW", &WWW_DestroyWWW},
        {"OrvexEngine.WWW::get_error", &WWW_get_error},
        {"OrvexEngine.WWW::GetTexture", &WWW_GetTexture},
    });
}
