/* The LZMA decoder, compiled from the SDK's source as part of this library. */
#include <lzma/LzmaDec.c>
