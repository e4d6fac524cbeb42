#pragma once

// The 2D ray casts and collider query that script code calls
// ("OrvexEngine.Physics2D::...", "OrvexEngine.Collider2D::..."), registered
// by RegisterPhysics2D.
void RegisterPhysics2DBindings();
