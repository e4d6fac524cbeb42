#pragma once

#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine
{
// One download of a URL; a coroutine that yields it resumes once it is done.
// The object owns one reference to the native request until it is disposed.
class WWW : public System::Object
{
public:
    void _ctor(System::String* url) { InitWWW(url, nullptr, nullptr); }
    void Dispose() { DestroyWWW(true); }
    void Finalize() override;

    // Null when there is none.
    System::String* get_error();
    Texture2D* get_texture() { return GetTexture(false); }
    Texture2D* GetTexture(bool markNonReadable);

    // Headers as name, value, name, value, ...; no post data makes a GET request.
    void InitWWW(System::String* url, Moxtar::Array<uint8_t>* postData, Moxtar::Array<System::String*>* headers);
    void DestroyWWW(bool cancel);

    void* m_Ptr;
};
} // namespace OrvexEngine
