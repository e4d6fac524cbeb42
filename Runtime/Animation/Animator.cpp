#include "Runtime/Animation/Animator.h"

#include "Runtime/Motrix/Values/NameHash.h"

int32_t Animator::StringToHash(const char* name)
{
    return static_cast<int32_t>(motrix::HashName(name));
}
