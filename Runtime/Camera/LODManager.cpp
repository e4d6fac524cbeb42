/*
 * Owns the single LODManager behind a pointer: creating again replaces it, destroying makes the
 * getter return null.
 */
#include "Runtime/Camera/LODManager.h"

#include <memory>

namespace
{
std::unique_ptr<LODManager> gLODManager;
} // namespace

LODManager* GetLODManagerPtr()
{
    return gLODManager.get();
}

void CreateLODManager()
{
    gLODManager = std::make_unique<LODManager>();
}

void DestroyLODManager()
{
    gLODManager.reset();
}
