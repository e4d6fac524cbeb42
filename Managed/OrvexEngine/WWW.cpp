/*
 * Forwards each WWW operation to the engine through an InternalCall named by its script signature.
 * The object itself goes first as a WWW*, though the signature text lists only the other
 * parameters, so text and C++ function type must be changed together. InitWWW starts from the
 * constructor, and DestroyWWW serves both Dispose and Finalize.
 */
#include "Managed/OrvexEngine/WWW.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
System::String* WWW::get_error()
{
    return InternalCall<"OrvexEngine.WWW::get_error()", System::String*(WWW*)>()(this);
}

Texture2D* WWW::GetTexture(bool markNonReadable)
{
    return InternalCall<"OrvexEngine.WWW::GetTexture(System.Boolean)", Texture2D*(WWW*, bool)>()(this, markNonReadable);
}

void WWW::InitWWW(System::String* url, Moxtar::Array<uint8_t>* postData, Moxtar::Array<System::String*>* headers)
{
    InternalCall<"OrvexEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])",
                 void(WWW*, System::String*, Moxtar::Array<uint8_t>*, Moxtar::Array<System::String*>*)>()(
        this, url, postData, headers);
}

// The base finalizer runs also when the release throws.
void WWW::Finalize()
{
    // Passes false for cancel, where Dispose passes true.
    System::FinalizeAfter(this, [this] { DestroyWWW(false); });
}

void WWW::DestroyWWW(bool cancel)
{
    InternalCall<"OrvexEngine.WWW::DestroyWWW(System.Boolean)", void(WWW*, bool)>()(this, cancel);
}

namespace
{
const auto s_WWW = Moxtar::ClassBuilder<WWW>("OrvexEngine.dll", "OrvexEngine", "WWW")
                       .Field("m_Ptr", &WWW::m_Ptr, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
