/*
 * Wraps the engine's MD5 function as a managed class that returns each digest in a newly allocated
 * array.
 */
#include "Platform/Moxtar/Cryptography.h"

#include "Platform/Moxtar/Exception.h"
#include "Runtime/Core/Hash/MD5.h"

#include <cstring>

namespace System::Security::Cryptography
{
MD5* MD5::Create()
{
    return Moxtar::New<MD5>();
}

Moxtar::Array<uint8_t>* MD5::ComputeHash(Moxtar::Array<uint8_t>* buffer)
{
    if (buffer == nullptr)
        Moxtar::ThrowArgumentNull("buffer");
    const MD5Digest digest = ComputeMD5(buffer->data(), size_t(buffer->get_Length()));
    auto* result = Moxtar::Array<uint8_t>::New(int32_t(digest.size()));
    std::memcpy(result->data(), digest.data(), digest.size());
    return result;
}

namespace
{
// The initializer runs during static initialization, so this class registers itself and is absent
// from RegisterCoreLibrary.
const auto s_MD5 = Moxtar::ClassBuilder<MD5>(Moxtar::kCoreLibraryName, "System.Security.Cryptography", "MD5")
                       .Method<&MD5::ComputeHash>("ComputeHash");
} // namespace
} // namespace System::Security::Cryptography
