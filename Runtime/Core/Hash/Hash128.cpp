#include "Runtime/Core/Hash/Hash128.h"

#include "Runtime/Core/Strings/StringUtility.h"

std::string Hash128ToString(const Hash128& hash)
{
    std::string text(sizeof(hash.bytes) * 2, '0');
    BytesToHex(hash.bytes, sizeof(hash.bytes), text.data());
    return text;
}
