/*
 * Enters the Mesh class in the object class registration lists.
 */
#include "Runtime/Mesh/MeshRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Mesh/Mesh.h"

void RegisterMesh()
{
    SetObjectClassRegistrars<Mesh>();
}
