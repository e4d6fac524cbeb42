#pragma once

// Installs the class registrars of the manager stand-ins and of TagManager
// (factories and sizes) in place of their class-table entries. Must run
// before RegisterAllClasses.
void InstallManagerClassRegistrars();
