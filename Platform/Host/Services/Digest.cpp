/*
 * Computes an MD5 digest in one call through OpenSSL's EVP interface.
 */
#include "Platform/Host/Services/Digest.h"

#include <openssl/evp.h>

bool ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    unsigned int size = 0;
    EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr);
    return true;
}
