#pragma once

#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
// What a coroutine yields to wait; the scheduler knows them by class.
class YieldInstruction : public System::Object
{
};

class WaitForSeconds : public YieldInstruction
{
public:
    void _ctor(float seconds) { m_Seconds = seconds; }
    float m_Seconds;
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
    void Finalize() override { ReleaseCoroutine(); }

    void* m_Ptr;
};
} // namespace OrvexEngine
