#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Color.h"

namespace OrvexEngine
{
struct GradientColorKey
{
    Color color;
    float time;

    void _ctor(Color col, float t)
    {
        color = col;
        time = t;
    }
};

struct GradientAlphaKey
{
    float alpha;
    float time;

    void _ctor(float a, float t)
    {
        alpha = a;
        time = t;
    }
};

// A handle to a native colour gradient, opaque white until changed.
class Gradient : public System::Object
{
public:
    void _ctor() { Init(); }
    void Finalize() override { Cleanup(); }

    void* m_Ptr;

private:
    void Init();
    void Cleanup();
};
} // namespace OrvexEngine
