#pragma once

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>

// Decides what each reference visited by a PPtrRemapper holds afterwards.
class GenerateIDFunctor
{
public:
    virtual InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};
