#pragma once

// Registers the mesh class.
void RegisterMesh();
