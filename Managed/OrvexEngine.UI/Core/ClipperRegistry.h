#pragma once

// The clippers the canvas update runs between its layout and render passes.

#include "Managed/OrvexEngine.UI/Core/IndexedSet.h"

namespace OrvexEngine::UI
{
class IClipper
{
public:
    virtual void PerformClipping() = 0;
};

class ClipperRegistry : public System::Object
{
public:
    void _ctor();
    static ClipperRegistry* get_instance();

    // Every registered clipper, in set order, performs its clipping.
    void Cull();
    // Nothing for null; a clipper is registered once.
    static void Register(IClipper* c);
    static void Unregister(IClipper* c);

    static ClipperRegistry* s_Instance;

    IndexedSet<IClipper*>* m_Clippers;
};
} // namespace OrvexEngine::UI
