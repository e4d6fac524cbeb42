#pragma once

// The two internal calls of the script class ParticleSystem, Internal_Play
// and Internal_Stop; registered by RegisterParticles().
void RegisterParticleSystemBindings();
