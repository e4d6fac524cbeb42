#pragma once

#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
// What a coroutine yields to wait; the scheduler knows them by class.
class YieldInstruction : public System::Object
{
};

// The scheduler reads `seconds` as the first field after the object header.
class WaitForSeconds : public YieldInstruction
{
public:
    void _ctor(float time) { seconds = time; }
    float seconds;
};

class WaitForFixedUpdate : public YieldInstruction
{
};

class WaitForEndOfFrame : public YieldInstruction
{
};

// The script handle of a running coroutine: the native record it refers to.
class Coroutine : public YieldInstruction
{
public:
    void ReleaseCoroutine();
    // The record lives until both the coroutine and this handle are done.
    void Finalize() override;

    void* m_Ptr;
};
} // namespace OrvexEngine
