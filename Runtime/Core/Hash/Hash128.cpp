/*
 * Sizes the text at 32 digits first, so BytesToHex can fill it in place.
 */
#include "Runtime/Core/Hash/Hash128.h"

#include "Runtime/Core/Strings/StringUtility.h"

EngineString Hash128ToString(const Hash128& hash)
{
    EngineString text(sizeof(hash.bytes) * 2, '0');
    BytesToHex(hash.bytes, sizeof(hash.bytes), text.data());
    return text;
}
