/* The SDK's encoder, for tests that build compressed bodies. */
#include <lzma/LzFind.c>
#include <lzma/LzmaEnc.c>
