#pragma once

// Installs the class registrars of Behaviour (whose class callbacks create
// and destroy the four behaviour managers), TimeManager and
// DelayedCallManager in place of their class-table entries. Must run before
// RegisterAllClasses.
void InstallLifecycleClassRegistrars();
